/*
 * Install registers the three box functions as modUtilities' handlers. From then on each message
 * or question opens a modal QMessageBox and blocks until the user closes it.
 */
#include "DesktopMessages.h"

#include "modUtilities.h"

#include <QMessageBox>

namespace DesktopMessages {

void Install()
{
    modUtilities::SetInfoMessageHandler(ShowInfoBox);
    modUtilities::SetConfirmationHandler(ConfirmBox);
    modUtilities::SetRecycleConfirmationHandler(ConfirmRecycle);
}

void ShowInfoBox(const QString& sMessage)
{
    QMessageBox box(QMessageBox::Information, sTitle, sMessage, QMessageBox::Ok);
    box.setObjectName(QStringLiteral("msgInfo"));
    // Plain text, so markup in a message is shown literally.
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

namespace {

bool askYesNo(const QString& sQuestion, const QString& sName)
{
    QMessageBox box(QMessageBox::Question, sTitle, sQuestion, QMessageBox::Yes | QMessageBox::No);
    box.setObjectName(sName);
    box.setTextFormat(Qt::PlainText);
    // With No as both default and escape button, Enter, Escape or closing the box give No; only a
    // click on Yes returns true.
    box.setDefaultButton(QMessageBox::No);
    box.setEscapeButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

} // namespace

bool ConfirmBox(const QString& sQuestion)
{
    return askYesNo(sQuestion, QStringLiteral("msgConfirm"));
}

bool ConfirmRecycle(const QString& sPath)
{
    // The question's wording comes from modUtilities, so only the buttons and title are set here.
    return askYesNo(modUtilities::RecycleQuestion(sPath), QStringLiteral("msgConfirmRecycle"));
}

} // namespace DesktopMessages
