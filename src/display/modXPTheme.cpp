/*
 * Decides from the application's style name whether the desktop theme or the program's flat look
 * draws a window's push buttons, and sets each button found under that window accordingly.
 */
#include "modXPTheme.h"

#include <QApplication>
#include <QPushButton>
#include <QStyle>

namespace modXPTheme {

bool IsVisualThemeActive()
{
    const QStyle* pStyle = QApplication::style();
    // A missing style counts as no theme, and the name check ignores case.
    return pStyle && pStyle->name().compare(QLatin1StringView("windows"), Qt::CaseInsensitive) != 0;
}

void ApplyVisualTheme(QWidget* pWindow)
{
    if (!pWindow)
        return;
    const bool bThemed = IsVisualThemeActive();
    for (QPushButton* pButton : pWindow->findChildren<QPushButton*>()) {
        if (bThemed) {
            pButton->setFlat(false);
            pButton->setAutoFillBackground(false);
            // A default palette drops any button colour the flat branch set earlier.
            pButton->setPalette(QPalette());
        } else {
            // The designed look: flat, with the program's own button colour.
            pButton->setFlat(true);
            pButton->setAutoFillBackground(true);
            // Starts from the button's own palette, so only the Button role changes.
            QPalette palette = pButton->palette();
            palette.setColor(QPalette::Button, kButtonColour);
            pButton->setPalette(palette);
        }
    }
}

} // namespace modXPTheme
