// One run of a plugin: fetch its page, check its picture, cut out each data item, decide which
// items alert, remember what was seen, and give back a filled popup, a question dialog or nothing.
//
// The run yields to the event loop (at its start, while the page and the logos download, while the
// question dialog loads its logo). After every such wait it checks that the plugin and the program
// are still there before it touches anything (AfterWait).

#include "clsPlugin.h"

#include "EngineSettings.h"
#include "PageFetchAhead.h"
#include "PageSearch.h"
#include "PluginAttributes.h"
#include "PluginDocument.h"
#include "PluginHost.h"
#include "PluginValues.h"
#include "PopupContent.h"
#include "ProgramState.h"
#include "modDebug.h"
#include "modFormatText.h"
#include "modShowImage.h"
#include "modUtilities.h"
#include "modXMLUtilities.h"

#include <QCoreApplication>
#include <QLocale>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

using modDebug::WriteDebugLog;
using namespace modXMLUtilities;
namespace Paths = PluginDocument;

namespace {

const QString kNotFound = QStringLiteral("Not found");

// The parts of a data item, read from the item's own element. From the item, "descendant-or-self::
// data/x" selects what "//data/x" selects in a document made of a copy of the item alone, without
// making that copy. These paths are walked over the DOM (see modXMLUtilities).
namespace ItemPaths {
constexpr QLatin1StringView item{"descendant-or-self::data"};
constexpr QLatin1StringView description{"descendant-or-self::data/description"};
constexpr QLatin1StringView dataStart{"descendant-or-self::data/dataStart"};
constexpr QLatin1StringView dataEnd{"descendant-or-self::data/dataEnd"};
constexpr QLatin1StringView alert{"descendant-or-self::data/alert"};
constexpr QLatin1StringView alertContains{"descendant-or-self::data/alertContains"};
constexpr QLatin1StringView alertChange{"descendant-or-self::data/alertChange"};
constexpr QLatin1StringView alertInterval{"descendant-or-self::data/alertInterval"};
constexpr QLatin1StringView alertNextUpdate{"descendant-or-self::data/alertNextUpdate"};
} // namespace ItemPaths

pugi::xml_node first(const pugi::xml_node& item, QLatin1StringView sPath)
{
    return SelectXMLNode(item, sPath);
}

} // namespace

// One data item's rules read from its element.
struct clsPlugin::ItemRules
{
    QString sLabel;
    bool bStrip = false;
    bool bTrim = false;
    bool bAlways = false;
    QString sDisplay;

    explicit ItemRules(const pugi::xml_node& dataNode)
    {
        const pugi::xml_node item = first(dataNode, ItemPaths::item);
        sLabel = NodeText(first(dataNode, ItemPaths::description));
        bStrip = PluginAttributes::Flag(item, "ignoreHTML");
        bTrim = PluginAttributes::Flag(item, "trimWhitespace");
        bAlways = PluginAttributes::Flag(item, "always");
        sDisplay = PluginAttributes::Text(item, "display");
    }

    // The shown value of a row: the rule's display, else the item's display, else the value.
    QString Shown(const QString& sRuleDisplay, const QString& sValue) const
    {
        const QString& sText = !sRuleDisplay.isEmpty() ? sRuleDisplay : !sDisplay.isEmpty() ? sDisplay : sValue;
        return modFormatText::FormatValue(sText, bStrip, bTrim);
    }
};

namespace {

// What cutting a value out of the page came to.
enum class Cut {
    Found,
    NotFound,
    Failed, // an end marker with nothing to cut at: the work on the data items ends
};

// Moves the start of the value past the n-th appearance of the marker, counted from the top of the
// page. An empty marker is found where the search stands, as long as the value is not empty, and
// changes nothing: however often it is asked for, it is one test.
Cut cutStart(PageSearch& search, QStringView page, QStringView& value, const QString& sMarker, int iOccurrence)
{
    if (iOccurrence <= 0)
        return Cut::Found;
    if (sMarker.isEmpty())
        return value.isEmpty() && !page.isEmpty() ? Cut::NotFound : Cut::Found;
    const qsizetype at = search.Appearance(sMarker, iOccurrence);
    if (at < 0)
        return page.isEmpty() ? Cut::Found : Cut::NotFound;
    value = page.sliced(at + sMarker.size());
    return Cut::Found;
}

// Ends the value (the rest of the page from its start) before the n-th appearance of the marker
// after its start. Each appearance found moves the search past it, so the loop ends at the end of
// the page.
Cut cutEnd(PageSearch& search, QStringView page, QStringView& value, const QString& sMarker, int iOccurrence)
{
    if (sMarker.isEmpty())
        return iOccurrence > 0 && value.isEmpty() && !page.isEmpty() ? Cut::NotFound : Cut::Found;
    const qsizetype iStart = page.size() - value.size();
    qsizetype searchFrom = iStart;
    qsizetype lastFound = -1;
    for (int n = 0; n < iOccurrence; ++n) {
        const qsizetype at = search.IndexOf(sMarker, searchFrom);
        if (at < 0) {
            if (!page.isEmpty())
                return Cut::NotFound;
            break;
        }
        lastFound = at;
        searchFrom = at + sMarker.size();
    }
    // No end marker found at all (an occurrence of 0 or less, or an empty page) leaves nothing to
    // cut at.
    if (lastFound < 0)
        return Cut::Failed;
    value = page.sliced(iStart, lastFound - iStart);
    return Cut::Found;
}

// A data item's start marker, line breaks as in the page, and which appearance of it is meant.
struct StartMarker
{
    pugi::xml_node node;
    QString sText; // as the document holds it
    QString sMarker;
    int iOccurrence = 0;

    explicit StartMarker(const pugi::xml_node& dataNode)
        : node(first(dataNode, ItemPaths::dataStart)), sText(NodeText(node)),
          sMarker(modUtilities::NormaliseLineEnds(sText)),
          iOccurrence(PluginValues::RoundToInt(LeadingNumber(PluginAttributes::Text(node, "occurrence"))))
    {}
};

} // namespace

struct clsPlugin::Run
{
    const clsPlugin* pPlugin = nullptr; // read only while alive holds
    std::weak_ptr<int> alive;           // the plugin's lifetime token
    bool bForced = false;
    std::unique_ptr<PopupContent> popup;
    IQuestionDialog* pDialog = nullptr;
    QString sPage;
    bool bLogoAlert = false;
    bool bLogoChanged = false;
    bool bSaveNeeded = false;
    bool bScheduleAtEnd = false;
    // The watched logo's first try, when it was fetched ahead with the page.
    std::optional<modHttp::DownloadBytesResult> pictureAhead;
    QString sPictureAheadURL;

    // The plugin file loaded afresh the first time the run needs to change it; saved once at the end.
    std::unique_ptr<pugi::xml_document> fileCopy;
    std::vector<pugi::xml_node> fileCopyItems; // its data items, in document order
    bool bFileCopyTried = false;

    QList<PopupItem> alwaysRows; // name, shown value and position, added only when the popup shows

    pugi::xml_document* FileCopy(const clsPlugin& plugin)
    {
        if (!bFileCopyTried) {
            bFileCopyTried = true;
            auto copy = std::make_unique<pugi::xml_document>();
            if (plugin.LoadFileAfresh(*copy)) {
                fileCopyItems = SelectXMLNodes(*copy, Paths::sDataPath);
                fileCopy = std::move(copy);
            }
        }
        return fileCopy.get();
    }
};

clsPlugin::RunStep clsPlugin::AfterWait(const Run& run)
{
    if (run.alive.expired())
        return RunStep::Gone;
    // Only now is the plugin known to be there.
    if (run.pPlugin->bExiting || ProgramState::IsExiting())
        return RunStep::Abandon;
    return RunStep::Next;
}

UpdateResult clsPlugin::Update(bool bForcedUpdate, bool bStickyPopup)
{
    if (!IsDue(bForcedUpdate))
        return {};

    Run run;
    run.pPlugin = this;
    run.alive = m_lifetime;
    run.bForced = bForcedUpdate;
    if (IMainWindowHost* pMainWindow = PluginHost::MainWindow())
        pMainWindow->Updating(m_sTitle, iPluginID);
    m_bUpdating = true;
    QCoreApplication::processEvents();

    RunStep step = AfterWait(run);
    if (step == RunStep::Next) {
        run.popup = PluginHost::FormFactory().CreatePopup(bStickyPopup);
        run.popup->iPluginID = iPluginID;
        step = AskQuestions(run);
    }
    if (step == RunStep::Next)
        step = FetchPage(run);
    if (step == RunStep::Next && CountXMLNodes(m_document, Paths::sLogoAlertChangePath) > 0)
        step = RunPicture(run);
    if (step == RunStep::Next)
        step = RunDataItems(run);
    if (step == RunStep::Next)
        SaveRunChanges(run);
    if (step == RunStep::Gone)
        return {};
    return EndRun(run, step);
}

clsPlugin::RunStep clsPlugin::AskQuestions(Run& run)
{
    if (bExiting)
        return RunStep::Finish;
    if (!m_bQuestionsHandled) {
        IQuestionDialog* pDialog = PrepareQuestions(false);
        if (const RunStep step = AfterWait(run); step != RunStep::Next)
            return step;
        if (pDialog) {
            // The dialog is the result of this run.
            run.pDialog = pDialog;
            run.popup.reset();
            if (run.bForced)
                m_bForcedRunPending = true;
            return RunStep::Finish;
        }
        if (m_sRequestURL.isEmpty() || m_sGoURL.isEmpty())
            ApplyAnswers();
    }
    m_bQuestionsHandled = true;
    run.bScheduleAtEnd = true;
    return RunStep::Next;
}

clsPlugin::RunStep clsPlugin::FetchPage(Run& run)
{
    // The page fetched ahead, when it is the one this run asks for; it is this run's alone from here.
    std::unique_ptr<PageFetchAhead> ahead = std::move(m_pFetchAhead);
    if (ahead && !ahead->IsFor(m_sRequestURL, m_sPostBody, m_credentials))
        ahead.reset();
    modHttp::DownloadResult result;
    if (ahead) {
        ahead->SetListener({});
        ahead->Wait();
        if (const RunStep step = AfterWait(run); step != RunStep::Next)
            return step;
        if (ahead->IsRunning()) { // the wait ended early (the application is quitting)
            result.bFailed = true;
        } else {
            result = ahead->Page();
            run.pictureAhead = ahead->Picture();
            run.sPictureAheadURL = ahead->GetRequest().sPictureURL;
        }
    } else {
        result = PluginHost::FetchPage(m_sRequestURL, m_sPostBody, m_credentials, m_sShownRequestURL);
        if (const RunStep step = AfterWait(run); step != RunStep::Next)
            return step;
    }
    run.sPage = RemoveCDATAMarkers(result.sPage);
    if constexpr (modDebug::bDiagnostics) {
        WriteDebugLog(QLatin1StringView("downloaded ") + m_sShownRequestURL);
        modDebug::CountDownload(run.sPage.size());
    }
    if (!m_sRequestURL.isEmpty() && result.bTimedOut) {
        if (CountXMLNodes(m_document, Paths::sAlertTimeoutPath) > 0) {
            const QString sDisplay = GetXMLValue(m_document, Paths::sAlertTimeoutPath, QStringLiteral("display"));
            run.popup->AddItem(QStringLiteral("Error"),
                               modFormatText::FormatValue(
                                   sDisplay.isEmpty() ? QStringLiteral("Host not found") : sDisplay, false, false),
                               0);
        }
        return RunStep::Finish;
    }
    return RunStep::Next;
}

clsPlugin::RunStep clsPlugin::RunPicture(Run& run)
{
    run.bLogoAlert = true;
    QString sCRC;
    {
        // The logo fetched ahead with the page is the picture loader's first try, when the logo still
        // comes from that address.
        std::optional<modShowImage::FetchedAhead> ahead;
        if (run.pictureAhead && ChooseLogo().sLoadFrom == run.sPictureAheadURL)
            ahead.emplace(run.sPictureAheadURL, *std::exchange(run.pictureAhead, std::nullopt));
        sCRC = SetLogoOf(*run.popup, true);
    }
    if (const RunStep step = AfterWait(run); step != RunStep::Next)
        return step;

    const pugi::xml_node logo = SelectXMLNode(m_document, Paths::sLogoPath);
    pugi::xml_node previous = GetOrCreateChild(logo, QStringLiteral("previousValue"));
    const QString sStored = NodeText(previous);
    if (sCRC != sStored) {
        run.bLogoChanged = true;
        SetNodeText(previous, sCRC);
        if (pugi::xml_document* pCopy = run.FileCopy(*this)) {
            if (const pugi::xml_node copyLogo = SelectXMLNode(*pCopy, Paths::sLogoPath))
                SetNodeText(GetOrCreateChild(copyLogo, QStringLiteral("previousValue")), sCRC);
        }
        run.bSaveNeeded = true;
    }
    WriteDebugLog(QLatin1StringView("CRC32 was ") + sStored);
    WriteDebugLog(QLatin1StringView("CRC32 is ") + sCRC);
    return RunStep::Next;
}

clsPlugin::RunStep clsPlugin::RunDataItems(Run& run)
{
    const std::vector<pugi::xml_node> dataItems = SelectXMLNodes(m_document, Paths::sDataPath);
    // Every item's start marker is looked for in one pass over the page.
    PageSearch search(run.sPage);
    QStringList startMarkers;
    for (const pugi::xml_node& item : dataItems) {
        const StartMarker start(item);
        if (start.iOccurrence > 0 && !start.sMarker.isEmpty())
            startMarkers.append(start.sMarker);
    }
    search.PrepareFirstAppearances(startMarkers);

    for (size_t j = 0; j < dataItems.size(); ++j) {
        if (RunDataItem(run, search, dataItems[j], j) == RunStep::Finish)
            return RunStep::Finish;
    }
    return RunStep::Next;
}

clsPlugin::RunStep clsPlugin::RunDataItem(Run& run, PageSearch& search, pugi::xml_node dataNode, size_t j)
{
    const auto iPosition = static_cast<qint16>(std::min<size_t>(j, std::numeric_limits<qint16>::max()));
    pugi::xml_node previousNode = GetOrCreateChild(dataNode, QStringLiteral("previousValue"));
    const QString sPrevious = modUtilities::NormaliseLineEnds(NodeText(previousNode));
    const ItemRules rules(dataNode);

    // The value, cut as a view of the whole page and copied once at the end.
    const StartMarker start(dataNode);
    const pugi::xml_node endNode = first(dataNode, ItemPaths::dataEnd);
    const QString sEndText = NodeText(endNode);
    const QStringView page(run.sPage);
    QStringView value(page);
    Cut cut = cutStart(search, page, value, start.sMarker, start.iOccurrence);
    if (cut == Cut::Found)
        cut = cutEnd(search, page, value, modUtilities::NormaliseLineEnds(sEndText),
                     PluginValues::RoundToInt(LeadingNumber(PluginAttributes::Text(endNode, "occurrence"))));
    if (cut == Cut::Failed)
        return RunStep::Finish;

    QString sValue;
    bool bReported = false;
    if (cut == Cut::NotFound) {
        sValue = kNotFound;
        if (rules.bAlways)
            run.popup->AddItem(rules.sLabel, kNotFound, iPosition);
        bReported = true;
    } else {
        sValue = value.toString();
        if (PluginAttributes::Flag(start.node, "included"))
            sValue.prepend(start.sText);
        if (PluginAttributes::Flag(endNode, "included"))
            sValue.append(sEndText);
        ApplyScheduleRules(run, dataNode, sValue);
        bReported = ApplyAlertRules(run, dataNode, rules, sValue, sPrevious, iPosition);
    }

    // The previous value in memory: at a report, and on the first run after loading.
    if (bReported || !m_bHasRun)
        ReplaceWithCDATAElement(previousNode, sValue);

    // The previous value in the file: only for a found value that was reported.
    if (bReported && cut == Cut::Found && EngineSettings::Current().bRememberPreviousValue) {
        if (run.FileCopy(*this) && j < run.fileCopyItems.size()) {
            pugi::xml_node& copyItem = run.fileCopyItems[j];
            ReplaceWithCDATAElement(GetOrCreateChild(copyItem, QStringLiteral("previousValue")), sValue);
            WriteDebugLog(QLatin1StringView("was: >") + sPrevious + QLatin1Char('<'));
            WriteDebugLog(QLatin1StringView("is:  >") + sValue + QLatin1Char('<'));
        }
    }
    if (bReported)
        run.bSaveNeeded = true;
    return RunStep::Next;
}

void clsPlugin::ApplyScheduleRules(Run& run, const pugi::xml_node& dataNode, const QString& sValue)
{
    const double dValue = LeadingNumber(sValue);
    if (!(dValue > 0))
        return;

    // The page sets the interval, no longer than the program schedules.
    if (first(dataNode, ItemPaths::alertInterval)) {
        const double dInterval = std::min(dValue, double(PluginValues::kMaxIntervalSeconds));
        pugi::xml_node interval = SelectXMLNode(m_document, Paths::sIntervalPath);
        if (interval && dInterval != LeadingNumber(NodeText(interval))) {
            const QString sInterval = PluginValues::DecimalText(dInterval);
            SetNodeText(interval, sInterval);
            if (pugi::xml_document* pCopy = run.FileCopy(*this)) {
                if (pugi::xml_node copyInterval = SelectXMLNode(*pCopy, Paths::sIntervalPath))
                    SetNodeText(copyInterval, sInterval);
            }
            run.bSaveNeeded = true;
        }
    }
    // The page sets the time of the next run.
    if (first(dataNode, ItemPaths::alertNextUpdate)) {
        const QDateTime dtNext = modUtilities::UnixTimeToDate(PluginValues::UnixTimeSeconds(dValue));
        if (!m_dtNextUpdate.isValid() || PluginValues::WallClock(dtNext) != PluginValues::WallClock(m_dtNextUpdate)) {
            m_dtNextUpdate = dtNext;
            run.bScheduleAtEnd = false;
        }
    }
}

bool clsPlugin::ApplyAlertRules(Run& run, const pugi::xml_node& dataNode, const ItemRules& rules, const QString& sValue,
                                const QString& sPrevious, qint16 iPosition)
{

    // Always-alert: the first alert element decides.
    if (const pugi::xml_node alert = first(dataNode, ItemPaths::alert)) {
        run.popup->AddItem(rules.sLabel, rules.Shown(PluginAttributes::Text(alert, "display"), sValue), iPosition);
        return false;
    }
    // Contains: the first word found decides; an empty word matches any value that is not empty.
    const std::vector<pugi::xml_node> words = SelectXMLNodes(dataNode, ItemPaths::alertContains);
    if (!words.empty()) {
        const QString sLowerValue = sValue.toLower();
        for (const pugi::xml_node& word : words) {
            const QString sWord = NodeText(word).toLower();
            if (sWord.isEmpty() ? !sLowerValue.isEmpty() : sLowerValue.contains(sWord)) {
                run.popup->AddItem(rules.sLabel, rules.Shown(PluginAttributes::Text(word, "display"), sValue),
                                   iPosition);
                return false;
            }
        }
    }
    // Change: the first test met reports the item.
    for (const pugi::xml_node& change : SelectXMLNodes(dataNode, ItemPaths::alertChange)) {
        const QString sMin = PluginAttributes::Text(change, "min");
        bool bMet = false;
        if (!sMin.isEmpty()) {
            const double dMin = LeadingNumber(sMin);
            const double dDifference = LeadingNumber(sValue) - LeadingNumber(sPrevious);
            bMet = dMin < 0 ? dDifference <= dMin : dDifference >= dMin;
        } else {
            bMet = sValue.compare(sPrevious, Qt::CaseInsensitive) != 0;
        }
        if (bMet) {
            run.popup->AddItem(rules.sLabel, rules.Shown(PluginAttributes::Text(change, "display"), sValue), iPosition);
            return true;
        }
    }
    if (rules.bAlways)
        run.alwaysRows.append(PopupItem{rules.sLabel, rules.Shown({}, sValue), iPosition});
    return false;
}

void clsPlugin::SaveRunChanges(Run& run)
{
    // A plugin loaded read only keeps what its runs saw in memory.
    if (!run.fileCopy || !EngineSettings::Current().bRememberPreviousValue || !run.bSaveNeeded ||
        m_access == FileAccess::ReadOnly)
        return;
    WriteDebugLog(QStringLiteral("Saving previous value"));
    QString sError;
    const bool bSaved = SaveFile(*run.fileCopy, &sError);
    run.fileCopy.reset();
    run.fileCopyItems.clear();
    if (bSaved)
        WriteDebugLog(QStringLiteral("Done"));
    else
        WriteDebugLog(QLatin1StringView("Could not save ") + m_sFilename + QLatin1StringView(": ") + sError);
    // Without the file, the next start compares with an older value and may alert again: whoever
    // runs the plugin hears of it.
    if (IMainWindowHost* pMainWindow = PluginHost::MainWindow())
        pMainWindow->PluginFileSaved(m_sFilename, bSaved, sError);
}

UpdateResult clsPlugin::EndRun(Run& run, RunStep step)
{
    if (step != RunStep::Gone && step != RunStep::Abandon)
        step = FillPopup(run);
    if (step == RunStep::Gone)
        return {};
    // A page fetched ahead that this run did not take (it stopped for questions, or ended before
    // its fetch) is of no use to a later one.
    m_pFetchAhead.reset();
    if (step == RunStep::Abandon) {
        // The program is ending: nothing of this run is shown, saved or scheduled.
        if (run.pDialog) {
            DestroyQuestionDialog();
            bInputFormActive = false;
        }
        m_bUpdating = false;
        return {};
    }

    if (run.bScheduleAtEnd)
        SetNextUpdate();
    if (m_bQuestionsHandled)
        m_bHasRun = true;
    else
        m_bQuestionsHandled = true;
    m_bUpdating = false;
    if (!bExiting) {
        if (IMainWindowHost* pMainWindow = PluginHost::MainWindow())
            pMainWindow->FinishedUpdating(iPluginID);
    }
    UpdateResult result;
    result.popup = std::move(run.popup);
    result.pQuestionDialog = run.pDialog;
    result.bLogoChanged = run.bLogoChanged && result.popup;
    return result;
}

clsPlugin::RunStep clsPlugin::FillPopup(Run& run)
{
    PopupContent* pPopup = run.popup.get();
    if (!pPopup)
        return AfterWait(run);
    if (!run.bLogoChanged && pPopup->numberOfItems() == 0) {
        WriteDebugLog(QStringLiteral("No update"));
        run.popup.reset();
        return RunStep::Next;
    }
    WriteDebugLog(QLatin1StringView("There is an update with ") + QString::number(pPopup->numberOfItems()) +
                  QLatin1StringView(" item(s)"));
    if (run.bLogoChanged)
        WriteDebugLog(QStringLiteral("The logo has changed"));
    pPopup->AddItems(run.alwaysRows);
    pPopup->SetTitle(m_sTitle);
    pPopup->SetLastUpdate(QLocale::system().toString(PluginHost::Now(), QLocale::ShortFormat));
    pPopup->SetGoURL(GetOrLaunchGoURL(false));
    if (!run.bLogoAlert)
        SetLogoOf(*pPopup, false);
    return AfterWait(run);
}
