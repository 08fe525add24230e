#pragma once

#include "app/Platform.h"

#include <QString>

namespace orvex {

// Which outside player plays a search result's stream. Looks in the program
// folder and the usual install places of Windows (ffplay, then mpv, then VLC;
// the first that exists decides), then along PATH for ffplay, mpv and vlc.
// Writes what it found to the console.
class PlayerFinder
{
public:
    struct Found
    {
        QString path;
        QString kind;   // "ffplay", "mpv" or "vlc"; empty when nothing was found
        bool found() const { return !kind.isEmpty(); }
    };

    static Found find_player(const QString &program_folder, Os os = Platform::current());
    // mpv or VLC alone; empty when not found.
    static QString find_mpv(const QString &program_folder, Os os = Platform::current());
    static QString find_vlc(const QString &program_folder, Os os = Platform::current());
};

} // namespace orvex
