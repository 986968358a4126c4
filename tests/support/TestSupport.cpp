#include "TestSupport.h"

#include <QFile>
#include <QTest>

namespace TestSupport {

QString FixturePath(const QString& sName)
{
    return QStringLiteral(KESTRO_FIXTURES_DIR "/") + sName;
}

QByteArray ReadFixture(const QString& sName)
{
    return ReadBytes(FixturePath(sName));
}

QByteArray ReadBytes(const QString& sPath)
{
    QFile file(sPath);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot read %s", qPrintable(sPath));
    return file.readAll();
}

void WriteBytes(const QString& sPath, const QByteArray& bytes)
{
    QFile file(sPath);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(sPath));
}

} // namespace TestSupport
