#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

namespace orvex {

class ProcessRunner;

// Speaks a text into a WAV file with espeak-ng, the voice that needs no
// network. The text goes in on standard input, never as an argument, so
// nothing in it is read as an option. A voice espeak-ng refuses is tried
// once more as "en".
class OfflineVoice : public QObject
{
    Q_OBJECT

public:
    static constexpr int min_speed = 80;
    static constexpr int max_speed = 450;

    explicit OfflineVoice(QObject *parent = nullptr);
    // Kills an espeak-ng still running and removes its file.
    ~OfflineVoice() override;

    // espeak-ng on the PATH; empty when missing.
    static QString find_program();
    // The arguments of a run writing `wav_path` (the text comes on standard input).
    static QStringList arguments(const QString &voice, int speed, const QString &wav_path);

    // Starts speaking `text` with `voice` (an espeak-ng voice name) into
    // `wav_path`, a file that is there already and is overwritten. The run is
    // killed after `timeout_ms`.
    void start(const QString &text, const QString &voice, int speed, const QString &wav_path, int timeout_ms);
    // Kills the run under way and removes its file, now and again once the
    // run has ended; finished() is not emitted.
    void cancel();
    bool is_running() const;

Q_SIGNALS:
    // Once per start, unless cancelled: the voice that spoke, or the reason.
    void finished(bool ok, const QString &voice, const QString &error);

private:
    void run(const QString &voice);
    void on_finished(const QString &voice, bool ok, const QString &error);

    QPointer<ProcessRunner> runner_;
    QString program_;
    QString text_;
    QString wav_path_;
    int speed_ = 0;
    int timeout_ms_ = 0;
    quint64 run_ = 0; // counts the starts and cancels
};

} // namespace orvex
