#pragma once

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTest>

namespace orvex::test {

// Runs an outside program (yt-dlp, ffmpeg, ffplay, ffprobe, a test script) to
// its end from a test, with a time-out, and keeps what it wrote. Standard
// input is the null device, so nothing waits for a keyboard.
class ToolRun
{
public:
    static constexpr int default_timeout_ms = 120 * 1000;

    struct Result {
        bool started = false;
        bool finished = false;   // ended within the time-out
        int exit_code = -1;      // -1: not started, crashed, or stopped after the time-out
        QByteArray out;          // with merged channels: everything the program wrote
        QByteArray err;          // empty with merged channels; the start error when not started
        // The exit code and the ends of both outputs, for a failure message.
        QString describe() const;
    };

    struct Options {
        QString working_dir;   // empty: this process's
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        bool merged_channels = false;
        int timeout_ms = default_timeout_ms;
    };

    static Result run(const QString &program, const QStringList &arguments, int timeout_ms = default_timeout_ms);
    static Result run(const QString &program, const QStringList &arguments, const Options &options);
    // Waits for a process the test started itself (e.g. one end of a pipe) to
    // start and end; kills it after the time-out.
    static Result wait_for(QProcess &process, int timeout_ms = default_timeout_ms);

    // The full path of an outside program on the PATH; empty when missing.
    // In a test function use ORVEX_FIND_TOOL or ORVEX_REQUIRE_TOOL, which fail clearly.
    static QString find(const QString &name);

    // SDL without a screen or a sound card, so ffplay runs in a test.
    static QProcessEnvironment headless_player_environment();
};

} // namespace orvex::test

// In a test function: target becomes the path of the program name (a string
// literal) on the PATH, or the test fails with "<name> is not on the PATH".
#define ORVEX_FIND_TOOL(target, name)                                                                                  \
    do {                                                                                                               \
        (target) = ::orvex::test::ToolRun::find(QStringLiteral(name));                                                 \
        QVERIFY2(!(target).isEmpty(), name " is not on the PATH");                                                     \
    } while (false)

// In a test function: fails the test with "<name> is not on the PATH" when the program is missing.
#define ORVEX_REQUIRE_TOOL(name)                                                                                       \
    QVERIFY2(!::orvex::test::ToolRun::find(QStringLiteral(name)).isEmpty(), name " is not on the PATH")
