#include "TestSupport.h"

#include <QtTest>

class tst_modFormatText : public QObject
{
    Q_OBJECT
};

KESTRO_TEST_MAIN(tst_modFormatText)
#include "tst_modFormatText.moc"
