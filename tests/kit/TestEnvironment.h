#pragma once

#include <QString>

namespace orvex::test {

// Keeps a test process away from the user's files.
class TestEnvironment
{
public:
    // For initTestCase: points HOME, XDG_CONFIG_HOME, XDG_DATA_HOME,
    // XDG_CACHE_HOME and XDG_RUNTIME_DIR (mode 0700) at folders of a temporary
    // folder kept for the whole process, DBUS_SESSION_BUS_ADDRESS at a bus
    // that is not there, enables QStandardPaths' test mode and
    // removes proxy variables (children talk to 127.0.0.1 directly), points
    // TMPDIR into that folder, aims every orvex::Endpoints host at a closed
    // local port, silences orvex::Console unless ORVEX_TEST_VERBOSE is set. Calling it
    // again does nothing more.
    static void isolate();
    // A fresh empty folder (removed when the process ends) for a test to use
    // as the program folder.
    static QString make_program_dir();
    // The temporary folder of this process (made on first use).
    static QString root();
    // The machine's temporary folder, also after isolate() pointed TMPDIR into root().
    static QString system_temp_path();
};

} // namespace orvex::test
