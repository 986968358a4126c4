#pragma once

// Selecting text in the alert window's page boxes as the author does with the mouse.

#include <QPlainTextEdit>
#include <QString>
#include <QTextCursor>
#include <QtTest>

// Selects the first appearance of the text, at or after iFrom, in a page box.
inline void SelectText(QPlainTextEdit* pBox, const QString& sText, qsizetype iFrom = 0)
{
    const qsizetype iStart = pBox->toPlainText().indexOf(sText, iFrom);
    QVERIFY2(iStart >= 0, qPrintable(sText));
    QTextCursor cursor = pBox->textCursor();
    cursor.setPosition(int(iStart));
    cursor.setPosition(int(iStart + sText.size()), QTextCursor::KeepAnchor);
    pBox->setTextCursor(cursor);
}
