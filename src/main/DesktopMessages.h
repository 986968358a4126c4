#pragma once

// The message boxes of the desktop program: the information message every layer shows through
// modUtilities::ShowInfoMessage, the yes-or-no question of modUtilities::Confirm, and the question
// that confirms moving a file to the trash. All are modal and titled with the product name; the
// texts are shown as plain text.

#include <QString>

namespace DesktopMessages {

// The title of the boxes.
inline const QString sTitle = QStringLiteral("Kestro");

// Installs the boxes as the handlers of modUtilities.
void Install();

// An information box with an OK button; waits until the user closes it.
void ShowInfoBox(const QString& sMessage);
// Asks the question, "No" being the default; true on "Yes".
bool ConfirmBox(const QString& sQuestion);
// Asks whether the file may go to the trash, "No" being the default; true on "Yes".
bool ConfirmRecycle(const QString& sPath);

} // namespace DesktopMessages
