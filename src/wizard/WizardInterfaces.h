#pragma once

// What the wizard's windows and its preview driver ask of each other: the alert window asks the
// wizard where the page comes from and where a finished alert goes; the preview driver reads the
// plugin composed so far and hands its requests to the window that asked. The wizard and its windows
// implement them; tests hand in fakes.

#include "modHttp.h"

#include <QList>
#include <QString>

#include <memory>
#include <optional>

class QObject;
class QWidget;
class clsWizardAlert;
struct clsWizardURLOptions;

// The text a caption shows in a label that has no control to jump to: each "&" that marks a
// mnemonic is taken out, and "&&" shows as one "&".
inline QString LabelText(const QString& sCaption)
{
    QString sText;
    sText.reserve(sCaption.size());
    for (qsizetype i = 0; i < sCaption.size(); ++i) {
        if (sCaption[i] == QLatin1Char('&') && ++i == sCaption.size())
            break;
        sText += sCaption[i];
    }
    return sText;
}

// What the preview driver (clsPluginPreview) reads of the wizard: the plugin as the author has
// composed it so far. The driver writes the parameters' preview values into the URL options.
class IWizardPreviewSource
{
public:
    virtual ~IWizardPreviewSource() = default;
    // The object whose destruction means the wizard is gone; the driver watches it and touches the
    // wizard no more after that. Must not be null.
    virtual QObject* LifetimeObject() = 0;
    virtual QString GetVendor() const = 0;
    virtual QString GetDescription() const = 0;
    // The URL box's text, completed as the wizard completes it for a request.
    virtual QString GetURLText() const = 0;
    virtual QString GetLogoURL() const = 0;
    // The "sticky" check box.
    virtual bool IsStickyChecked() const = 0;
    virtual QList<std::shared_ptr<clsWizardAlert>> GetAlerts() const = 0;
    // Null until the request options were first opened.
    virtual std::shared_ptr<clsWizardURLOptions> GetURLOptions() const = 0;
};

// What makes the requests of the wizard's windows: the page the alert window selects in, and the probe
// of the request options. Both wait while the user interface runs and give nothing when the maker
// went away or the program began to end meanwhile; the caller checks its own window afterwards too.
class IPageFetcher
{
public:
    virtual ~IPageFetcher() = default;
    // Fetches sURL (a POST of sPOST when it is not empty, else a GET), sending the credentials through
    // the HTTP layer.
    virtual std::optional<modHttp::DownloadResult> DownloadPage(const QString& sURL, const QString& sPOST,
                                                                const modHttp::Credentials& credentials) = 0;
    // Fetches sURL without any credentials, user info in it dropped: whether the page asks for them.
    virtual std::optional<modHttp::DownloadResult> ProbePage(const QString& sURL, const QString& sPOST) = 0;
};

class IWizardAlertOwner
{
public:
    virtual ~IWizardAlertOwner() = default;
    // The wizard's window: the alert window is placed against it.
    virtual QWidget* OwnerWindow() = 0;
    // The plugin composed so far: the page is downloaded with its request.
    virtual IWizardPreviewSource& PreviewSource() = 0;
    // What downloads the page.
    virtual IPageFetcher& PageFetcher() = 0;
    // A new alert, finished: appended to the wizard's list.
    virtual void AddAlert(std::shared_ptr<clsWizardAlert> oAlert) = 0;
    // An alert of the list was changed in place: the list's texts are written again.
    virtual void DoneEditAlert() = 0;
};

// The window that downloads the page with the plugin's request (the alert window).
class IPageDownloadTarget
{
public:
    virtual ~IPageDownloadTarget() = default;
    // The object whose destruction means the window is gone. Must not be null.
    virtual QObject* LifetimeObject() = 0;
    // Fetches sURL (a POST of sPOST when it is not empty, else a GET), sending the credentials through
    // the HTTP layer; sURL carries no user info.
    virtual void DownloadDocument_2(const QString& sURL, const QString& sPOST,
                                    const modHttp::Credentials& credentials) = 0;
    // The download was given up before it started.
    virtual void DownloadDocument_Cancel() = 0;
};

// The window that probes the page for authentication (the URL options window). The probe sends no
// credentials: it finds out whether the page asks for them.
class IAuthenticationProbeTarget
{
public:
    virtual ~IAuthenticationProbeTarget() = default;
    // The object whose destruction means the window is gone. Must not be null.
    virtual QObject* LifetimeObject() = 0;
    virtual void TestURL_2(const QString& sURL, const QString& sPOST) = 0;
};
