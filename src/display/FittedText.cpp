#include "FittedText.h"

QString ShortenToFit(QString sText, int lMaxWidth, const std::function<int(const QString&)>& measure)
{
    static const QString sEllipsis = QStringLiteral("...");
    // Every pass makes the text one character shorter, so the loop ends; below four characters
    // there is nothing left to cut.
    while (sText.size() >= 4 && measure(sText) > lMaxWidth) {
        qsizetype iKeep = sText.size() - 4;
        if (iKeep > 0 && sText.at(iKeep - 1).isHighSurrogate())
            --iKeep;
        sText = sText.left(iKeep) + sEllipsis;
    }
    return sText;
}
