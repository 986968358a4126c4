#include "Platform.h"

#include "TestSupport.h"

#include <QStandardPaths>
#include <QtTest>

class tst_Platform : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { Platform::SetStartWithSystem(QString(), false); }
    void startWithSystem();
};

void tst_Platform::startWithSystem()
{
    const QString sExecutable = QStringLiteral("/opt/My \"Apps\"/100% $HOME/kestro");
    QVERIFY(!Platform::IsStartWithSystem(sExecutable));
    QVERIFY(Platform::SetStartWithSystem(sExecutable, true));
    QVERIFY(Platform::IsStartWithSystem(sExecutable));

    const QString sEntry = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                           QStringLiteral("/autostart/kestro.desktop");
    const QByteArray entry = TestSupport::ReadBytes(sEntry);
    QVERIFY(entry.startsWith("[Desktop Entry]\n"));
    QVERIFY2(entry.contains("\nExec=\"/opt/My \\\"Apps\\\"/100%% \\$HOME/kestro\"\n"), entry.constData());

    // Any entry counts, whatever it holds.
    TestSupport::WriteBytes(sEntry, "something else");
    QVERIFY(Platform::IsStartWithSystem(sExecutable));

    QVERIFY(Platform::SetStartWithSystem(sExecutable, false));
    QVERIFY(!Platform::IsStartWithSystem(sExecutable));
    QVERIFY(Platform::SetStartWithSystem(sExecutable, false));
}

KESTRO_TEST_MAIN(tst_Platform)
#include "tst_Platform.moc"
