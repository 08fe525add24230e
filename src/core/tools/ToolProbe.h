#pragma once

#include "tools/ToolCheck.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

namespace orvex {

// Asks a tool for its version without blocking: the program runs to its end
// (or its time-out) and `done` gets the outcome on the context's thread.
class ToolProbe
{
public:
    static constexpr int default_timeout_ms = 20000;

    static void check(const QString &program, const QStringList &arguments, int timeout_ms, QObject *context,
                      std::function<void(const ToolCheck &)> done);
    static void check_ffmpeg(const QString &ffmpeg_path, QObject *context, std::function<void(const ToolCheck &)> done,
                             int timeout_ms = default_timeout_ms);
    static void check_ytdlp(const QString &ytdlp_path, QObject *context, std::function<void(const ToolCheck &)> done,
                            int timeout_ms = default_timeout_ms);
};

} // namespace orvex
