#pragma once

// The question dialog's layout rules, in twips. The window measures its logo and its texts, fills a
// QuestionDialogMeasure and places its widgets where layoutQuestionDialog puts them. Window width
// and height are the outer size, frame included, the way the rules count them; the client size is
// what is left inside the frame allowance (120 for the borders, 270 more for the caption).

#include <QList>
#include <QString>

#include <functional>

struct QuestionDialogMeasure
{
    // The logo as loaded; 0 x 0 when there is none.
    int lLogoLeft = 120;
    int lLogoTop = 120;
    int lLogoWidth = 0;
    int lLogoHeight = 0;

    int lInstructionsLeft = 120;
    int lInstructionsWidth = 3015;
    int lInstructionsHeight = 255;

    int lGridLeft = 120;
    int lMinRowHeight = 390;
    // The text width of each row's label (question + ":"), in row order: one row per question.
    QList<int> labelWidths;
    int lAnswerColumnWidth = 3200;

    int lCaptionWidth = 0; // text width of the window caption

    int lCheckBoxHeight = 255;
    int lSaveLeft = 120;
    int lOkWidth = 855;
    int lOkHeight = 375;
    int lCancelWidth = 855;
    int lCancelHeight = 375;
    int lStatusBarHeight = 300;
    int lEditHeight = 195;

    // The screen the dialog is centred on.
    int lScreenWidth = 0;
    int lScreenHeight = 0;
};

struct QuestionEditGeometry
{
    int lLeft = 0;
    int lTop = 0;
    int lWidth = 0;
    int lHeight = 0;

    bool operator==(const QuestionEditGeometry&) const = default;
};

struct QuestionDialogGeometry
{
    int lInstructionsTop = 0;
    int lGridTop = 0;
    int lGridWidth = 0;
    int lGridHeight = 0;
    int lLabelColumnWidth = 0;
    int lAnswerColumnWidth = 0;
    int lRowHeight = 0;

    int lWindowWidth = 0; // outer size, frame included
    int lWindowHeight = 0;
    int lClientWidth = 0; // inside the frame
    int lClientHeight = 0;
    int lWindowLeft = 0; // centred on the screen, never above or left of it
    int lWindowTop = 0;

    int lCheckBoxTop = 0;
    int lSaveLeft = 0;
    int lSaveTop = 0;
    int lOkLeft = 0;
    int lOkTop = 0;
    int lCancelLeft = 0;
    int lCancelTop = 0;
    int lStatusBarTop = 0; // docked at the bottom of the client area

    // Edit box k (counted from 1) is edits[k - 1], over the answer cell of row k - 1.
    QList<QuestionEditGeometry> edits;

    bool operator==(const QuestionDialogGeometry&) const = default;
};

inline constexpr int kQuestionFrameWidth = 120;  // both borders
inline constexpr int kQuestionFrameHeight = 390; // caption 270 + borders 120
inline constexpr int kStatusTextPadding = 120;   // room the status panel keeps around its text

QuestionDialogGeometry layoutQuestionDialog(const QuestionDialogMeasure& measure);

// The status bar's text for a window lWindowWidth wide: while the text is too wide (its width, as
// measure gives it, + 120 more than the window width) its last four characters are replaced by
// "...", one character shorter each time. A text of fewer than four characters is not cut further.
// A surrogate pair is never split.
QString fitStatusText(QString sText, int lWindowWidth, const std::function<int(const QString&)>& measure);
