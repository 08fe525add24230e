#pragma once

#include "app/ProcessRunner.h"

#include <QObject>
#include <QString>

#include <functional>

namespace orvex {

// The thumbnail of a page saved by yt-dlp into a folder: "max" converts it to
// PNG (and tries once more without converting when that fails), "jpg" to
// JPG, "normal" keeps it as the site sends it. Asynchronous; the answer
// reaches its callback on the caller's thread exactly once, unless `context`
// is gone by then.
class ThumbnailManager
{
public:
    static constexpr int timeout_ms = 60000;

    struct Download
    {
        bool success = false;
        // Begins with "✅ " or "❌ ".
        QString message;
        // The picture yt-dlp said it wrote, after any conversion; empty when it named none.
        QString file;
    };

    // The picture file that a download's output names, after any conversion.
    static QString written_file(const QString &output);
    // Why a run that ended well saved no picture, read from its output; empty
    // when the picture it named is there. A relative name is taken from the
    // folder the child ran in.
    static QString missing_picture_reason(const QString &output,
                                          const QString &run_folder = ProcessRunner::default_working_directory());

    static void download_thumbnail(const QString &url, const QString &ytdlp_path, const QString &output_dir,
                                   const QString &quality, QObject *context,
                                   std::function<void(const Download &)> done);
};

} // namespace orvex
