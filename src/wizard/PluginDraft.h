#pragma once

// The plugin the wizard composes, without widgets: its title, address, interval, alerts, request
// options and logo options. It decides what may be saved, writes the plugin document, saves it under
// a free name through the plugin store and hands it to the library, publishes it, reads an existing
// plugin back, and makes the requests the wizard's windows need (the page for the alert window, the
// probe of the request options). The wizard's windows are views of it; the preview driver reads it.

#include "PluginStore.h"
#include "PluginWriter.h"
#include "WizardDraftChecks.h"
#include "WizardInterfaces.h"
#include "clsWizardAlert.h"
#include "clsWizardLogoOptions.h"
#include "clsWizardURLOptions.h"
#include "modHttp.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

struct LoadedPlugin;

class PluginDraft final : public QObject, public IWizardPreviewSource, public IPageFetcher
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PluginDraft)

public:
    // The units of the checking interval, in the order of the unit list.
    enum class IntervalUnit { Minutes = 0, Hours = 1, Days = 2 };
    // The first part a save needs that is missing or wrong.
    enum class Lack { Nothing, Vendor, Description, Interval };

    // The checking interval in whole seconds: the number the text begins with times the unit's
    // seconds, at least one unit (so 0 minutes, and a text without a number, are 60). Empty when
    // the interval is longer than a plugin may wait.
    static std::optional<qint64> IntervalSeconds(const QString& sInterval, IntervalUnit unit);
    // The monitored URL as the URL box leaves it: ":\\" becomes "://", and "http://" goes in front of
    // a text without "://". A text holding only blanks is left as it is.
    static QString CompleteURL(const QString& sURL);
    // The plugin title: vendor, " - ", description.
    static QString PluginTitle(const QString& sVendor, const QString& sDescription);
    // What the author is told about a lack.
    static QString LackMessage(Lack lack);

    // Publishing: the page that posts the plugin to the web site's publish page when the browser
    // loads it. Every text in it is HTML-escaped; the fields are vendor, description and plugin.
    static QString PublishAddress();
    static QString PublishPageText(const QString& sVendor, const QString& sDescription, const QString& sPlugin,
                                   const QString& sAddress);
    // Opens the written page (a local file) in the browser; false when none opened. Tests replace it.
    using PageOpenerFunction = std::function<bool(const QString& sPagePath)>;
    static PageOpenerFunction& PublishPageOpener();
    // How long the page stays for the browser to read it before it is removed; it goes at the
    // program's end in any case.
    static std::chrono::milliseconds& PublishPageLifetime();

    // A draft saves into the store while the store's lifetime object lives.
    explicit PluginDraft(IPluginStore& store, QObject* pParent = nullptr);
    ~PluginDraft() override;

    QString sVendor;
    QString sDescription;
    QString sURL;     // the URL box as it reads
    QString sLogoURL; // the logo box as it reads
    QString sInterval = WizardDraftChecks::sProposedInterval;
    IntervalUnit intervalUnit = IntervalUnit(WizardDraftChecks::kProposedIntervalUnit);
    bool bSticky = false;
    // The alert definitions, in list order.
    QList<std::shared_ptr<clsWizardAlert>> Alerts;
    // Null until the request options or the logo options were first opened. Their windows share them.
    std::shared_ptr<clsWizardURLOptions> URLOptions;
    std::shared_ptr<clsWizardLogoOptions> LogoOptions;
    // An existing plugin was loaded into this draft.
    bool bLoaded = false;

    // The store, or null once it is gone.
    IPluginStore* Store() const;

    // The request options, made on first use: a final update 7 days from now, the click URL the URL
    // box. The plugin URL is the URL box as it reads.
    std::shared_ptr<clsWizardURLOptions> OpenURLOptions();

    // What the draft holds, for the questions asked before closing and saving.
    WizardDraftChecks::Draft Summary() const;
    // The first lack that stops a save; Lack::Nothing when it may be saved.
    Lack Check() const;
    // The definition as it is saved. Only for a draft without a lack.
    PluginDefinition Definition() const;
    // The armoured plugin text as it is saved, ending with CR LF. Only for a draft without a lack.
    QString WrittenText() const;

    // Writes the plugin under a free name where the store keeps new plugins and hands it to the
    // store. Gives the path written, or empty when nothing was written (the author was told why).
    // False in bAdded when the store did not take the written file (the author was told).
    QString Save(bool* pbAdded = nullptr);
    // Finish: saves the plugin (Save); when the store took it, offers to activate it when bActivate
    // and, when bPublish, publishes it on the web site (a failure told). Waits for the author while
    // the activation is offered, after which the draft may be gone. Gives the path written, or empty.
    QString Finish(bool bActivate, bool bPublish);
    // Posts the plugin, without credentials, to the web site through a page opened in the browser;
    // false when that failed.
    bool PublishOnWebSite() const;

    // Fills every field from an existing plugin file. Empty when the file is not a plugin (nothing
    // changed); else what a save from the wizard would not keep of it.
    std::optional<QStringList> Load(const QString& sPath);
    // Fills every field from a plugin already read.
    void Fill(const LoadedPlugin& loaded);

    // IPageFetcher: the page as the alert window downloads it, and the probe for authentication.
    // Empty when the draft went away or the program began to end while the page was on its way.
    std::optional<modHttp::DownloadResult> DownloadPage(const QString& sPageURL, const QString& sPOST,
                                                        const modHttp::Credentials& credentials) override;
    std::optional<modHttp::DownloadResult> ProbePage(const QString& sPageURL, const QString& sPOST) override;

    // IWizardPreviewSource
    QObject* LifetimeObject() override { return this; }
    QString GetVendor() const override { return sVendor; }
    QString GetDescription() const override { return sDescription; }
    QString GetURLText() const override;
    QString GetLogoURL() const override { return sLogoURL.trimmed(); }
    bool IsStickyChecked() const override { return bSticky; }
    QList<std::shared_ptr<clsWizardAlert>> GetAlerts() const override { return Alerts; }
    std::shared_ptr<clsWizardURLOptions> GetURLOptions() const override { return URLOptions; }

private:
    std::optional<modHttp::DownloadResult> waitFor(const std::function<modHttp::DownloadResult()>& fetch);

    IPluginStore* m_store;
    QPointer<QObject> m_storeLifetime;
};
