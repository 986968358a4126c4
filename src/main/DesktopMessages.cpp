#include "DesktopMessages.h"

#include "modUtilities.h"

#include <QMessageBox>

namespace DesktopMessages {

void Install()
{
    modUtilities::SetInfoMessageHandler(ShowInfoBox);
    modUtilities::SetRecycleConfirmationHandler(ConfirmRecycle);
}

void ShowInfoBox(const QString& sMessage)
{
    QMessageBox box(QMessageBox::Information, sTitle, sMessage, QMessageBox::Ok);
    box.setObjectName(QStringLiteral("msgInfo"));
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

bool ConfirmRecycle(const QString& sPath)
{
    QMessageBox box(QMessageBox::Question, sTitle, modUtilities::RecycleQuestion(sPath),
                    QMessageBox::Yes | QMessageBox::No);
    box.setObjectName(QStringLiteral("msgConfirmRecycle"));
    box.setTextFormat(Qt::PlainText);
    box.setDefaultButton(QMessageBox::No);
    box.setEscapeButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

} // namespace DesktopMessages
