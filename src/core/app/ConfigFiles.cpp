#include "app/ConfigFiles.h"

#include "app/JsonFile.h"

#include <QDir>
#include <QFileInfo>

namespace orvex {

const QStringList &ConfigFiles::history_file_names()
{
    static const QStringList names{QStringLiteral("download_history.json"), QStringLiteral("schedule.json"),
                                   QStringLiteral("translation_history.json")};
    return names;
}

const QStringList &ConfigFiles::state_file_names()
{
    static const QStringList names = QStringList{QStringLiteral("config.json")} + history_file_names();
    return names;
}

ordered_json ConfigFiles::initial_value(const QString &file_name)
{
    if (file_name == QLatin1String("download_history.json")) {
        ordered_json history = ordered_json::object();
        history["completed"] = ordered_json::array();
        history["failed"] = ordered_json::array();
        return history;
    }
    return ordered_json::array();
}

QByteArray ConfigFiles::initial_content(const QString &file_name)
{
    return JsonFile::serialize(initial_value(file_name), 2);
}

bool ConfigFiles::create_missing(const QString &data_dir, QString *error)
{
    QDir dir(data_dir);
    if (!dir.exists() && !dir.mkpath(QStringLiteral("."))) {
        if (error)
            *error = QStringLiteral("cannot create folder ") + data_dir;
        return false;
    }
    for (const QString &name : history_file_names()) {
        const QString path = dir.filePath(name);
        const QFileInfo info(path);
        // A folder of that name is no file: creating the file fails and says so.
        if (info.exists() && !info.isDir())
            continue;
        QString reason;
        if (!JsonFile::write(path, initial_value(name), 2, &reason)) {
            if (error)
                *error = path + QStringLiteral(": ") + reason;
            return false;
        }
    }
    return true;
}

QStringList ConfigFiles::carry_over(const QString &from_dir, const QString &to_dir, QStringList *problems)
{
    QStringList copied;
    for (const QString &name : state_file_names()) {
        const QFileInfo source(QDir(from_dir).filePath(name));
        const QFileInfo target(QDir(to_dir).filePath(name));
        if (!source.isFile() || target.exists() || target.isSymLink())
            continue;
        QString reason;
        if (JsonFile::copy(source.filePath(), target.filePath(), &reason))
            copied.append(name);
        else if (problems)
            problems->append(source.filePath() + QStringLiteral(": ") + reason);
    }
    return copied;
}

} // namespace orvex
