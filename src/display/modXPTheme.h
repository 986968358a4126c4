#pragma once

// The visual-theme step every window runs when it is created. The program's buttons are designed
// flat, with their own background colour; when the desktop draws widgets with a theme, the step
// turns them into standard push buttons so that the theme draws them.

#include <QColor>

class QWidget;

namespace modXPTheme {

// The background of the program's own flat buttons.
inline const QColor kButtonColour{239, 239, 239};

// A theme is active unless the widget style is the classic "windows" style.
bool IsVisualThemeActive();
// Applies the step to every push button of the window.
void ApplyVisualTheme(QWidget* pWindow);

} // namespace modXPTheme
