// Speed of the text cleanup: the whole cleanup and each of its steps over a 1 MiB web page, and
// whether the cleanup stays linear on the texts that the step-by-step rules would make slow: a run
// of blanks (pairs of blanks replaced again and again) and runs of entities (replaced one after
// the other), each at 1 MiB and at 8 MiB.
//
// The page operations run next to a memcpy of the text's bytes, and the summary gives each figure
// with its ratio to that memcpy and its goal. A second table sets the time per MB at 1 MiB beside
// the time per MB at 8 MiB: a linear routine gives about the same figure, a quadratic one eight
// times as much. Sizes are in characters (a QString holds two bytes per character); MB = 10^6
// characters. The flags are Google Benchmark's; unless told otherwise each benchmark runs five
// times and the summaries take the median CPU time.

#include "modFormatText.h"

#include <QString>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr qsizetype iMiB = 1024 * 1024;

// A shop page of about iMinChars characters, written as servers write them: a head with a style
// sheet and a script, then tables of products with links, quoted attributes (some holding ">"),
// entities in names and prices, indentation and CR LF line breaks.
QString ShopPage(qsizetype iMinChars)
{
    QString sPage =
        QStringLiteral("<!DOCTYPE html>\r\n<html lang=\"en\">\r\n<head>\r\n"
                       "  <meta charset=\"utf-8\">\r\n  <title>Caf&eacute; &amp; Bar &ndash; Prices</title>\r\n"
                       "  <style>td.price { text-align: right; } a > span { color: #333; }</style>\r\n"
                       "  <script>function more(a, b) { return a > b ? \"<b>\" + a + \"</b>\" : b; }</script>\r\n"
                       "</head>\r\n<body>\r\n");
    int iTable = 0;
    while (sPage.size() < iMinChars) {
        ++iTable;
        const QString sTable = QString::number(iTable);
        sPage +=
            QStringLiteral("  <h2 id=\"t") + sTable + QStringLiteral("\">Table ") + sTable +
            QStringLiteral(" &mdash; Men&uuml; &amp; Getr&auml;nke</h2>\r\n"
                           "  <p>Prices in &euro; incl. VAT&nbsp;19&nbsp;%. Served at 4&#176;C &lt;cold&gt;.</p>\r\n"
                           "  <table class=\"prices\" border='0' cellpadding=\"2\">\r\n"
                           "    <tr><th>Item</th><th>Stock</th><th>Price</th></tr>\r\n");
        for (int iRow = 1; iRow <= 40; ++iRow) {
            const QString sItem = QString::number(iTable * 100 + iRow);
            sPage += QStringLiteral("    <tr class=\"") + (iRow % 2 ? QStringLiteral("odd") : QStringLiteral("even")) +
                     QStringLiteral("\">\r\n      <td><a href=\"/item?id=") + sItem +
                     QStringLiteral("&amp;sort=price\" title='Cr&egrave;me br&ucirc;l&eacute;e > tart'>"
                                    "Cr&egrave;me br&ucirc;l&eacute;e No. ") +
                     sItem +
                     QStringLiteral("</a></td>\r\n      <td>  in  stock  </td>\r\n"
                                    "      <td class=\"price\"><b>") +
                     QString::number(iRow * 3 + iTable % 7) +
                     QStringLiteral(",90</b>&nbsp;&euro;</td>\r\n    </tr>\r\n");
        }
        sPage += QStringLiteral("  </table>\r\n");
    }
    sPage += QStringLiteral("</body>\r\n</html>\r\n");
    return sPage;
}

struct Goal
{
    enum class Kind { None, MaxMilliseconds, MaxRatio };
    Kind kind = Kind::None;
    double dLimit = 0;

    std::string Text() const
    {
        char sText[32];
        switch (kind) {
        case Kind::MaxMilliseconds:
            std::snprintf(sText, sizeof sText, "< %g ms", dLimit);
            return sText;
        case Kind::MaxRatio:
            std::snprintf(sText, sizeof sText, "< %g", dLimit);
            return sText;
        case Kind::None:
            break;
        }
        return "(reference)";
    }

    // Whether dValue (seconds, or a ratio) meets the goal; true without a goal.
    bool IsMet(double dValue) const
    {
        switch (kind) {
        case Kind::MaxMilliseconds:
            return dValue * 1e3 < dLimit;
        case Kind::MaxRatio:
            return dValue < dLimit;
        case Kind::None:
            break;
        }
        return true;
    }
};

// One measured operation of the page summary; its memcpy twin is named sName + "/memcpy".
struct Operation
{
    std::string sName;
    qsizetype iChars = 0; // characters handled by one operation
    Goal goal;
};

// One input of the linearity summary, measured at two sizes as sName + "/1MiB" and sName + "/8MiB".
struct Linearity
{
    std::string sName;
    qsizetype iSmallChars = 0;
    qsizetype iLargeChars = 0;
};

const std::string sMemcpySuffix = "/memcpy";
const std::string sSmallSuffix = "/1MiB";
const std::string sLargeSuffix = "/8MiB";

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

void RegisterCleanup(const std::string& sName, const QString& sText, std::function<QString(const QString&)> clean)
{
    const qsizetype iBytes = sText.size() * qsizetype(sizeof(QChar));
    benchmark::RegisterBenchmark(sName.c_str(), [sText, clean, iBytes](benchmark::State& state) {
        for (auto _ : state)
            benchmark::DoNotOptimize(clean(sText).size());
        state.SetBytesProcessed(state.iterations() * iBytes);
    });
}

// Registers the operation and its memcpy twin of as many bytes as the text holds, and lists it for
// the summary.
void AddOperation(std::vector<Operation>& operations, const Operation& operation, const QString& sText,
                  std::function<QString(const QString&)> clean)
{
    RegisterCleanup(operation.sName, sText, std::move(clean));
    const qsizetype iBytes = sText.size() * qsizetype(sizeof(QChar));
    benchmark::RegisterBenchmark((operation.sName + sMemcpySuffix).c_str(),
                                 [iBytes](benchmark::State& state) { CopyBytes(state, iBytes); });
    operations.push_back(operation);
}

// The console output of Google Benchmark, showing the median of the repetitions and not the other
// statistics, plus the figures kept for the summaries: the median CPU time and the spread of the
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

    // Prints both summary tables; returns false when an operation failed.
    bool PrintSummary(const std::vector<Operation>& operations, const std::vector<Linearity>& inputs,
                      const Goal& linearityGoal) const
    {
        std::printf("\nSummary: %s CPU time per operation (spread: standard deviation / mean of the runs)\n"
                    "MB = 10^6 characters; x memcpy = time / time of a memcpy of the text's bytes\n",
                    RunsText().c_str());
        const char* sRow = "%-30s %9s %10s %7s %8s %10s %9s  %-12s %s\n";
        std::printf(sRow, "operation", "chars", "time", "spread", "MB/s", "memcpy", "x memcpy", "goal", "result");
        bool bAllRan = true;
        int iMissed = 0;
        for (const Operation& operation : operations) {
            const Figure* pFigure = Find(operation.sName);
            if (!pFigure)
                continue; // filtered out
            if (!pFigure->sError.empty()) {
                std::printf("%-30s FAILED: %s\n", operation.sName.c_str(), pFigure->sError.c_str());
                bAllRan = false;
                continue;
            }
            const double dChars = static_cast<double>(operation.iChars);
            const double dSeconds = pFigure->dSeconds;
            const Figure* pCopy = Find(operation.sName + sMemcpySuffix);
            const bool bCopied = pCopy && pCopy->sError.empty() && pCopy->dSeconds > 0;
            const bool bMet = operation.goal.IsMet(dSeconds);
            if (!bMet)
                ++iMissed;
            std::printf(
                sRow, operation.sName.c_str(), std::to_string(operation.iChars).c_str(), TimeText(dSeconds).c_str(),
                SpreadText(*pFigure).c_str(), Format("%.1f", dChars / dSeconds / 1e6).c_str(),
                bCopied ? TimeText(pCopy->dSeconds).c_str() : "-",
                bCopied ? Format("%.0f", dSeconds / pCopy->dSeconds).c_str() : "-", operation.goal.Text().c_str(),
                operation.goal.kind == Goal::Kind::None ? "-" : (bMet ? "ok" : "MISSED"));
        }

        std::printf("\nLinearity: time per MB at 1 MiB and at 8 MiB; ratio = 8 MiB figure / 1 MiB figure "
                    "(1 when linear, 8 when quadratic)\n");
        const char* sLinearityRow = "%-30s %12s %12s %7s  %-12s %s\n";
        std::printf(sLinearityRow, "input", "1 MiB: /MB", "8 MiB: /MB", "ratio", "goal", "result");
        for (const Linearity& input : inputs) {
            const Figure* pSmall = Find(input.sName + sSmallSuffix);
            const Figure* pLarge = Find(input.sName + sLargeSuffix);
            if (!pSmall || !pLarge)
                continue; // filtered out
            if (!pSmall->sError.empty() || !pLarge->sError.empty()) {
                std::printf("%-30s FAILED\n", input.sName.c_str());
                bAllRan = false;
                continue;
            }
            const double dSmallPerMB = pSmall->dSeconds / (static_cast<double>(input.iSmallChars) / 1e6);
            const double dLargePerMB = pLarge->dSeconds / (static_cast<double>(input.iLargeChars) / 1e6);
            const double dRatio = dLargePerMB / dSmallPerMB;
            const bool bMet = linearityGoal.IsMet(dRatio);
            if (!bMet)
                ++iMissed;
            std::printf(sLinearityRow, input.sName.c_str(), TimeText(dSmallPerMB).c_str(),
                        TimeText(dLargePerMB).c_str(), Format("%.2f", dRatio).c_str(), linearityGoal.Text().c_str(),
                        bMet ? "ok" : "MISSED");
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
        std::fprintf(stderr, "bench_text: %s\n", sWhat);
    return bCondition;
}

QString FormatStripTrim(const QString& sText)
{
    return modFormatText::FormatValue(sText, true, true);
}

// sUnit repeated to iChars characters (cut at the end when it does not divide them).
QString Repeated(const QString& sUnit, qsizetype iChars)
{
    return sUnit.repeated(iChars / sUnit.size() + 1).left(iChars);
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

    // The page: the whole cleanup against its goal, and each step alone for reference.
    std::vector<Operation> operations;
    const QString sPage = ShopPage(iMiB);
    const QString sCleaned = FormatStripTrim(sPage);
    if (!Check(sCleaned.contains(QStringLiteral("Cr\u00E8me br\u00FBl\u00E9e No. 101 in stock 4,90\u00A0&euro;")) &&
                   !sCleaned.contains(QStringLiteral("  ")),
               "the page does not come out as cleaned text"))
        return 1;
    AddOperation(operations, {"FormatValue/page", sPage.size(), Goal{Goal::Kind::MaxMilliseconds, 10}}, sPage,
                 FormatStripTrim);
    AddOperation(operations, {"StripHTMLTags/page", sPage.size(), Goal{}}, sPage, modFormatText::StripHTMLTags);
    AddOperation(operations, {"DecodeHTMLEntities/page", sPage.size(), Goal{}}, sPage,
                 modFormatText::DecodeHTMLEntities);
    AddOperation(operations, {"LineBreaksToBlanks/page", sPage.size(), Goal{}}, sPage,
                 modFormatText::LineBreaksToBlanks);
    AddOperation(operations, {"CollapseWhitespace/page", sPage.size(), Goal{}}, sPage,
                 modFormatText::CollapseWhitespace);

    // The texts on which replacing again and again, or entity after entity, would be quadratic.
    struct Input
    {
        const char* sName;
        QString sUnit;
        QString sExpected; // FormatValue with strip and trim of the 1 MiB text
    };
    const std::vector<Input> runs = {
        {"FormatValue/blanks", QStringLiteral(" "), QString()},
        {"FormatValue/amp", QStringLiteral("&amp;"), QString(iMiB / 5, u'&')},
        {"FormatValue/nbsp", QStringLiteral("&nbsp;"), QStringLiteral("\u00A0")},
    };
    std::vector<Linearity> inputs;
    for (const Input& input : runs) {
        const QString sSmall = Repeated(input.sUnit, iMiB - iMiB % input.sUnit.size());
        const QString sLarge = Repeated(input.sUnit, 8 * sSmall.size());
        if (!Check(FormatStripTrim(sSmall) == input.sExpected, "a run does not give its expected text"))
            return 1;
        RegisterCleanup(input.sName + sSmallSuffix, sSmall, FormatStripTrim);
        RegisterCleanup(input.sName + sLargeSuffix, sLarge, FormatStripTrim);
        inputs.push_back({input.sName, sSmall.size(), sLarge.size()});
    }

    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return reporter.PrintSummary(operations, inputs, Goal{Goal::Kind::MaxRatio, 2}) ? 0 : 1;
}
