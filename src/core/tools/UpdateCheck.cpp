#include "tools/UpdateCheck.h"

#include "app/Console.h"
#include "i18n/LanguageManager.h"
#include "tools/VersionCompare.h"
#include "tools/ToolAnswers.h"
#include "tools/YtdlpCommand.h"

#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QTimer>

namespace orvex {

namespace {

const int error_text_characters = 30;

QString startup_error(const QString &error)
{
    return QStringLiteral("⚠️ Error checking updates: ") + error;
}

QString manual_error(const QString &error)
{
    return QStringLiteral("❌ Error: ") + UpdateCheck::first_characters(error, error_text_characters);
}

QString versions_block(const QString &installed, const QString &latest)
{
    return orvex::tr("new_update_available") + QStringLiteral("\n\n") + orvex::tr("current_version")
           + QStringLiteral(": ") + installed + QStringLiteral("\n") + orvex::tr("new_version") + QStringLiteral(": ")
           + latest + QStringLiteral("\n\n");
}

} // namespace

UpdateCheck::UpdateCheck(QObject *parent)
    : QObject(parent),
      network_(new QNetworkAccessManager(this))
{
}

UpdateCheck::Step UpdateCheck::after_path(Mode mode, const QString &ytdlp_path)
{
    Step step;
    if (mode == Mode::Startup) {
        if (ytdlp_path.isEmpty() || !QFileInfo(ytdlp_path).isFile()) {
            step.console = QStringLiteral("⚠️ yt-dlp executable not found. Skipping update check.");
            return step;
        }
    } else if (ytdlp_path.isEmpty()) {
        step.status = orvex::tr("ytdlp_not_installed");
        return step;
    }
    step.go_on = true;
    return step;
}

UpdateCheck::Step UpdateCheck::after_version(Mode mode, const ProcessRunner::Result &result)
{
    Step step;
    if (result.succeeded()) {
        step.go_on = true;
        return step;
    }
    // The program ran and ended with another code (or crashed): it cannot tell its version.
    const bool ran = result.completed() || result.crashed;
    if (ran) {
        if (mode == Mode::Manual)
            step.status = QStringLiteral("❌ Failed to read yt-dlp version");
        return step;
    }
    // It could not start or did not end in time.
    if (mode == Mode::Startup)
        step.console = startup_error(result.error);
    else
        step.status = manual_error(result.error);
    return step;
}

UpdateCheck::Step UpdateCheck::after_release(Mode mode, const QString &installed,
                                             const ReleaseChecker::Outcome &outcome)
{
    using Kind = ReleaseChecker::Outcome::Kind;
    Step step;
    switch (outcome.kind) {
    case Kind::Ok:
        if (VersionCompare::update_offered(installed, outcome.latest)) {
            step.verdict = Verdict::OfferUpdate;
            step.installed = installed;
            step.latest = outcome.latest;
            if (mode == Mode::Manual)
                step.status = orvex::tr("update_available") + QStringLiteral(": ") + outcome.latest;
        } else if (!outcome.latest.isEmpty() && mode == Mode::Manual) {
            step.verdict = Verdict::UpToDate;
            step.installed = installed;
            step.status = QStringLiteral("✅ You have the latest version (") + installed + QStringLiteral(")");
        }
        break;
    case Kind::BadStatus:
        if (mode == Mode::Manual)
            step.status = orvex::tr("failed_connect_update_server");
        break;
    case Kind::NetworkError:
        if (mode == Mode::Manual)
            step.status = orvex::tr("internet_connection_failed");
        else
            step.console = startup_error(outcome.error);
        break;
    case Kind::OtherError:
        if (mode == Mode::Manual)
            step.status = manual_error(outcome.error);
        else
            step.console = startup_error(outcome.error);
        break;
    }
    return step;
}

QString UpdateCheck::installed_version(const ProcessRunner::Result &result)
{
    return QString::fromUtf8(result.output).trimmed();
}

QString UpdateCheck::first_characters(const QString &text, int count)
{
    qsizetype end = 0;
    for (int taken = 0; taken < count && end < text.size(); ++taken) {
        const bool pair = text.at(end).isHighSurrogate() && end + 1 < text.size() && text.at(end + 1).isLowSurrogate();
        end += pair ? 2 : 1;
    }
    return text.left(end);
}

QString UpdateCheck::notice_question(const QString &installed, const QString &latest)
{
    return versions_block(installed, latest) + orvex::tr("update_now_question");
}

QString UpdateCheck::manual_question(const QString &installed, const QString &latest)
{
    return versions_block(installed, latest) + orvex::tr("update_now");
}

QString UpdateCheck::up_to_date_message(const QString &installed)
{
    return orvex::tr("latest_version_installed") + QStringLiteral("\n\n") + orvex::tr("current_version")
           + QStringLiteral(": ") + installed;
}

void UpdateCheck::check_for_updates(const QString &ytdlp_path)
{
    // Decided after the caller returned, like every later step.
    QMetaObject::invokeMethod(
        this,
        [this, ytdlp_path] {
            if (apply(Mode::Startup, after_path(Mode::Startup, ytdlp_path)))
                run_version(Mode::Startup, ytdlp_path);
        },
        Qt::QueuedConnection);
}

void UpdateCheck::manual_check_updates(const QString &ytdlp_path)
{
    Q_EMIT status(orvex::tr("checking_updates"));
    QMetaObject::invokeMethod(
        this,
        [this, ytdlp_path] {
            if (apply(Mode::Manual, after_path(Mode::Manual, ytdlp_path)))
                run_version(Mode::Manual, ytdlp_path);
        },
        Qt::QueuedConnection);
}

void UpdateCheck::run_version(Mode mode, const QString &ytdlp_path)
{
    const int timeout_ms = mode == Mode::Startup ? timeouts_.startup_version_ms : timeouts_.manual_version_ms;
    ToolAnswers::instance().ask(ytdlp_path, YtdlpCommand::version(), timeout_ms, this,
                       [this, mode](const ProcessRunner::Result &result) {
                           if (apply(mode, after_version(mode, result)))
                               run_release(mode, installed_version(result));
                       });
}

void UpdateCheck::run_release(Mode mode, const QString &installed)
{
    auto *checker = new ReleaseChecker(network_, this);
    connect(checker, &ReleaseChecker::finished, this,
            [this, checker, mode, installed](const ReleaseChecker::Outcome &outcome) {
                checker->deleteLater();
                apply(mode, after_release(mode, installed, outcome));
            });
    checker->check(mode == Mode::Startup ? timeouts_.startup_release_ms : timeouts_.manual_release_ms);
}

bool UpdateCheck::apply(Mode mode, const Step &step)
{
    if (!step.console.isEmpty())
        Console::line(step.console);
    if (!step.status.isEmpty())
        Q_EMIT status(step.status);
    if (step.go_on)
        return true;

    if (mode == Mode::Startup) {
        if (step.verdict == Verdict::OfferUpdate) {
            QTimer::singleShot(timeouts_.notice_delay_ms, this, [this, step] {
                Q_EMIT update_notice(step.installed, step.latest);
                finish(Mode::Startup, step.console);
            });
            return false;
        }
    } else if (step.verdict == Verdict::OfferUpdate) {
        Q_EMIT offer_update(step.installed, step.latest);
    } else if (step.verdict == Verdict::UpToDate) {
        Q_EMIT up_to_date(step.installed);
    }
    finish(mode, step.console);
    return false;
}

void UpdateCheck::finish(Mode mode, const QString &console_line)
{
    if (mode == Mode::Startup)
        Q_EMIT startup_check_finished(console_line);
    else
        Q_EMIT manual_check_finished();
}

} // namespace orvex
