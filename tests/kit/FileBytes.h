#pragma once

#include <QByteArray>
#include <QString>

namespace orvex::test {

// A file's bytes read and written whole, for tests that compare file contents.
class FileBytes
{
public:
    // The whole file; empty when it cannot be read.
    static QByteArray read_all(const QString &path);
    // Writes the file whole; fails the running test when it cannot be opened.
    static void write(const QString &path, const QByteArray &bytes);
};

} // namespace orvex::test
