#include "QuestionDialogLayout.h"

#include <algorithm>

QuestionDialogGeometry layoutQuestionDialog(const QuestionDialogMeasure& m)
{
    QuestionDialogGeometry g;

    g.lInstructionsTop = 2 * m.lLogoTop + m.lLogoHeight;
    g.lGridTop = g.lInstructionsTop + m.lInstructionsHeight + 90;

    // The label column grows only for a label wider than the column already is, padding included,
    // so a label slightly wider than an earlier one may share its column width.
    int lLabelColumn = 0;
    for (const int lLabelWidth : m.labelWidths) {
        if (lLabelWidth > lLabelColumn)
            lLabelColumn = lLabelWidth + 180;
    }
    g.lLabelColumnWidth = lLabelColumn;
    g.lAnswerColumnWidth = m.lAnswerColumnWidth;
    g.lRowHeight = m.lMinRowHeight;

    g.lGridWidth = g.lLabelColumnWidth + g.lAnswerColumnWidth;
    g.lGridHeight = static_cast<int>(m.labelWidths.size()) * m.lMinRowHeight;

    int w = g.lGridWidth + 2 * m.lGridLeft + 120;
    if (m.lCaptionWidth > w)
        w = m.lCaptionWidth;
    if (m.lLogoWidth + 2 * m.lLogoLeft + 120 > w)
        w = m.lLogoWidth + 2 * m.lLogoLeft + 120;
    if (m.lInstructionsWidth + 2 * m.lInstructionsLeft + 120 > w)
        w = m.lInstructionsWidth + 2 * m.lInstructionsLeft + 120;
    g.lWindowWidth = w + 120;

    g.lCheckBoxTop = g.lGridTop + g.lGridHeight + 120;

    g.lCancelLeft = g.lWindowWidth - m.lCancelWidth - 150 - 120;
    g.lOkLeft = g.lCancelLeft - m.lOkWidth - 150;
    g.lSaveLeft = m.lSaveLeft;

    g.lCancelTop = g.lGridTop + g.lGridHeight + 150 + m.lCheckBoxHeight + 120;
    g.lOkTop = g.lCancelTop;
    g.lSaveTop = g.lCancelTop;

    g.lWindowHeight = g.lCancelTop + m.lCancelHeight + 150 + 270 + 120 + m.lStatusBarHeight;

    g.lClientWidth = g.lWindowWidth - kQuestionFrameWidth;
    g.lClientHeight = g.lWindowHeight - kQuestionFrameHeight;
    g.lStatusBarTop = g.lClientHeight - m.lStatusBarHeight;

    g.lWindowLeft = std::max(0, (m.lScreenWidth - g.lWindowWidth) / 2);
    g.lWindowTop = std::max(0, (m.lScreenHeight - g.lWindowHeight) / 2);

    // Each edit box lies over its answer cell, 120 wider, centred in the row's height.
    const int lCellLeft = g.lLabelColumnWidth;
    const int lCellHeight = m.lMinRowHeight;
    for (int i = 0; i < m.labelWidths.size(); ++i) {
        const int lCellTop = i * m.lMinRowHeight;
        g.edits.append(QuestionEditGeometry{m.lGridLeft + lCellLeft,
                                            g.lGridTop + lCellTop + (lCellHeight - m.lEditHeight) / 2,
                                            g.lAnswerColumnWidth + 120, m.lEditHeight});
    }
    return g;
}

QString fitStatusText(QString sText, int lWindowWidth, const std::function<int(const QString&)>& measure)
{
    static const QString sEllipsis = QStringLiteral("...");
    // Every pass makes the text one character shorter, so the loop ends; below four characters
    // there is nothing left to cut.
    while (sText.size() >= 4 && measure(sText) + kStatusTextPadding > lWindowWidth) {
        qsizetype iKeep = sText.size() - 4;
        if (iKeep > 0 && sText.at(iKeep - 1).isHighSurrogate())
            --iKeep;
        sText = sText.left(iKeep) + sEllipsis;
    }
    return sText;
}
