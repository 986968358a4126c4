#include "TestSupport.h"

#include <QtTest>

class tst_modHttp : public QObject
{
    Q_OBJECT
};

KESTRO_TEST_MAIN(tst_modHttp)
#include "tst_modHttp.moc"
