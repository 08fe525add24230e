#include "batch/DownloadManager.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>

#include <utility>

namespace orvex {

namespace {

std::string utf8(const QString &text)
{
    return text.toStdString();
}

} // namespace

DownloadManager::DownloadManager(const QString &data_dir)
    : history_(QDir(data_dir).filePath(QStringLiteral("download_history.json"))),
      schedule_(QDir(data_dir).filePath(QStringLiteral("schedule.json"))),
      clock_(&DownloadManager::system_now)
{
    load_history();
    load_schedule();
}

double DownloadManager::system_now()
{
    return double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
}

void DownloadManager::set_read_only(bool read_only)
{
    history_.set_read_only(read_only);
    schedule_.set_read_only(read_only);
}

void DownloadManager::set_clock(Clock clock)
{
    clock_ = clock ? std::move(clock) : Clock(&DownloadManager::system_now);
}

QString DownloadManager::make_id(const QString &url, double time)
{
    const QByteArray text = (url + QLatin1Char('_') + QString::number(time, 'f', 6)).toUtf8();
    return QString::fromLatin1(QCryptographicHash::hash(text, QCryptographicHash::Md5).toHex().left(8));
}

QString DownloadManager::add_scheduled_download(const QString &url, const QString &format_id, const QString &title,
                                                double schedule_time, const ordered_json &options)
{
    const double added = now();
    const QString id = make_id(url, added);
    ordered_json record = ordered_json::object();
    record["id"] = utf8(id);
    record["url"] = utf8(url);
    record["format_id"] = utf8(format_id);
    record["title"] = utf8(title);
    record["options"] = options.is_object() ? options : ordered_json::object();
    record["schedule_time"] = schedule_time;
    record["added_time"] = added;
    record["status"] = "scheduled";
    schedule_.add(std::move(record));
    return id;
}

void DownloadManager::flush()
{
    history_.flush();
    schedule_.flush();
}

} // namespace orvex
