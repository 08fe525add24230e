#pragma once

#include <QString>

namespace orvex {

// The outcome of asking a tool for its version ("ffmpeg -version", "yt-dlp --version").
struct ToolCheck
{
    enum class State {
        NotFound, // no path known
        Ok,       // ran and exited with 0
        NonZero,  // ran and exited with another code
        Failed,   // could not be run to its end (cannot start, time-out)
    };

    State state = State::NotFound;
    QString output; // standard output, trimmed
    QString error;  // why it could not run
};

} // namespace orvex
