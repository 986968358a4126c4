// How a sanitizer ends a program in the sanitize build: with an exit code of its own, never one of
// the program's, so that a finding in kestro-check cannot pass for "a run alerted".

#include "TestSupport.h"

#include <QtTest>

class tst_SanitizerExit : public QObject
{
    Q_OBJECT

private slots:
    void findingsEndWithTheirOwnCode_data();
    void findingsEndWithTheirOwnCode();
};

void tst_SanitizerExit::findingsEndWithTheirOwnCode_data()
{
    QTest::addColumn<QString>("finding");
    QTest::newRow("undefined behaviour") << QStringLiteral("overflow");
    QTest::newRow("address") << QStringLiteral("heap");
    QTest::newRow("leak") << QStringLiteral("leak");
}

void tst_SanitizerExit::findingsEndWithTheirOwnCode()
{
    QFETCH(QString, finding);
    if (!KESTRO_SANITIZE)
        QSKIP("this build has no sanitizers");
    if (!qgetenv("ASAN_OPTIONS").contains("exitcode="))
        QSKIP("the sanitizers' options come with the sanitize test preset");
    const TestSupport::ProcessResult result =
        TestSupport::RunWhileServing(QStringLiteral(KESTRO_SANITIZER_PROBE), {finding});
    QVERIFY2(result.iExitCode == TestSupport::ProcessResult::iSanitizerExitCode, result.Describe().constData());
    QVERIFY2(result.IsSanitizerDeath(), result.Describe().constData());
    QVERIFY(result.Describe().startsWith("a sanitizer ended the program"));
}

KESTRO_TEST_MAIN(tst_SanitizerExit)
#include "tst_SanitizerExit.moc"
