/*
 * Holds the wizard's plugin while it is edited: the vendor, description, addresses, interval and
 * the shared option and alert objects. Check must pass before Save writes the armoured text from
 * Definition into a path that the store reserves and then adds it. Finish builds on Save, offering
 * activation and publishing on the web site only when the store took the file. Load reads a plugin
 * file back through Fill. The two fetch methods run through waitFor, which gives nullopt when the
 * draft is deleted or the program starts exiting while the page is on its way.
 */
#include "PluginDraft.h"

#include "CrOps.h"
#include "PluginHost.h"
#include "PluginValues.h"
#include "ProgramState.h"
#include "WizardPluginLoader.h"
#include "modDebug.h"
#include "modUtilities.h"
#include "modXMLUtilities.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QTemporaryFile>
#include <QTimer>
#include <QUrl>

#include <cmath>

using modDebug::WriteDebugLog;

namespace {

// Saved and published text uses CRLF line ends.
constexpr QLatin1StringView sCrLf("\r\n");
constexpr QLatin1StringView sUnableToSave("Unable to save plugin:");
constexpr QLatin1StringView sPluginExtension(".kst");
constexpr QLatin1StringView sUnableToPublish("Unable to publish the plugin; it was saved:");

bool onlyBlanks(const QString& sText)
{
    return sText.trimmed().isEmpty();
}

// The copy posted to the web site carries no credentials: no user name or password, no user info in
// an address.
void withoutCredentials(PluginDefinition& definition)
{
    // The credentials in the URL options exist only when those options do; the main and logo
    // addresses are always cleaned.
    if (definition.URLOptions) {
        definition.URLOptions->sAuthenticationDefaultUsername.clear();
        definition.URLOptions->sAuthenticationDefaultPassword.clear();
        definition.URLOptions->sClickURL = modHttp::RemoveUserInfo(definition.URLOptions->sClickURL);
        definition.URLOptions->sPluginURL = modHttp::RemoveUserInfo(definition.URLOptions->sPluginURL);
    }
    definition.sURL = modHttp::RemoveUserInfo(definition.sURL);
    definition.sLogoURL = modHttp::RemoveUserInfo(definition.sLogoURL);
}

} // namespace

// Examples: "90" minutes gives 5400; "1.5" hours gives 5400; "0.5" hours is raised to 1 and gives
// 3600; "2" days gives 172800. Any unit other than hours or days counts as minutes.
std::optional<qint64> PluginDraft::IntervalSeconds(const QString& sInterval, IntervalUnit unit)
{
    // The number the text begins with, as every number of a plugin is read: "12abc" is 12, and a
    // text without one is 0, which becomes the shortest interval.
    double dValue = modXMLUtilities::LeadingNumber(sInterval);
    if (!std::isfinite(dValue))
        return std::nullopt;
    if (dValue < 1)
        dValue = 1;
    double dUnit = 60;
    if (unit == IntervalUnit::Hours)
        dUnit = 3600;
    else if (unit == IntervalUnit::Days)
        dUnit = 86400;
    const double dSeconds = std::floor(dValue * dUnit);
    // An interval above the longest allowed one gives nullopt, and Check reports that as
    // Lack::Interval.
    if (dSeconds > double(PluginValues::kMaxIntervalSeconds))
        return std::nullopt;
    return qint64(dSeconds);
}

QString PluginDraft::CompleteURL(const QString& sURL)
{
    if (onlyBlanks(sURL))
        return sURL;
    QString sComplete = sURL;
    sComplete.replace(QStringLiteral(":\\\\"), QStringLiteral("://"));
    if (!sComplete.contains(QStringLiteral("://")))
        sComplete.prepend(QStringLiteral("http://"));
    return sComplete;
}

QString PluginDraft::PluginTitle(const QString& sVendor, const QString& sDescription)
{
    return sVendor + QStringLiteral(" - ") + sDescription;
}

QString PluginDraft::LackMessage(Lack lack)
{
    switch (lack) {
    case Lack::Vendor:
        return QStringLiteral("Please enter the name of your organization or web site before saving your plugin");
    case Lack::Description:
        return QStringLiteral("Please enter a description of your plugin before saving your plugin");
    case Lack::Interval:
        return QStringLiteral("Please enter how often to check this URL as a number of minutes, hours or days, at "
                              "most ") +
               QString::number(PluginValues::kMaxIntervalSeconds / 86400) + QStringLiteral(" days.");
    case Lack::Nothing:
        break;
    }
    return {};
}

QString PluginDraft::PublishAddress()
{
    QString sSite = modHttp::WebSiteAddress();
    if (sSite.startsWith(QLatin1StringView("http://"), Qt::CaseInsensitive))
        sSite = QStringLiteral("https://") + sSite.mid(7);
    return modHttp::AddVersionParameter(sSite + QStringLiteral("/publish/"));
}

QString PluginDraft::PublishPageText(const QString& sVendor, const QString& sDescription, const QString& sPlugin,
                                     const QString& sAddress)
{
    // toHtmlEscaped leaves the apostrophe as it is, so it is escaped here as well, which keeps the
    // values safe inside both kinds of attribute quotes.
    const auto escaped = [](const QString& sText) -> QString {
        return sText.toHtmlEscaped().replace(QLatin1Char('\''), QStringLiteral("&#39;"));
    };
    const auto field = [&](QLatin1StringView sName, const QString& sValue) -> QString {
        return QStringLiteral("<input type=\"hidden\" name=\"") + sName + QStringLiteral("\" value=\"") +
               escaped(sValue) + QStringLiteral("\">") + sCrLf;
    };
    // The page posts itself on load through the form named plugin; without scripts, the noscript
    // button lets the user send it by hand.
    return QStringLiteral("<!DOCTYPE html>") + sCrLf + QStringLiteral("<html><head><meta charset=\"utf-8\">") + sCrLf +
           QStringLiteral("<title>Kestro</title></head>") + sCrLf +
           QStringLiteral("<body onload=\"document.forms['plugin'].submit();\">") + sCrLf +
           QStringLiteral("<form method=\"post\" action=\"") + escaped(sAddress) +
           QStringLiteral("\" name=\"plugin\" accept-charset=\"utf-8\">") + sCrLf +
           field(QLatin1StringView("vendor"), sVendor) + field(QLatin1StringView("description"), sDescription) +
           field(QLatin1StringView("plugin"), sPlugin) +
           QStringLiteral("<noscript><input type=\"submit\" "
                          "value=\"Publish\"></noscript>") +
           sCrLf + QStringLiteral("</form>") + sCrLf + QStringLiteral("</body></html>") + sCrLf;
}

PluginDraft::PageOpenerFunction& PluginDraft::PublishPageOpener()
{
    // Kept in a static and returned by reference, so it can be replaced; PublishOnWebSite treats
    // an empty function like a page that did not open.
    static PageOpenerFunction opener = [](const QString& sPagePath) {
        return QDesktopServices::openUrl(QUrl::fromLocalFile(sPagePath));
    };
    return opener;
}

std::chrono::milliseconds& PluginDraft::PublishPageLifetime()
{
    // Two minutes by default, and adjustable through the returned reference.
    static std::chrono::milliseconds lifetime(std::chrono::minutes(2));
    return lifetime;
}

PluginDraft::PluginDraft(IPluginStore& store, QObject* pParent)
    : QObject(pParent), m_store(&store), m_storeLifetime(store.LifetimeObject())
{}

PluginDraft::~PluginDraft() = default;

IPluginStore* PluginDraft::Store() const
{
    // Once the store's lifetime object no longer holds, the draft has no store, and Save fails
    // without a message.
    return m_storeLifetime ? m_store : nullptr;
}

std::shared_ptr<clsWizardURLOptions> PluginDraft::OpenURLOptions()
{
    // Made on first use, with the final update seven days from now and the click address taken
    // from the draft's address.
    if (!URLOptions) {
        URLOptions = std::make_shared<clsWizardURLOptions>();
        URLOptions->lMiscellaneousFinalUpdate = modUtilities::DateToUnixTime(PluginHost::Now().addDays(7));
        URLOptions->sClickURL = sURL;
    }
    // The click address only falls back to the draft's address when it is empty, but the plugin
    // address always follows it.
    if (URLOptions->sClickURL.isEmpty())
        URLOptions->sClickURL = sURL;
    URLOptions->sPluginURL = sURL;
    return URLOptions;
}

WizardDraftChecks::Draft PluginDraft::Summary() const
{
    WizardDraftChecks::Draft summary;
    summary.sVendor = sVendor;
    summary.sDescription = sDescription;
    summary.sLogoURL = sLogoURL;
    summary.sURL = sURL;
    summary.sInterval = sInterval;
    summary.iIntervalUnit = int(intervalUnit);
    summary.iAlerts = Alerts.size();
    summary.bURLOptions = URLOptions != nullptr;
    // False when there are no URL options, because the short-circuit stops before the pointer is
    // read.
    summary.bURLAsked = URLOptions && URLOptions->bMiscellaneousAskUserURL;
    summary.bLogoOptions = LogoOptions != nullptr;
    summary.bLoaded = bLoaded;
    return summary;
}

PluginDraft::Lack PluginDraft::Check() const
{
    if (onlyBlanks(sVendor))
        return Lack::Vendor;
    if (onlyBlanks(sDescription))
        return Lack::Description;
    if (!IntervalSeconds(sInterval, intervalUnit))
        return Lack::Interval;
    return Lack::Nothing;
}

PluginDefinition PluginDraft::Definition() const
{
    PluginDefinition definition;
    definition.sVendor = sVendor;
    definition.sDescription = sDescription;
    definition.sURL = sURL.trimmed();
    definition.sLogoURL = sLogoURL.trimmed();
    // Check has already rejected a bad interval before any save, so the 0 here only appears when
    // the definition is taken directly.
    definition.lIntervalSeconds = IntervalSeconds(sInterval, intervalUnit).value_or(0);
    definition.bSticky = bSticky;
    if (URLOptions)
        definition.URLOptions = *URLOptions;
    if (LogoOptions)
        definition.LogoOptions = *LogoOptions;
    for (const std::shared_ptr<clsWizardAlert>& oAlert : Alerts)
        definition.Alerts.append(*oAlert);
    return definition;
}

QString PluginDraft::WrittenText() const
{
    PluginDefinition definition = Definition();
    // Saved files end with one CRLF after the armoured text; the text that gets published does
    // not.
    return ArmourText(WritePluginText(definition), false) + sCrLf;
}

QString PluginDraft::Save(bool* pbAdded)
{
    // Cleared first, so every early return reports that nothing was added.
    if (pbAdded)
        *pbAdded = false;
    IPluginStore* pStore = Store();
    // Without a store, or with something lacking, nothing is written and no message is shown.
    if (!pStore || Check() != Lack::Nothing)
        return {};
    const QString sArmoured = WrittenText();
    // The name is taken with an empty file, then the whole text replaces that file in one go.
    const QString sName = PluginTitle(sVendor, sDescription);
    const QString sPath = pStore->TakeNewPluginPath(sName, sPluginExtension);
    // Failing to reserve a name reports the cleaned file name, since there is no path to show.
    if (sPath.isEmpty()) {
        WriteDebugLog(QStringLiteral("GetSaveFilename"));
        modUtilities::ShowInfoMessage(sUnableToSave + sCrLf + modUtilities::CleanFileName(sName) + sPluginExtension);
        return {};
    }
    QString sError;
    if (!modUtilities::WriteTextFile(sPath, sArmoured, &sError)) {
        // The reserved file is removed, so a failed write leaves no empty or partial plugin
        // behind.
        QFile::remove(sPath);
        WriteDebugLog(QStringLiteral("SavePlugin2 [0] ") + sError);
        modUtilities::ShowInfoMessage(sUnableToSave + sCrLf + QDir::toNativeSeparators(sPath));
        return {};
    }
    // If the store will not add the file, the file stays and its path is still returned, but
    // pbAdded stays false, so Finish stops after the save.
    if (pStore->AddPlugin(sPath)) {
        if (pbAdded)
            *pbAdded = true;
    } else {
        WriteDebugLog(QStringLiteral("SavePlugin1"));
        modUtilities::ShowInfoMessage(sUnableToSave + sCrLf + QDir::toNativeSeparators(sPath));
    }
    return sPath;
}

QString PluginDraft::Finish(bool bActivate, bool bPublish)
{
    bool bAdded = false;
    const QString sPath = Save(&bAdded);
    if (!bAdded)
        return sPath;
    // OfferActivation can lead to this draft being deleted, so pSelf is checked before publishing
    // touches it again.
    const QPointer<PluginDraft> pSelf(this);
    if (IPluginStore* pStore = Store(); bActivate && pStore && !ProgramState::IsExiting())
        pStore->OfferActivation(sPath);
    if (pSelf && bPublish && !ProgramState::IsExiting() && !PublishOnWebSite())
        modUtilities::ShowInfoMessage(sUnableToPublish + sCrLf + QDir::toNativeSeparators(sPath));
    return sPath;
}

bool PluginDraft::PublishOnWebSite() const
{
    PluginDefinition definition = Definition();
    // Only the published copy loses its credentials; the saved file keeps them.
    withoutCredentials(definition);
    const QString sPlugin = ArmourText(WritePluginText(definition), false);
    const QString sPage = PublishPageText(definition.sVendor, definition.sDescription, sPlugin, PublishAddress());

    std::unique_ptr<QTemporaryFile> page = modUtilities::GetTempFilePath(QStringLiteral("html"));
    if (!page || !page->open()) {
        WriteDebugLog(QStringLiteral("SavePlugin2 [0] no temporary page"));
        return false;
    }
    const QByteArray bytes = sPage.toUtf8();
    // The write only counts if every byte went out and the flush succeeded.
    const bool bWritten = page->write(bytes) == bytes.size() && page->flush();
    page->close();
    if (!bWritten || !PublishPageOpener() || !PublishPageOpener()(page->fileName())) {
        WriteDebugLog(QStringLiteral("SavePlugin2 [0] the publish page did not open"));
        return false;
    }
    // The browser reads the page some time after it was handed over; it is removed later, and at
    // the program's end at the latest.
    QTemporaryFile* pPage = page.release();
    // Parented to the application, so the file is deleted at the end of the program if the timer
    // has not deleted it first; the timer uses the page as its context.
    pPage->setParent(QCoreApplication::instance());
    QTimer::singleShot(PublishPageLifetime(), pPage, &QObject::deleteLater);
    return true;
}

std::optional<QStringList> PluginDraft::Load(const QString& sPath)
{
    // Read once: the definition, and what a save from the wizard would not write again.
    pugi::xml_document document;
    std::optional<LoadedPlugin> loaded;
    // A file that cannot be read or loaded leaves the draft exactly as it was and gives nullopt.
    if (modXMLUtilities::ReadXMLFromFile(document, sPath))
        loaded = LoadPluginForWizard(document);
    if (!loaded)
        return std::nullopt;
    Fill(*loaded);
    return WhatTheWizardDrops(document, loaded->definition);
}

void PluginDraft::Fill(const LoadedPlugin& loaded)
{
    const PluginDefinition& definition = loaded.definition;
    // After a load, both option objects always exist, taking defaults where the file had none, so
    // Summary reports bURLOptions as true.
    URLOptions = std::make_shared<clsWizardURLOptions>(definition.URLOptions.value_or(clsWizardURLOptions()));
    LogoOptions = std::make_shared<clsWizardLogoOptions>(definition.LogoOptions.value_or(clsWizardLogoOptions()));
    Alerts.clear();
    for (const clsWizardAlert& alert : definition.Alerts)
        Alerts.append(std::make_shared<clsWizardAlert>(alert));
    sVendor = definition.sVendor;
    sDescription = definition.sDescription;
    sURL = definition.sURL;
    sLogoURL = definition.sLogoURL;
    sInterval = QString::number(loaded.interval.lNumber);
    // A stored unit outside 0 to 2 is clamped to the nearest end instead of being rejected.
    intervalUnit = IntervalUnit(std::clamp(loaded.interval.iUnit, 0, 2));
    bSticky = definition.bSticky;
    bLoaded = true;
}

QString PluginDraft::GetURLText() const
{
    return CompleteURL(sURL).trimmed();
}

// Checked before the fetch too, so no request starts once the program is ending.
std::optional<modHttp::DownloadResult> PluginDraft::waitFor(const std::function<modHttp::DownloadResult()>& fetch)
{
    if (ProgramState::IsExiting())
        return std::nullopt;
    const QPointer<PluginDraft> pSelf(this);
    // The fetch returns only when the page has come; the draft may be deleted or the program may
    // start exiting in that time, so both are checked afterwards.
    modHttp::DownloadResult result = fetch();
    // Gone, or the program ending, while the page was on its way.
    if (!pSelf || ProgramState::IsExiting())
        return std::nullopt;
    return result;
}

std::optional<modHttp::DownloadResult> PluginDraft::DownloadPage(const QString& sPageURL, const QString& sPOST,
                                                                 const modHttp::Credentials& credentials)
{
    return waitFor([&] { return modHttp::DownloadPage(sPageURL, sPOST, credentials); });
}

std::optional<modHttp::DownloadResult> PluginDraft::ProbePage(const QString& sPageURL, const QString& sPOST)
{
    // User info written in the address would be sent as credentials; the probe sends none.
    return waitFor([&] { return modHttp::DownloadPage(modHttp::RemoveUserInfo(sPageURL), sPOST); });
}
