// Speed of the plugin documents: the armour both ways, and the loading of an armoured plugin file.
//
// Every measured operation runs next to a memcpy of as many bytes, and after the runs a summary
// gives each figure with its ratio to that memcpy and the goal it is held to. The flags are Google
// Benchmark's; unless told otherwise each benchmark runs five times and the summary takes the
// median CPU time.

#include "BenchSupport.h"
#include "CrOps.h"
#include "PluginDocument.h"
#include "PluginWriter.h"
#include "modXMLUtilities.h"

#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <pugixml.hpp>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

using BenchSupport::Check;
using BenchSupport::Goal;
using BenchSupport::MedianReporter;
using BenchSupport::Operation;

namespace {

// A data item as the wizard writes one for a row of a price table: markers with attributes,
// entities in the texts, change rules, and on every third item a contains rule with two words.
clsWizardAlert SampleAlert(int iItem)
{
    const QString sNumber = QString::number(iItem);
    clsWizardAlert alert;
    alert.sDescription = QStringLiteral("Price of item ") + sNumber + QStringLiteral(" & its stock");
    alert.bTrimWhitespace = true;
    alert.bStripHTML = iItem % 2 == 0;
    alert.sDataStartHTML = QStringLiteral("<td class=\"price\" id=\"row-") + sNumber + QStringLiteral("\">");
    alert.lDataStartOccurrence = 1 + iItem % 3;
    alert.sDataEndHTML = QStringLiteral("</td>");
    alert.lDataEndOccurrence = 1;
    alert.bAlertChange = true;
    alert.bAlertChangeMinimum = iItem % 4 == 0;
    alert.lAlertChangeMinimum = -5;
    if (iItem % 3 == 0) {
        alert.bAlertContains = true;
        alert.cAlertContainsWords = {
            clsWizardAlertContainsWord{QStringLiteral("sold out"), false, {}, QStringLiteral("Gone!")},
            clsWizardAlertContainsWord{{}, true, QStringLiteral("Which word?"), {}},
        };
    }
    return alert;
}

QString PluginTextWithItems(int iItems)
{
    PluginDefinition definition;
    definition.sVendor = QStringLiteral("Acme Market Watch");
    definition.sDescription = QStringLiteral("Prices & stock of the <Acme> shop");
    definition.sURL = QStringLiteral("https://shop.example.com/prices?category=all&sort=name");
    definition.lIntervalSeconds = 3600;
    for (int i = 1; i <= iItems; ++i)
        definition.Alerts.append(SampleAlert(i));
    return WritePluginText(definition);
}

// The plugin text with the fewest items that make it at least iMinChars characters long.
QString PluginTextOfSize(qsizetype iMinChars)
{
    const qsizetype iBase = PluginTextWithItems(0).size();
    const qsizetype iPerItem = (PluginTextWithItems(12).size() - iBase) / 12;
    int iItems = static_cast<int>(std::max<qsizetype>(1, (iMinChars - iBase) / iPerItem));
    QString sText = PluginTextWithItems(iItems);
    while (sText.size() < iMinChars)
        sText = PluginTextWithItems(++iItems);
    return sText;
}

// Registers the operation and its memcpy twin, and lists it for the summary. Body runs once per
// iteration.
template <typename Body>
void AddOperation(std::vector<Operation>& operations, const Operation& operation, Body body)
{
    const qsizetype iBytes = operation.iSize;
    benchmark::RegisterBenchmark(operation.sName.c_str(), [body, iBytes](benchmark::State& state) {
        for (auto _ : state)
            body(state);
        state.SetBytesProcessed(state.iterations() * iBytes);
    });
    BenchSupport::RegisterMemcpy(operation.sName, iBytes);
    operations.push_back(operation);
}

// Prints the summary table; returns false when an operation failed.
bool PrintSummary(const MedianReporter& reporter, const std::vector<Operation>& operations)
{
    int iMissed = 0;
    const bool bAllRan = BenchSupport::PrintOperations(
        reporter, operations, {32, "bytes", "MB = 10^6 bytes; x memcpy = time / time of a memcpy of as many bytes"},
        iMissed);
    BenchSupport::PrintMissedGoals(iMissed);
    return bAllRan;
}

} // namespace

int main(int argc, char** argv)
{
    if (!BenchSupport::Initialize(argc, argv))
        return 1;

    std::vector<Operation> operations;

    // The armour of plugin texts of 64 KiB and of 1 MiB: decoding is measured per byte of armoured
    // input, encoding per byte of plain text.
    struct Size
    {
        const char* sLabel;
        qsizetype iChars;
    };
    for (const Size& size : {Size{"64KiB", 64 * 1024}, Size{"1MiB", 1024 * 1024}}) {
        const QString sText = PluginTextOfSize(size.iChars);
        const QString sArmoured = ArmourText(sText, false);
        if (!Check(ArmourText(sArmoured, true) == sText, "the armour does not give the plugin text back"))
            return 1;
        AddOperation(
            operations,
            {std::string("ArmourText_decode/") + size.sLabel, sArmoured.size(), Goal{Goal::Kind::MinMBPerSecond, 150}},
            [sArmoured](benchmark::State&) { benchmark::DoNotOptimize(ArmourText(sArmoured, true).size()); });
        AddOperation(operations, {std::string("ArmourText_encode/") + size.sLabel, sText.size(), Goal{}},
                     [sText](benchmark::State&) { benchmark::DoNotOptimize(ArmourText(sText, false).size()); });
    }

    // An armoured plugin file with 50 data items, written as the program saves plugins.
    constexpr int iItems = 50;
    QTemporaryDir folder;
    if (!Check(folder.isValid(), "no temporary folder"))
        return 1;
    const QString sFile = folder.filePath(QStringLiteral("prices.kst"));
    {
        pugi::xml_document document;
        if (!Check(modXMLUtilities::LoadXMLText(document, PluginTextWithItems(iItems)),
                   "the plugin text does not parse") ||
            !Check(modXMLUtilities::SaveXML(document, sFile), "the plugin file cannot be written"))
            return 1;
        pugi::xml_document loaded;
        if (!Check(modXMLUtilities::LoadXMLFromFile(loaded, sFile) &&
                       modXMLUtilities::CountXMLNodes(loaded, PluginDocument::sDataPath) == iItems,
                   "the plugin file does not load with its data items"))
            return 1;
    }
    AddOperation(operations,
                 {"LoadXMLFromFile/" + std::to_string(iItems) + "_items", QFileInfo(sFile).size(),
                  Goal{Goal::Kind::MaxMilliseconds, 0.5}},
                 [sFile](benchmark::State& state) {
                     pugi::xml_document document;
                     if (!modXMLUtilities::LoadXMLFromFile(document, sFile))
                         state.SkipWithError("LoadXMLFromFile failed");
                     benchmark::DoNotOptimize(document.first_child().internal_object());
                 });

    // One very large value, as a hostile or broken plugin may hold: a plugin file with an attribute
    // or a remembered value of 1 MiB and of 8 MiB, loaded and saved. The time per byte must not
    // grow with the size.
    struct LargeValue
    {
        const char* sLabel;
        qsizetype iChars;
        bool bAttribute;
    };
    for (const LargeValue& large :
         {LargeValue{"1MiB_attribute", 1 << 20, true}, LargeValue{"8MiB_attribute", 8 << 20, true},
          LargeValue{"8MiB_element", 8 << 20, false}}) {
        const QString sValue(large.iChars, QLatin1Char('v'));
        const QString sText =
            QStringLiteral("<kestro><plugin><vendor>V</vendor><description>D</description><interval>60</interval>") +
            (large.bAttribute ? QStringLiteral("<logo src=\"") + sValue + QStringLiteral("\"/>")
                              : QStringLiteral("<data><previousValue><![CDATA[") + sValue +
                                    QStringLiteral("]]></previousValue></data>")) +
            QStringLiteral("</plugin></kestro>");
        const QString sLargeFile = folder.filePath(QString::fromLatin1(large.sLabel) + QStringLiteral(".kst"));
        auto document = std::make_shared<pugi::xml_document>();
        if (!Check(modXMLUtilities::LoadXMLText(*document, sText), "the large plugin does not parse") ||
            !Check(modXMLUtilities::SaveXML(*document, sLargeFile), "the large plugin cannot be written"))
            return 1;
        const qsizetype iFileSize = QFileInfo(sLargeFile).size();
        AddOperation(operations,
                     {std::string("LoadXMLFromFile/") + large.sLabel, iFileSize, Goal{Goal::Kind::MinMBPerSecond, 100}},
                     [sLargeFile](benchmark::State& state) {
                         pugi::xml_document loaded;
                         if (!modXMLUtilities::LoadXMLFromFile(loaded, sLargeFile))
                             state.SkipWithError("LoadXMLFromFile failed");
                         benchmark::DoNotOptimize(loaded.first_child().internal_object());
                     });
        const QString sSaved = sLargeFile + QStringLiteral(".saved");
        AddOperation(operations,
                     {std::string("SaveXML/") + large.sLabel, iFileSize, Goal{Goal::Kind::MinMBPerSecond, 50}},
                     [document, sSaved](benchmark::State& state) {
                         if (!modXMLUtilities::SaveXML(*document, sSaved))
                             state.SkipWithError("SaveXML failed");
                     });
    }

    MedianReporter reporter;
    return BenchSupport::RunWithSummary(reporter, [&] { return PrintSummary(reporter, operations); });
}
