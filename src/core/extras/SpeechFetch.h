#pragma once

#include <QFile>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>

class QNetworkAccessManager;
class QNetworkReply;

namespace orvex {

// Fetches the speech of a text from the speech service (the setting
// "speech_host"): one GET of "/translate_tts" per piece of the text, in order,
// each answer appended to one MP3 file as it arrives. An answer counts only
// with HTTP status 200 and bytes that begin like MP3 (an ID3 tag or an MPEG
// frame sync); anything else, no answer within the time-out, or more than
// `max_bytes` in all, ends the fetch with an error.
class SpeechFetch : public QObject
{
    Q_OBJECT

public:
    SpeechFetch(QNetworkAccessManager *network, QObject *parent = nullptr);
    ~SpeechFetch() override;

    // Starts fetching `pieces` in language `lang` into `path` (made empty first).
    // `timeout_ms` bounds each request as a whole.
    void start(const QStringList &pieces, const QString &lang, const QString &path, int timeout_ms,
               qint64 max_bytes);
    // Ends the request under way; finished() is not emitted. The file stays.
    void cancel();
    bool is_running() const { return running_; }

    // The address of one piece's request.
    static QUrl request_url(const QString &piece, const QString &lang);
    // Whether an answer beginning with `head` (at least its first 3 bytes, or the whole answer) is MP3.
    static bool looks_like_mp3(const QByteArray &head);

Q_SIGNALS:
    // Once per start, unless cancelled: ok, or the reason (never naming the text).
    void finished(bool ok, const QString &error);

private:
    void next();
    void on_ready_read();
    void on_finished();
    void fail(const QString &error);
    void drop_reply();
    QString status_error() const;
    QString scrubbed(const QString &text) const;

    QNetworkAccessManager *network_;
    QPointer<QNetworkReply> reply_;
    QTimer deadline_;
    QFile file_;
    QStringList pieces_;
    QString lang_;
    qsizetype index_ = 0;
    int timeout_ms_ = 0;
    qint64 max_bytes_ = 0;
    qint64 written_ = 0;
    QByteArray head_;       // the first bytes of the answer in flight, until it is known to be MP3
    bool checked_ = false;  // the answer in flight is MP3
    bool running_ = false;
    quint64 run_ = 0;       // counts the starts
};

} // namespace orvex
