/*
 * Checks that DataFolder gives a default path ending in /Kestro while no folder is set, that a
 * folder set with a trailing slash reads back without it, and that setting an empty string
 * restores the default.
 */
#include "DataFolder.h"

#include "TestSupport.h"

#include <QTemporaryDir>
#include <QtTest>

class tst_DataFolder : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { DataFolder::SetDataFolder(QString()); }
    void dataFolder();
};

void tst_DataFolder::dataFolder()
{
    QVERIFY(DataFolder::GetDataFolder().endsWith(QStringLiteral("/Kestro")));
    QTemporaryDir dir;
    DataFolder::SetDataFolder(dir.path() + QStringLiteral("/"));
    QCOMPARE(DataFolder::GetDataFolder(), dir.path());
    DataFolder::SetDataFolder(QString());
    QVERIFY(DataFolder::GetDataFolder().endsWith(QStringLiteral("/Kestro")));
}

KESTRO_TEST_MAIN(tst_DataFolder)
#include "tst_DataFolder.moc"
