#pragma once

#include "app/JsonFile.h"

#include <QString>
#include <QStringList>

namespace orvex {

// The files in the data folder that hold the program's own state: the
// settings file and the history and schedule files that the first run creates.
class ConfigFiles
{
public:
    static const QStringList &history_file_names();
    // config.json followed by history_file_names().
    static const QStringList &state_file_names();

    // The first-run value and bytes of one of history_file_names().
    static ordered_json initial_value(const QString &file_name);
    static QByteArray initial_content(const QString &file_name);

    // Creates each missing file with its first-run content; existing files are
    // never read or changed. Returns false with the failing file and reason in
    // `error` when one cannot be created.
    static bool create_missing(const QString &data_dir, QString *error = nullptr);

    // Copies each of state_file_names() that `from_dir` holds and `to_dir`
    // lacks, whole; a file `to_dir` already holds is never replaced. Returns
    // the names copied; `problems` receives one line per file that could not be.
    static QStringList carry_over(const QString &from_dir, const QString &to_dir, QStringList *problems = nullptr);
};

} // namespace orvex
