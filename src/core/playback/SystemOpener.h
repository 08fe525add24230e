#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class QObject;

namespace orvex {

// The system's own way of opening things: the shell's open action on
// Windows, "open" on macOS, "xdg-open" elsewhere.
class SystemOpener
{
public:
    // Hands a media address to the system's player, which lives on after this
    // program; not waited for. False with `error` when it cannot be handed on.
    static bool open_address(const QString &address, QString *error);
    // Opens a local file or folder. The opener is waited for without blocking
    // (its own verdict counts: it starts, then may still fail); `done` gets an
    // empty text on success, else the reason, on `context`'s thread.
    static void open_path(const QString &path, QObject *context, std::function<void(const QString &error)> done);
    // Starts a program that is the user's own window from then on: not
    // watched, outlives this program.
    static bool start_detached(const QString &program, const QStringList &arguments, QString *error);
};

} // namespace orvex
