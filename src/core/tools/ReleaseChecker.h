#pragma once

#include <QByteArray>
#include <QMetaType>
#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

class QNetworkAccessManager;

namespace orvex {

// Asks the release API which yt-dlp release is the latest. One question at a
// time per checker; the answer comes by `finished`, nothing blocks.
class ReleaseChecker : public QObject
{
    Q_OBJECT

public:
    static constexpr const char *release_path = "/repos/yt-dlp/yt-dlp/releases/latest";
    // A release answer is a few kilobytes; anything beyond this is not one.
    static constexpr qint64 max_body_bytes = 1024 * 1024;

    struct Outcome
    {
        enum class Kind {
            Ok,           // status 200 and a readable answer; `latest` may be empty (no tag_name)
            BadStatus,    // the server answered with another status (`status`)
            NetworkError, // no answer: connection, time-out, TLS, cut transfer (`error`)
            OtherError,   // an answer that is not a release (`error`)
        };
        Kind kind = Kind::OtherError;
        int status = 0;
        QString latest; // tag_name without its leading "v" characters
        QString error;
    };

    // `network` empty: the checker makes its own.
    explicit ReleaseChecker(QNetworkAccessManager *network = nullptr, QObject *parent = nullptr);
    ~ReleaseChecker() override;

    // The API address: the host setting `release_api_host` and `release_path`.
    static QUrl release_url();
    // Reads one answer: only status 200 is read, as a JSON object whose
    // "tag_name" (a text, empty when missing) names the latest release.
    static Outcome read_answer(int status, const QByteArray &body);

    // Starts the request; the transfer is given up when no byte moves for
    // `timeout_ms`. `finished` follows exactly once, after the caller returned.
    void check(int timeout_ms);
    bool is_running() const { return reply_ != nullptr; }

Q_SIGNALS:
    void finished(const orvex::ReleaseChecker::Outcome &outcome);

private:
    void on_ready_read();
    void on_finished();

    QNetworkAccessManager *network_;
    QPointer<QNetworkReply> reply_;
    QByteArray body_;
    int timeout_ms_ = 0;
    bool too_large_ = false;
};

} // namespace orvex

Q_DECLARE_METATYPE(orvex::ReleaseChecker::Outcome)
