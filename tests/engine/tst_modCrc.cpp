/*
 * Checks modCrc::GetFileCRC32 by writing each row's bytes to a file in a temporary directory and
 * comparing the returned text. The rows show that the result is uppercase hex without leading
 * zeros, and that an empty file gives an empty text, as a missing file does.
 */
#include "modCrc.h"

#include "TestSupport.h"

#include <QTemporaryDir>
#include <QtTest>

class tst_modCrc : public QObject
{
    Q_OBJECT

private slots:
    void fileCRC32_data();
    void fileCRC32();
    void missingFileGivesEmptyText();
};

void tst_modCrc::fileCRC32_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("expected");
    QTest::newRow("check value") << QByteArray("123456789") << "CBF43926";
    // Six digits rather than eight, so the result is not zero-padded.
    QTest::newRow("no leading zeros") << QByteArray("x31") << "1685F0";
    QTest::newRow("empty file") << QByteArray() << "";
    QTest::newRow("binary") << QByteArray("\x89PNG\r\n\x1a\n\x00\x00", 10) << "F26EA9B1";
}

void tst_modCrc::fileCRC32()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, expected);
    QTemporaryDir dir;
    const QString sPath = dir.filePath(QStringLiteral("logo.gif"));
    TestSupport::WriteBytes(sPath, bytes);
    QCOMPARE(modCrc::GetFileCRC32(sPath), expected);
}

void tst_modCrc::missingFileGivesEmptyText()
{
    QTemporaryDir dir;
    QCOMPARE(modCrc::GetFileCRC32(dir.filePath(QStringLiteral("missing.gif"))), QString());
    // A path that names the directory itself, not a file, also yields an empty text.
    QCOMPARE(modCrc::GetFileCRC32(dir.path()), QString());
}

KESTRO_TEST_MAIN(tst_modCrc)
#include "tst_modCrc.moc"
