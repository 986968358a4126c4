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

#include "BenchSupport.h"
#include "modFormatText.h"

#include <QString>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

using BenchSupport::Check;
using BenchSupport::Format;
using BenchSupport::Goal;
using BenchSupport::MedianReporter;
using BenchSupport::Operation;
using BenchSupport::TimeText;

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

// One input of the linearity summary, measured at two sizes as sName + "/1MiB" and sName + "/8MiB".
struct Linearity
{
    std::string sName;
    qsizetype iSmallChars = 0;
    qsizetype iLargeChars = 0;
};

const std::string sSmallSuffix = "/1MiB";
const std::string sLargeSuffix = "/8MiB";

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
    BenchSupport::RegisterMemcpy(operation.sName, sText.size() * qsizetype(sizeof(QChar)));
    operations.push_back(operation);
}

// Prints both summary tables; returns false when an operation failed.
bool PrintSummary(const MedianReporter& reporter, const std::vector<Operation>& operations,
                  const std::vector<Linearity>& inputs, const Goal& linearityGoal)
{
    int iMissed = 0;
    bool bAllRan = BenchSupport::PrintOperations(
        reporter, operations,
        {30, "chars", "MB = 10^6 characters; x memcpy = time / time of a memcpy of the text's bytes"}, iMissed);

    std::printf("\nLinearity: time per MB at 1 MiB and at 8 MiB; ratio = 8 MiB figure / 1 MiB figure "
                "(1 when linear, 8 when quadratic)\n");
    const char* sLinearityRow = "%-30s %12s %12s %7s  %-12s %s\n";
    std::printf(sLinearityRow, "input", "1 MiB: /MB", "8 MiB: /MB", "ratio", "goal", "result");
    for (const Linearity& input : inputs) {
        const MedianReporter::Figure* pSmall = reporter.Find(input.sName + sSmallSuffix);
        const MedianReporter::Figure* pLarge = reporter.Find(input.sName + sLargeSuffix);
        if (!pSmall || !pLarge)
            continue; // filtered out
        if (!pSmall->sError.empty() || !pLarge->sError.empty()) {
            std::printf("%-30s FAILED\n", input.sName.c_str());
            bAllRan = false;
            continue;
        }
        const double dSmallPerMB = pSmall->dCpuSeconds / (static_cast<double>(input.iSmallChars) / 1e6);
        const double dLargePerMB = pLarge->dCpuSeconds / (static_cast<double>(input.iLargeChars) / 1e6);
        const double dRatio = dLargePerMB / dSmallPerMB;
        const bool bMet = linearityGoal.IsMet(dRatio);
        if (!bMet)
            ++iMissed;
        std::printf(sLinearityRow, input.sName.c_str(), TimeText(dSmallPerMB).c_str(), TimeText(dLargePerMB).c_str(),
                    Format("%.2f", dRatio).c_str(), linearityGoal.Text().c_str(), bMet ? "ok" : "MISSED");
    }
    BenchSupport::PrintMissedGoals(iMissed);
    return bAllRan;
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
    if (!BenchSupport::Initialize(argc, argv))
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

    MedianReporter reporter;
    return BenchSupport::RunWithSummary(reporter, [&] {
        return PrintSummary(reporter, operations, inputs, Goal{Goal::Kind::MaxRatio, 2});
    });
}
