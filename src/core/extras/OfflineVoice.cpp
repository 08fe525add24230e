/*
 * Runs espeak-ng as a child process that writes a text as speech into a WAV file. start() cancels
 * the run before it, stores the request and calls run(), which sets up a ProcessRunner, feeds it
 * the text and judges the result at the end; a nonzero exit leads from there into a second run()
 * as "en". runner_ stands for the process under way and is cleared before a result is reported.
 * run_ tells a queued answer whether a later start or cancel has overtaken it.
 */
#include "extras/OfflineVoice.h"

#include "app/ProcessRunner.h"

#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <algorithm>

namespace orvex {

namespace {

// A WAV file with nothing after its header holds no speech.
constexpr qint64 wav_header_size = 44;

QString last_line(const QByteArray &output)
{
    // Splitting an empty output still gives one empty part, so the result is then an empty string.
    const QList<QByteArray> lines = output.trimmed().split('\n');
    return lines.isEmpty() ? QString() : QString::fromUtf8(lines.last().trimmed());
}

} // namespace

OfflineVoice::OfflineVoice(QObject *parent)
    : QObject(parent)
{
}

OfflineVoice::~OfflineVoice()
{
    if (runner_) {
        // Disconnected first, so that no signal from the dying runner reaches an object being
        // destroyed. The file goes last, when no process can write it again.
        runner_->disconnect(this);
        // Its destructor kills espeak-ng at once.
        delete runner_.data();
        QFile::remove(wav_path_);
    }
}

QString OfflineVoice::find_program()
{
    return QStandardPaths::findExecutable(QStringLiteral("espeak-ng"));
}

QStringList OfflineVoice::arguments(const QString &voice, int speed, const QString &wav_path)
{
    // The speed is brought into range here, not refused: 1000 becomes 450 and 0 becomes 80.
    return {QStringLiteral("-v"), voice,
            QStringLiteral("-s"), QString::number(std::clamp(speed, min_speed, max_speed)),
            QStringLiteral("-b"), QStringLiteral("1"), // the text is UTF-8
            QStringLiteral("-w"), wav_path,
            QStringLiteral("--stdin")};
}

bool OfflineVoice::is_running() const
{
    return runner_ != nullptr;
}

void OfflineVoice::start(const QString &text, const QString &voice, int speed, const QString &wav_path,
                         int timeout_ms)
{
    // Has to come before the fields are overwritten, because it removes the file that the old
    // wav_path_ names.
    cancel();
    text_ = text;
    wav_path_ = wav_path;
    speed_ = speed;
    timeout_ms_ = timeout_ms;
    program_ = find_program();
    // On a new object cancel() has made this 1 and it is now 2; a cancel() before the queued
    // answer runs makes it 3, and the answer is dropped.
    const quint64 this_run = ++run_;
    if (program_.isEmpty()) {
        // Never from inside the call, and never for a later run.
        QMetaObject::invokeMethod(
            this,
            [this, this_run, voice] {
                if (this_run == run_)
                    on_finished(voice, false, QStringLiteral("espeak-ng is not installed"));
            },
            Qt::QueuedConnection);
        return;
    }
    run(voice);
}

void OfflineVoice::run(const QString &voice)
{
    auto *runner = new ProcessRunner(this);
    runner_ = runner;
    runner->set_owner(QStringLiteral("speech"));
    runner->set_channels(ProcessRunner::Channels::Separate);
    runner->set_capture(true);
    // Input stays open until started has written the text; closing the channel there gives
    // espeak-ng the end of input that --stdin reads up to.
    runner->set_keep_stdin_open(true);
    runner->set_timeout_ms(timeout_ms_);
    const QByteArray text = text_.toUtf8();
    connect(runner, &ProcessRunner::started, this, [runner, text] {
        runner->process()->write(text);
        runner->process()->closeWriteChannel();
    });
    connect(runner, &ProcessRunner::finished, this, [this, runner, voice](const ProcessRunner::Result &result) {
        // The runner is still emitting this signal, so it may only be deleted later. With runner_
        // cleared, a slot on finished() can call start() at once.
        runner->deleteLater();
        runner_ = nullptr;
        QString error;
        if (result.failed_to_start)
            error = QStringLiteral("espeak-ng did not start: ") + result.error;
        else if (result.timed_out)
            error = QStringLiteral("espeak-ng did not finish within %1 ms").arg(timeout_ms_);
        else if (result.crashed)
            error = QStringLiteral("espeak-ng crashed: ") + result.error;
        else if (result.exit_code != 0) {
            // This is the only failure that is tried again. If the run as "en" fails too, its
            // error is reported, so there is no third run.
            error = QStringLiteral("espeak-ng ended with code %1").arg(result.exit_code);
            const QString said = last_line(result.error_output);
            if (!said.isEmpty())
                error += QStringLiteral(" (") + said + QStringLiteral(")");
            // Most likely a voice it does not have: English is always there.
            if (voice != u"en")
                return run(QStringLiteral("en"));
        } else if (QFileInfo(wav_path_).size() <= wav_header_size) {
            // Exit code 0 alone is not enough: a missing file has size 0 and fails here as well.
            error = QStringLiteral("espeak-ng wrote no speech");
        }
        on_finished(voice, error.isEmpty(), error);
    });
    runner->start(program_, arguments(voice, speed_, wav_path_));
}

void OfflineVoice::on_finished(const QString &voice, bool ok, const QString &error)
{
    Q_EMIT finished(ok, voice, error);
}

void OfflineVoice::cancel()
{
    // Raised even when no process runs, since the answer for a missing program may still be
    // queued.
    ++run_;
    if (!runner_)
        return;
    ProcessRunner *runner = runner_;
    runner_ = nullptr;
    // Cuts the connection to run()'s handler, which would otherwise report the killed run or start
    // it again as "en".
    runner->disconnect(this);
    const QString path = wav_path_;
    QFile::remove(path);
    if (!runner->is_running()) {
        runner->deleteLater();
        return;
    }
    // espeak-ng may write the file until it is gone: removed once more then.
    connect(runner, &ProcessRunner::finished, runner, [runner, path] {
        QFile::remove(path);
        runner->deleteLater();
    });
    runner->kill();
}

} // namespace orvex
