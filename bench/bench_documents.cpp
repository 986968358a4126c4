// Speed of the plugin documents: the armour both ways, and the loading of an armoured plugin file.
//
// Every measured operation runs next to a memcpy of as many bytes, and after the runs a summary
// gives each figure with its ratio to that memcpy and the goal it is held to. The flags are Google
// Benchmark's; unless told otherwise each benchmark runs five times and the summary takes the
// median CPU time.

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
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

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

struct Goal
{
    enum class Kind { None, MinMBPerSecond, MaxMilliseconds };
    Kind kind = Kind::None;
    double dLimit = 0;

    std::string Text() const
    {
        char sText[32];
        switch (kind) {
        case Kind::MinMBPerSecond:
            std::snprintf(sText, sizeof sText, ">= %g MB/s", dLimit);
            return sText;
        case Kind::MaxMilliseconds:
            std::snprintf(sText, sizeof sText, "< %g ms", dLimit);
            return sText;
        case Kind::None:
            break;
        }
        return "(reference)";
    }

    // Whether an operation on dBytes bytes taking dSeconds meets the goal; true without a goal.
    bool IsMet(double dSeconds, double dBytes) const
    {
        switch (kind) {
        case Kind::MinMBPerSecond:
            return dBytes / dSeconds / 1e6 >= dLimit;
        case Kind::MaxMilliseconds:
            return dSeconds * 1e3 < dLimit;
        case Kind::None:
            break;
        }
        return true;
    }
};

// One measured operation of the summary; its memcpy twin is named sName + "/memcpy".
struct Operation
{
    std::string sName;
    qsizetype iBytes = 0; // bytes handled by one operation
    Goal goal;
};

const std::string sMemcpySuffix = "/memcpy";

void CopyBytes(benchmark::State& state, qsizetype iBytes)
{
    const std::vector<char> source(static_cast<size_t>(iBytes), 'x');
    std::vector<char> target(source.size());
    for (auto _ : state) {
        std::memcpy(target.data(), source.data(), source.size());
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * iBytes);
}

// Registers the operation and its memcpy twin, and lists it for the summary. Body runs once per
// iteration.
template <typename Body>
void AddOperation(std::vector<Operation>& operations, const Operation& operation, Body body)
{
    const qsizetype iBytes = operation.iBytes;
    benchmark::RegisterBenchmark(operation.sName.c_str(), [body, iBytes](benchmark::State& state) {
        for (auto _ : state)
            body(state);
        state.SetBytesProcessed(state.iterations() * iBytes);
    });
    benchmark::RegisterBenchmark((operation.sName + sMemcpySuffix).c_str(),
                                 [iBytes](benchmark::State& state) { CopyBytes(state, iBytes); });
    operations.push_back(operation);
}

// The console output of Google Benchmark, showing the median of the repetitions and not the other
// statistics, plus the figures kept for the summary: the median CPU time and the spread of the
// repetitions when there are several, else the time of the single run.
class SummaryReporter final : public benchmark::ConsoleReporter
{
public:
    SummaryReporter() : benchmark::ConsoleReporter(OO_Tabular) {}

    void ReportRuns(const std::vector<Run>& reports) override
    {
        std::vector<Run> shown;
        for (const Run& run : reports) {
            Figure& figure = m_figures[run.run_name.function_name];
            const double dSeconds = run.GetAdjustedCPUTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
            if (run.error_occurred) {
                figure.sError = run.error_message;
                shown.push_back(run);
            } else if (run.run_type == Run::RT_Iteration) {
                if (!figure.bMedian)
                    figure.dSeconds = dSeconds;
                shown.push_back(run);
            } else if (run.aggregate_name == "median") {
                figure.dSeconds = dSeconds;
                figure.bMedian = true;
                figure.iRepetitions = run.repetitions;
                shown.push_back(run);
            } else if (run.aggregate_name == "mean") {
                figure.dMean = dSeconds;
            } else if (run.aggregate_name == "stddev") {
                figure.dStddev = dSeconds;
            }
        }
        benchmark::ConsoleReporter::ReportRuns(shown);
    }

    // Prints the summary table; returns false when an operation failed.
    bool PrintSummary(const std::vector<Operation>& operations) const
    {
        std::printf("\nSummary: %s CPU time per operation (spread: standard deviation / mean of the runs)\n"
                    "MB = 10^6 bytes; x memcpy = time / time of a memcpy of as many bytes\n",
                    RunsText().c_str());
        const char* sRow = "%-26s %9s %10s %7s %8s %10s %9s  %-12s %s\n";
        std::printf(sRow, "operation", "bytes", "time", "spread", "MB/s", "memcpy", "x memcpy", "goal", "result");
        bool bAllRan = true;
        int iMissed = 0;
        for (const Operation& operation : operations) {
            const Figure* pFigure = Find(operation.sName);
            if (!pFigure)
                continue; // filtered out
            if (!pFigure->sError.empty()) {
                std::printf("%-26s FAILED: %s\n", operation.sName.c_str(), pFigure->sError.c_str());
                bAllRan = false;
                continue;
            }
            const double dBytes = static_cast<double>(operation.iBytes);
            const double dSeconds = pFigure->dSeconds;
            const Figure* pCopy = Find(operation.sName + sMemcpySuffix);
            const bool bCopied = pCopy && pCopy->sError.empty() && pCopy->dSeconds > 0;
            const bool bMet = operation.goal.IsMet(dSeconds, dBytes);
            if (!bMet)
                ++iMissed;
            std::printf(
                sRow, operation.sName.c_str(), std::to_string(operation.iBytes).c_str(), TimeText(dSeconds).c_str(),
                SpreadText(*pFigure).c_str(), Format("%.1f", dBytes / dSeconds / 1e6).c_str(),
                bCopied ? TimeText(pCopy->dSeconds).c_str() : "-",
                bCopied ? Format("%.0f", dSeconds / pCopy->dSeconds).c_str() : "-", operation.goal.Text().c_str(),
                operation.goal.kind == Goal::Kind::None ? "-" : (bMet ? "ok" : "MISSED"));
        }
        if (iMissed > 0)
            std::printf("%d goal(s) missed\n", iMissed);
        return bAllRan;
    }

private:
    struct Figure
    {
        double dSeconds = 0;
        double dMean = 0;
        double dStddev = 0;
        bool bMedian = false;
        long long iRepetitions = 1;
        std::string sError;
    };

    const Figure* Find(const std::string& sName) const
    {
        const auto found = m_figures.find(sName);
        return found == m_figures.end() ? nullptr : &found->second;
    }

    std::string RunsText() const
    {
        for (const auto& [sName, figure] : m_figures) {
            if (figure.bMedian)
                return "median of " + std::to_string(figure.iRepetitions) + " runs,";
        }
        return "one run,";
    }

    static std::string Format(const char* sFormat, double dValue)
    {
        char sText[32];
        std::snprintf(sText, sizeof sText, sFormat, dValue);
        return sText;
    }

    static std::string SpreadText(const Figure& figure)
    {
        return figure.bMedian && figure.dMean > 0 ? Format("%.1f%%", 100 * figure.dStddev / figure.dMean) : "-";
    }

    static std::string TimeText(double dSeconds)
    {
        char sText[32];
        if (dSeconds < 1e-6)
            std::snprintf(sText, sizeof sText, "%.1f ns", dSeconds * 1e9);
        else if (dSeconds < 1e-3)
            std::snprintf(sText, sizeof sText, "%.2f us", dSeconds * 1e6);
        else if (dSeconds < 1)
            std::snprintf(sText, sizeof sText, "%.3f ms", dSeconds * 1e3);
        else
            std::snprintf(sText, sizeof sText, "%.3f s", dSeconds);
        return sText;
    }

    std::map<std::string, Figure> m_figures;
};

// Stops the program before measuring an operation that does not do its work.
bool Check(bool bCondition, const char* sWhat)
{
    if (!bCondition)
        std::fprintf(stderr, "bench_documents: %s\n", sWhat);
    return bCondition;
}

} // namespace

int main(int argc, char** argv)
{
    // Five repetitions and their statistics by default; flags on the command line come later and win.
    std::string sRepetitions = "--benchmark_repetitions=5";
    std::string sAggregatesOnly = "--benchmark_display_aggregates_only=true";
    std::vector<char*> arguments(argv, argv + argc);
    arguments.insert(arguments.begin() + 1, {sRepetitions.data(), sAggregatesOnly.data()});
    int iArguments = static_cast<int>(arguments.size());
    benchmark::Initialize(&iArguments, arguments.data());
    if (benchmark::ReportUnrecognizedArguments(iArguments, arguments.data()))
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

    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return reporter.PrintSummary(operations) ? 0 : 1;
}
