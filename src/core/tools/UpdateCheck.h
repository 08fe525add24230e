#pragma once

#include "app/ProcessRunner.h"
#include "tools/ReleaseChecker.h"

#include <QObject>
#include <QString>

class QNetworkAccessManager;

namespace orvex {

// The two yt-dlp update checks: the silent one at start-up and the one the
// Tools tab's button runs. Each call starts an independent check and returns
// at once; `yt-dlp --version` and the release API are asked without blocking
// and the outcome arrives by the signals below. Checks may overlap.
//
// The decisions are the pure step functions; the object only sequences them.
class UpdateCheck : public QObject
{
    Q_OBJECT

public:
    enum class Mode { Startup, Manual };
    enum class Verdict { None, OfferUpdate, UpToDate };

    struct Timeouts
    {
        int startup_version_ms = 15000;
        int startup_release_ms = 10000;
        int manual_version_ms = 30000;
        int manual_release_ms = 5000;
        // The start-up notice follows the check's result after this delay.
        int notice_delay_ms = 1000;
    };

    // What a check does after one of its steps.
    struct Step
    {
        bool go_on = false; // run the next step
        QString console;    // a diagnostic line to write (start-up check)
        QString status;     // a status text to show (manual check)
        Verdict verdict = Verdict::None;
        QString installed;  // set with a verdict
        QString latest;     // set with OfferUpdate
    };

    explicit UpdateCheck(QObject *parent = nullptr);

    void set_timeouts(const Timeouts &timeouts) { timeouts_ = timeouts; }
    const Timeouts &timeouts() const { return timeouts_; }

    // The start-up check. The user hears only of an update to offer, by
    // `update_notice` after the notice delay; every problem ends in a console line.
    void check_for_updates(const QString &ytdlp_path);
    // The manual check. Emits `status` with the "checking" text before it
    // returns; everything after that arrives later.
    void manual_check_updates(const QString &ytdlp_path);

    // Step 1: the yt-dlp path.
    static Step after_path(Mode mode, const QString &ytdlp_path);
    // Step 2: the run of `yt-dlp --version`.
    static Step after_version(Mode mode, const ProcessRunner::Result &result);
    // Step 3: the release API's answer, against the installed version.
    static Step after_release(Mode mode, const QString &installed, const ReleaseChecker::Outcome &outcome);

    // The installed version: the trimmed standard output of `yt-dlp --version`.
    static QString installed_version(const ProcessRunner::Result &result);
    // The first `count` characters of an error's text (whole characters, never half a pair).
    static QString first_characters(const QString &text, int count);

    // Texts of the boxes the interface shows for the verdicts.
    // The start-up notice (titled `update_available`).
    static QString notice_question(const QString &installed, const QString &latest);
    // The manual check's question (titled `update_available`).
    static QString manual_question(const QString &installed, const QString &latest);
    // The manual check's "no updates" information (titled `no_updates`).
    static QString up_to_date_message(const QString &installed);

Q_SIGNALS:
    // Start-up check: a different release exists; the interface asks whether to update.
    void update_notice(const QString &installed, const QString &latest);
    // Start-up check: ended (after the notice, if any); `console_line` is the
    // diagnostic line written, empty when there was none.
    void startup_check_finished(const QString &console_line);

    // Manual check: a text for the Download tab's status line.
    void status(const QString &text);
    // Manual check: a different release exists; the interface asks whether to update.
    void offer_update(const QString &installed, const QString &latest);
    // Manual check: the installed version is the latest one.
    void up_to_date(const QString &installed);
    // Manual check: ended, whatever its outcome.
    void manual_check_finished();

private:
    void run_version(Mode mode, const QString &ytdlp_path);
    void run_release(Mode mode, const QString &installed);
    // Acts on a step; true when the check goes on.
    bool apply(Mode mode, const Step &step);
    void finish(Mode mode, const QString &console_line);

    QNetworkAccessManager *network_;
    Timeouts timeouts_;
};

} // namespace orvex
