#include "batch/NewFileCount.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>

namespace orvex {

namespace {

const QStringList media_endings = {QStringLiteral(".mp4"), QStringLiteral(".mp3"), QStringLiteral(".webm"),
                                   QStringLiteral(".mkv"), QStringLiteral(".avi"), QStringLiteral(".mov"),
                                   QStringLiteral(".flv"), QStringLiteral(".wav"), QStringLiteral(".m4a")};

} // namespace

QSet<QString> NewFileCount::names(const QString &folder)
{
    QSet<QString> found;
    const QDir dir(folder);
    if (folder.isEmpty() || !dir.exists())
        return found;
    const QStringList entries = dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString &entry : entries)
        found.insert(entry);
    return found;
}

bool NewFileCount::finished_name(const QString &name)
{
    // yt-dlp's partial files and the fragments of a segmented stream.
    static const QRegularExpression unfinished(
        QStringLiteral(R"((\.part|\.ytdl|\.part-Frag\d+|-Frag\d+|\.part-Frag\d+\.part|\.temp\.[^.]+)$)"),
        QRegularExpression::CaseInsensitiveOption);
    // A format's own stream ("Title.f137.mp4"), kept only until the merge.
    static const QRegularExpression separate_stream(QStringLiteral(R"(\.f\d[\w-]*\.[^.]+$)"));
    return !unfinished.match(name).hasMatch() && !separate_stream.match(name).hasMatch();
}

QStringList NewFileCount::newly_finished(const QString &folder, const QSet<QString> &initial,
                                         const QSet<QString> &counted)
{
    QStringList accepted;
    const QDir dir(folder);
    for (const QString &name : names(folder)) {
        if (initial.contains(name) || counted.contains(name) || !finished_name(name))
            continue;
        const QFileInfo info(dir.filePath(name));
        if (!info.isFile())
            continue;
        const QString lower = name.toLower();
        const bool media = std::any_of(media_endings.cbegin(), media_endings.cend(),
                                       [&lower](const QString &ending) { return lower.endsWith(ending); });
        if (media || info.size() > unknown_kind_minimum)
            accepted.append(name);
    }
    std::sort(accepted.begin(), accepted.end());
    return accepted;
}

} // namespace orvex
