#include "download/FilesInUse.h"

#include "app/ProcessRunner.h"
#include "batch/NewFileCount.h"
#include "download/ProgressParser.h"

#include <QDir>
#include <QFileInfo>
#include <QMutexLocker>

namespace orvex {

namespace {

Qt::CaseSensitivity files_in_use_case()
{
#if defined(Q_OS_WIN) || defined(Q_OS_MACOS)
    return Qt::CaseInsensitive;
#else
    return Qt::CaseSensitive;
#endif
}

QString files_in_use_folder(const QString &folder)
{
    return QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
}

} // namespace

FilesInUse &FilesInUse::instance()
{
    static FilesInUse registry;
    return registry;
}

void FilesInUse::follow(ProcessRunner *runner)
{
    if (!runner)
        return;
    // Only yt-dlp's own line shapes name a file; other programs' lines pass by.
    const QMetaObject::Connection connection =
        QObject::connect(runner, &ProcessRunner::line, runner, [this, runner](const QString &text) {
            if (!text.contains(QLatin1String("[download]")) && !text.contains(QLatin1String("[Merger]")))
                return;
            const ProgressParser::Update update = ProgressParser::parse_line(text);
            if (update.file_role != ProgressParser::FileRole::None && !update.file.isEmpty())
                add(runner, update.file, runner->process()->workingDirectory());
        });
    QMutexLocker lock(&mutex_);
    const QMetaObject::Connection previous = followed_.take(runner);
    if (previous)
        QObject::disconnect(previous);
    followed_.insert(runner, connection);
}

void FilesInUse::release(const void *owner)
{
    QMutexLocker lock(&mutex_);
    const QMetaObject::Connection connection = followed_.take(owner);
    if (connection)
        QObject::disconnect(connection);
    stems_.remove(owner);
}

void FilesInUse::add(const void *owner, const QString &path, const QString &working_folder)
{
    const QString absolute = QDir::isAbsolutePath(path) || working_folder.isEmpty()
                                 ? path
                                 : QDir(working_folder).filePath(path);
    const QString stem = stem_of(QDir::cleanPath(absolute));
    if (stem.isEmpty())
        return;
    QMutexLocker lock(&mutex_);
    stems_[owner].insert(stem);
}

QStringList FilesInUse::stems() const
{
    QMutexLocker lock(&mutex_);
    QSet<QString> all;
    for (const QSet<QString> &owned : stems_)
        all.unite(owned);
    QStringList list(all.cbegin(), all.cend());
    list.sort();
    return list;
}

QSet<QString> FilesInUse::titles_in(const QString &folder) const
{
    const QString wanted = files_in_use_folder(folder);
    QSet<QString> titles;
    for (const QString &stem : stems()) {
        const QFileInfo info(stem);
        if (QString::compare(files_in_use_folder(info.path()), wanted, files_in_use_case()) == 0)
            titles.insert(info.fileName());
    }
    return titles;
}

QString FilesInUse::stem_of(const QString &path)
{
    const QFileInfo info(path);
    const QString name = info.fileName();
    QString title = NewFileCount::stream_title(name);
    if (title.isEmpty()) {
        const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
        title = dot > 0 ? name.left(dot) : name;
    }
    if (title.isEmpty())
        return {};
    return QDir(info.path()).filePath(title);
}

bool FilesInUse::belongs(const QString &path, const QString &stem)
{
    const QFileInfo file(path);
    const QFileInfo download(stem);
    if (QString::compare(files_in_use_folder(file.path()), files_in_use_folder(download.path()), files_in_use_case()) != 0)
        return false;
    const QString name = file.fileName();
    const QString title = download.fileName();
    return name.compare(title, files_in_use_case()) == 0
           || (name.size() > title.size() && name.startsWith(title, files_in_use_case()) && name.at(title.size()) == u'.');
}

} // namespace orvex
