#pragma once

#include <QFile>
#include <QString>

namespace orvex {

// The operating systems the program distinguishes. Anything that is neither
// Windows, macOS nor Linux is `Other` and takes the branch each caller names.
enum class Os { Windows, Mac, Linux, Other };

class Platform
{
public:
    // The system this binary was built for.
    static constexpr Os current()
    {
#if defined(Q_OS_WIN)
        return Os::Windows;
#elif defined(Q_OS_MACOS)
        return Os::Mac;
#elif defined(Q_OS_LINUX)
        return Os::Linux;
#else
        return Os::Other;
#endif
    }

    // The system's name as the platform reports it: "Windows", "Darwin", "Linux" or another.
    static QString system_name(Os os = current());

    // ".exe" on Windows, empty elsewhere.
    static QString executable_extension(Os os = current());

    // rwxr-xr-x: what the program gives the programs it places or finds.
    static QFile::Permissions executable_permissions();
    // Gives `path` those bits; false when that fails (callers decide whether it matters).
    static bool make_executable(const QString &path);
};

inline constexpr bool IS_WINDOWS = Platform::current() == Os::Windows;
inline constexpr bool IS_MAC = Platform::current() == Os::Mac;
inline constexpr bool IS_LINUX = Platform::current() == Os::Linux;

// The name of the running system, fixed when the program loads.
QString SYSTEM();

} // namespace orvex
