// One run of a plugin: fetch its page, check its picture, cut out each data item, decide which
// items alert, remember what was seen, and give back a filled popup, a question dialog or nothing.

#include "clsPlugin.h"

#include "PluginDocument.h"
#include "PluginHost.h"
#include "PluginValues.h"
#include "PopupContent.h"
#include "modConfiguration.h"
#include "modDebug.h"
#include "modFormatText.h"
#include "modUtilities.h"
#include "modXMLUtilities.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLocale>

#include <algorithm>
#include <cmath>

using modDebug::WriteDebugLog;
using namespace modXMLUtilities;
namespace Paths = PluginDocument;

namespace {

// Ends the work on the data items: the run goes on to its finish with what it has.
struct RunAborted
{};

const QString kNotFound = QStringLiteral("Not found");

// One data item's rules read from its own document (the item copied out, so "//data" is the item).
struct ItemRules
{
    QString sLabel;
    bool bStrip = false;
    bool bTrim = false;
    bool bAlways = false;
    QString sDisplay;

    // The shown value of a row: the rule's display, else the item's display, else the value.
    QString Shown(const QString& sRuleDisplay, const QString& sValue) const
    {
        const QString& sText = !sRuleDisplay.isEmpty() ? sRuleDisplay : !sDisplay.isEmpty() ? sDisplay : sValue;
        return modFormatText::FormatValue(sText, bStrip, bTrim);
    }
};

// Finds the marker in the text from a 0-based position. An empty marker is found at that position
// as long as the text is not empty.
qsizetype findMarker(QStringView sText, const QString& sMarker, qsizetype iFrom)
{
    if (sMarker.isEmpty())
        return sText.isEmpty() ? -1 : iFrom;
    return sText.indexOf(sMarker, iFrom);
}

} // namespace

struct clsPlugin::Run
{
    bool bForced = false;
    std::unique_ptr<PopupContent> popup;
    IQuestionDialog* pDialog = nullptr;
    QString sPage;
    bool bLogoAlert = false;
    bool bLogoChanged = false;
    bool bSaveNeeded = false;
    bool bScheduleAtEnd = false;
    bool bAborted = false;

    // The plugin file loaded afresh the first time the run needs to change it; saved once at the end.
    std::unique_ptr<pugi::xml_document> fileCopy;
    bool bFileCopyTried = false;

    struct AlwaysRow
    {
        QString sLabel;
        QString sValue;
        qint16 iPosition = 0;
    };
    QList<AlwaysRow> alwaysRows;

    pugi::xml_document* FileCopy(const QString& sFilename)
    {
        if (!bFileCopyTried) {
            bFileCopyTried = true;
            auto copy = std::make_unique<pugi::xml_document>();
            // A file that no longer loads as a plugin is never written over (it may have been
            // replaced or damaged meanwhile).
            if (LoadXMLFromFile(*copy, sFilename) && PluginDocument::IsValidPlugin(*copy))
                fileCopy = std::move(copy);
        }
        return fileCopy.get();
    }
};

UpdateResult clsPlugin::Update(bool bForcedUpdate, bool bStickyPopup)
{
    if (!IsDue(bForcedUpdate))
        return {};

    if (IMainWindowHost* pMainWindow = PluginHost::MainWindow())
        pMainWindow->Updating(m_sTitle, iPluginID);
    m_bUpdating = true;
    const std::weak_ptr<int> alive = m_lifetime;
    QCoreApplication::processEvents();
    if (alive.expired())
        return {};

    Run run;
    run.bForced = bForcedUpdate;
    run.popup = PluginHost::FormFactory().CreatePopup(bStickyPopup);
    run.popup->iPluginID = iPluginID;

    // Questions: a dialog, when the plugin asks and the questions were not handled yet, is the
    // result of this run.
    bool bFetch = !bExiting;
    if (bFetch && !m_bQuestionsHandled) {
        if (IQuestionDialog* pDialog = PrepareQuestions(false)) {
            run.pDialog = pDialog;
            run.popup.reset();
            if (bForcedUpdate)
                m_bForcedRunPending = true;
            bFetch = false;
        } else if (m_sRequestURL.isEmpty() || m_sGoURL.isEmpty()) {
            ApplyAnswers();
        }
    }

    if (bFetch) {
        m_bQuestionsHandled = true;
        run.bScheduleAtEnd = true;
        const modHttp::DownloadResult result = modHttp::DownloadPage(m_sRequestURL, m_sPostBody, m_credentials);
        if (alive.expired())
            return {};
        run.sPage = RemoveCDATAMarkers(result.sPage);
        if constexpr (modDebug::bDiagnostics) {
            WriteDebugLog(QLatin1StringView("downloaded ") + m_sRequestURL);
            modDebug::CountDownload(run.sPage.size());
        }
        if (bExiting || ProgramState::IsExiting()) {
            bFetch = false;
        } else if (!m_sRequestURL.isEmpty() && result.bTimedOut) {
            if (CountXMLNodes(m_document, Paths::sAlertTimeoutPath) > 0) {
                const QString sDisplay = GetXMLValue(m_document, Paths::sAlertTimeoutPath, QStringLiteral("display"));
                run.popup->AddItem(QStringLiteral("Error"),
                                   modFormatText::FormatValue(
                                       sDisplay.isEmpty() ? QStringLiteral("Host not found") : sDisplay, false, false),
                                   0);
            }
            bFetch = false;
        }
    }

    if (bFetch) {
        try {
            if (CountXMLNodes(m_document, Paths::sLogoAlertChangePath) > 0)
                RunPicture(run);
            RunDataItems(run);
        } catch (const RunAborted&) {
            run.bAborted = true;
        }
        if (!run.bAborted && run.fileCopy && modConfiguration::Settings().bRememberPreviousValue && run.bSaveNeeded) {
            WriteDebugLog(QStringLiteral("Saving previous value"));
            SaveXML(*run.fileCopy, m_sFilename);
            run.fileCopy.reset();
            WriteDebugLog(QStringLiteral("Done"));
        }
    }

    FinishRun(run);
    UpdateResult result;
    result.popup = std::move(run.popup);
    result.pQuestionDialog = run.pDialog;
    result.bLogoChanged = run.bLogoChanged && result.popup;
    return result;
}

void clsPlugin::RunPicture(Run& run)
{
    run.bLogoAlert = true;
    const QString sKeptLogo = KeptLogoPath();
    QString sCRC;
    if (!sKeptLogo.isEmpty())
        sCRC = run.popup->SetLogo(sKeptLogo, {}, true);
    else if (!m_sLogoFilename.isEmpty())
        sCRC = run.popup->SetLogo(m_sLogoURL, m_sLogoFilename, true);
    else
        sCRC = run.popup->SetLogo(m_sLogoURL, {}, true);

    const pugi::xml_node logo = m_document.select_node(Paths::sLogoPath.data()).node();
    pugi::xml_node previous = GetOrCreateChild(logo, QStringLiteral("previousValue"));
    const QString sStored = NodeText(previous);
    if (sCRC != sStored) {
        run.bLogoChanged = true;
        SetNodeText(previous, sCRC);
        if (pugi::xml_document* pCopy = run.FileCopy(m_sFilename)) {
            const pugi::xml_node copyLogo = pCopy->select_node(Paths::sLogoPath.data()).node();
            if (copyLogo)
                SetNodeText(GetOrCreateChild(copyLogo, QStringLiteral("previousValue")), sCRC);
        }
        run.bSaveNeeded = true;
    }
    WriteDebugLog(QLatin1StringView("CRC32 was ") + sStored);
    WriteDebugLog(QLatin1StringView("CRC32 is ") + sCRC);
}

void clsPlugin::RunDataItems(Run& run)
{
    const bool bRemember = modConfiguration::Settings().bRememberPreviousValue;
    const QString& sPage = run.sPage;
    const pugi::xpath_node_set dataItems = m_document.select_nodes(Paths::sDataPath.data());
    for (size_t j = 0; j < dataItems.size(); ++j) {
        const auto iPosition = static_cast<qint16>(j);
        pugi::xml_node dataNode = dataItems[j].node();

        // 14. The previous value, its element created when missing.
        pugi::xml_node previousNode = GetOrCreateChild(dataNode, QStringLiteral("previousValue"));
        const QString sPrevious = modUtilities::NormaliseLineEnds(NodeText(previousNode));

        // 15. The item's own document, and the value cut from the whole page.
        const auto item = LoadXMLFromNode(m_document, Paths::sDataPath, static_cast<int>(j));
        ItemRules rules;
        rules.sLabel = GetXMLValue(*item, Paths::sItemDescriptionPath);
        rules.bStrip = GetXMLBoolean(*item, Paths::sItemPath, QStringLiteral("ignoreHTML"));
        rules.bTrim = GetXMLBoolean(*item, Paths::sItemPath, QStringLiteral("trimWhitespace"));
        rules.bAlways = GetXMLBoolean(*item, Paths::sItemPath, QStringLiteral("always"));
        rules.sDisplay = GetXMLValue(*item, Paths::sItemPath, QStringLiteral("display"));
        QStringView value(sPage); // cut as a view of the page; copied once at the end
        bool bNotFound = false;

        // 16. Start marker: the value starts after its n-th appearance.
        const QString sStartText = GetXMLValue(*item, Paths::sItemDataStartPath);
        const QString sStart = modUtilities::NormaliseLineEnds(sStartText);
        const int iStartOccurrence =
            PluginValues::RoundToInt(GetXMLNumber(*item, Paths::sItemDataStartPath, QStringLiteral("occurrence")));
        for (int n = 0; n < iStartOccurrence && !bNotFound; ++n) {
            const qsizetype at = findMarker(value, sStart, 0);
            if (at >= 0)
                value = value.sliced(std::min(value.size(), at + sStart.size()));
            else if (!sPage.isEmpty())
                bNotFound = true;
        }

        // 17. End marker: the value ends before its n-th appearance after the start.
        const QString sEndText = GetXMLValue(*item, Paths::sItemDataEndPath);
        const QString sEnd = modUtilities::NormaliseLineEnds(sEndText);
        if (!bNotFound) {
            const int iEndOccurrence =
                PluginValues::RoundToInt(GetXMLNumber(*item, Paths::sItemDataEndPath, QStringLiteral("occurrence")));
            qsizetype searchFrom = 0;
            qsizetype lastFound = -1;
            for (int n = 0; n < iEndOccurrence && !bNotFound; ++n) {
                const qsizetype at = findMarker(value, sEnd, searchFrom);
                if (at >= 0) {
                    lastFound = at;
                    searchFrom = at + sEnd.size();
                } else if (!sPage.isEmpty()) {
                    bNotFound = true;
                }
            }
            if (!bNotFound && !sEnd.isEmpty()) {
                // No end marker found at all (an occurrence of 0 or less, or an empty page) leaves
                // nothing to cut at: that ends the work on the data items.
                if (lastFound < 0)
                    throw RunAborted();
                value = value.first(lastFound);
            }
        }
        QString sValue = value.toString();

        bool bReported = false;
        if (bNotFound) {
            // 22. Not found.
            sValue = kNotFound;
            if (rules.bAlways)
                run.popup->AddItem(rules.sLabel, kNotFound, iPosition);
            bReported = true;
        } else {
            // 18. Markers put back when they are included.
            if (GetXMLBoolean(*item, Paths::sItemDataStartPath, QStringLiteral("included")))
                sValue.prepend(sStartText);
            if (GetXMLBoolean(*item, Paths::sItemDataEndPath, QStringLiteral("included")))
                sValue.append(sEndText);

            const double dValue = LeadingNumber(sValue);
            // 19. Interval rule.
            if (CountXMLNodes(*item, Paths::sItemAlertIntervalPath) > 0 && dValue > 0 &&
                dValue != GetXMLNumber(m_document, Paths::sIntervalPath)) {
                const QString sInterval = PluginValues::DecimalText(dValue);
                SetXMLValue(m_document, Paths::sIntervalPath, sInterval);
                if (pugi::xml_document* pCopy = run.FileCopy(m_sFilename))
                    SetXMLValue(*pCopy, Paths::sIntervalPath, sInterval);
                run.bSaveNeeded = true;
            }
            // 20. Next-update rule.
            if (CountXMLNodes(*item, Paths::sItemAlertNextUpdatePath) > 0 && dValue > 0 && std::isfinite(dValue)) {
                const QDateTime dtNext = modUtilities::UnixTimeToDate(static_cast<qint64>(std::nearbyint(dValue)));
                if (!m_dtNextUpdate.isValid() ||
                    PluginValues::WallClock(dtNext) != PluginValues::WallClock(m_dtNextUpdate)) {
                    m_dtNextUpdate = dtNext;
                    run.bScheduleAtEnd = false;
                }
            }

            // 21. The alert rules, in order; the first that applies decides.
            const int iAlerts = CountXMLNodes(*item, Paths::sItemAlertPath);
            const int iContains = CountXMLNodes(*item, Paths::sItemAlertContainsPath);
            const int iChanges = CountXMLNodes(*item, Paths::sItemAlertChangePath);
            const QString sDisplayAttribute = QStringLiteral("display");
            bool bDecided = false;
            if (iAlerts > 0) {
                run.popup->AddItem(rules.sLabel,
                                   rules.Shown(GetXMLValue(*item, Paths::sItemAlertPath, sDisplayAttribute), sValue),
                                   iPosition);
                bDecided = true;
            }
            if (!bDecided && iContains > 0) {
                const QString sLowerValue = sValue.toLower();
                for (int k = 0; k < iContains && !bDecided; ++k) {
                    const QString sWord = GetXMLValue(*item, Paths::sItemAlertContainsPath, {}, k).toLower();
                    if (sWord.isEmpty() ? !sLowerValue.isEmpty() : sLowerValue.contains(sWord)) {
                        run.popup->AddItem(
                            rules.sLabel,
                            rules.Shown(GetXMLValue(*item, Paths::sItemAlertContainsPath, sDisplayAttribute, k),
                                        sValue),
                            iPosition);
                        bDecided = true;
                    }
                }
            }
            for (int k = 0; k < iChanges && !bDecided; ++k) {
                const QString sMin = GetXMLValue(*item, Paths::sItemAlertChangePath, QStringLiteral("min"), k);
                bool bMet = false;
                if (!sMin.isEmpty()) {
                    const double dMin = LeadingNumber(sMin);
                    const double dDifference = dValue - LeadingNumber(sPrevious);
                    bMet = dMin < 0 ? dDifference <= dMin : dDifference >= dMin;
                } else {
                    bMet = sValue.compare(sPrevious, Qt::CaseInsensitive) != 0;
                }
                if (bMet) {
                    run.popup->AddItem(
                        rules.sLabel,
                        rules.Shown(GetXMLValue(*item, Paths::sItemAlertChangePath, sDisplayAttribute, k), sValue),
                        iPosition);
                    bReported = true;
                    bDecided = true;
                }
            }
            if (!bDecided && rules.bAlways)
                run.alwaysRows.append({rules.sLabel, rules.Shown({}, sValue), iPosition});
        }

        // 23. The previous value in memory: at a report, and on the first run after loading.
        if (bReported || !m_bHasRun)
            ReplaceWithCDATAElement(previousNode, sValue);

        // 24. The previous value in the file: only for a found value that was reported.
        if (bReported && !bNotFound && bRemember) {
            if (pugi::xml_document* pCopy = run.FileCopy(m_sFilename)) {
                const pugi::xpath_node_set copyItems = pCopy->select_nodes(Paths::sDataPath.data());
                if (j < copyItems.size()) {
                    ReplaceWithCDATAElement(GetOrCreateChild(copyItems[j].node(), QStringLiteral("previousValue")),
                                            sValue);
                    WriteDebugLog(QLatin1StringView("was: >") + sPrevious + QLatin1Char('<'));
                    WriteDebugLog(QLatin1StringView("is:  >") + sValue + QLatin1Char('<'));
                }
            }
        }
        if (bReported)
            run.bSaveNeeded = true;
    }
}

void clsPlugin::FinishRun(Run& run)
{
    if (PopupContent* pPopup = run.popup.get()) {
        if (run.bLogoChanged || pPopup->numberOfItems() > 0) {
            WriteDebugLog(QLatin1StringView("There is an update with ") + QString::number(pPopup->numberOfItems()) +
                          QLatin1StringView(" item(s)"));
            if (run.bLogoChanged)
                WriteDebugLog(QStringLiteral("The logo has changed"));
            for (const Run::AlwaysRow& row : std::as_const(run.alwaysRows))
                pPopup->AddItem(row.sLabel, row.sValue, row.iPosition);
            pPopup->SetTitle(m_sTitle);
            pPopup->SetLastUpdate(QLocale::system().toString(PluginHost::Now(), QLocale::ShortFormat));
            pPopup->SetGoURL(GetOrLaunchGoURL(false));
            if (!run.bLogoAlert) {
                const QString sKeptLogo = KeptLogoPath();
                if (!sKeptLogo.isEmpty())
                    pPopup->SetLogo(sKeptLogo);
                else if (!m_sLogoFilename.isEmpty())
                    pPopup->SetLogo(m_sLogoURL, m_sLogoFilename);
                else
                    pPopup->SetLogo(m_sLogoURL);
            }
        } else {
            WriteDebugLog(QStringLiteral("No update"));
            run.popup.reset();
        }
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
}
