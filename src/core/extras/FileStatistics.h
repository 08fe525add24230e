#pragma once

#include <QMap>
#include <QString>

#include <atomic>
#include <QtGlobal>

namespace orvex {

// Counts and sizes of the files below a folder, in all and by category key
// (a category without files is absent and reads as 0).
struct FileStatistics
{
    qint64 total_files = 0;
    qint64 total_size = 0;
    QMap<QString, qint64> files_by_type;
    QMap<QString, qint64> size_by_type;

    // Walks the whole tree below the folder; entries whose size cannot be
    // read are left out. Callable from any thread.
    static FileStatistics collect(const QString &folder, const std::atomic_bool *stop = nullptr);
};

} // namespace orvex
