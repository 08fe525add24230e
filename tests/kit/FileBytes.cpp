/*
 * Reads and writes whole files for tests; a failed read looks like an empty file, while a failed
 * write is reported to the running test.
 */
#include "FileBytes.h"

#include <QFile>
#include <QTest>

namespace orvex::test {

QByteArray FileBytes::read_all(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void FileBytes::write(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    // On failure this returns from write() alone; the calling test function carries on.
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(path + QStringLiteral(": ") + file.errorString()));
    QCOMPARE(file.write(bytes), qint64(bytes.size()));
}

} // namespace orvex::test
