#include "tools/FfmpegEnvironment.h"

#include <QDir>

namespace orvex {

QString FfmpegEnvironment::path_with_folder(const QString &path_value, const QString &folder, Os os)
{
    // A plain substring test: a folder already named anywhere in PATH is not added again.
    if (folder.isEmpty() || path_value.contains(folder))
        return path_value;
    const QChar separator = os == Os::Windows ? QLatin1Char(';') : QLatin1Char(':');
    return path_value.isEmpty() ? folder : folder + separator + path_value;
}

void FfmpegEnvironment::publish(const QString &folder)
{
    const QString native = QDir::toNativeSeparators(folder);
    const QString path = qEnvironmentVariable("PATH");
    const QString updated = path_with_folder(path, native);
    if (updated != path)
        qputenv("PATH", updated.toLocal8Bit());
    qputenv("FFMPEG_LOCATION", native.toLocal8Bit());
}

} // namespace orvex
