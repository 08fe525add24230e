#pragma once

#include "app/JsonFile.h"

#include <QString>
#include <QStringList>

namespace orvex {

// The history and schedule files that the first run creates in the data folder.
class ConfigFiles
{
public:
    static const QStringList &history_file_names();

    // The first-run value and bytes of one of history_file_names().
    static ordered_json initial_value(const QString &file_name);
    static QByteArray initial_content(const QString &file_name);

    // Creates each missing file with its first-run content; existing files are
    // never read or changed. Returns false with the failing file and reason in
    // `error` when one cannot be created.
    static bool create_missing(const QString &data_dir, QString *error = nullptr);
};

} // namespace orvex
