#pragma once

#include "app/ProcessRunner.h"

#include <QString>
#include <QStringList>

#include <functional>

class QObject;

namespace orvex {

// "yt-dlp -g": the media addresses behind a page, for players that are handed
// an address rather than fed the bytes. Runs without blocking, with a
// time-out of 30 s.
class StreamAddressLookup
{
public:
    static constexpr int timeout_ms = 30000;

    // Starts the run; `done` gets its result on `context`'s thread, always
    // after this call has returned. An address that yt-dlp would take for an
    // option is refused without a run (failed_to_start, `error` the
    // catalogue's text). Answers the runner (nothing when refused), which
    // deletes itself once done; give it an owner to list it in ChildProcesses.
    static ProcessRunner *start(const QString &ytdlp_path, const QString &url, const QString &format, QObject *context,
                                std::function<void(const ProcessRunner::Result &)> done);

    // The media addresses of the output, one a line; empty when any line is
    // not an absolute network address (the whole output is then unusable:
    // nothing else may reach a player or the system's opener).
    static QStringList addresses(const QString &output);
};

} // namespace orvex
