#pragma once

#include "app/ProcessRunner.h"
#include "download/FormatRecord.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>

namespace orvex {

// Lists the formats of one page address with one yt-dlp run that prints the
// format table ("-F") and then the page's information ("--dump-single-json":
// title, duration, exact sizes...) as one line of JSON, with a time-out of
// 45 s. The table decides success: information that is missing or cannot be
// read leaves the defaults in place. Nothing blocks; the answer comes as one
// `finished` signal on the thread of this object.
class FormatListing : public QObject
{
    Q_OBJECT

public:
    static constexpr int timeout_ms = 45000;

    // The run's standard output cut in two: the table text, and the
    // information record's JSON (the last line that begins with "{"), empty
    // when there is none.
    struct Output
    {
        QByteArray table;
        QByteArray information;
    };
    static Output split_output(const QByteArray &output);

    explicit FormatListing(QObject *parent = nullptr);
    ~FormatListing() override;

    // Starts a listing. A listing still running is abandoned without an answer.
    // An address that begins with "-" starts nothing and is answered with the
    // catalogue's invalid_url_option text. `finished` always comes after this
    // call has returned.
    void try_fetch_formats(const QString &ytdlp_path, const QString &url);
    // Stops the running listing and its yt-dlp run; no `finished` follows.
    void cancel();
    // From try_fetch_formats until `finished` (or cancel).
    bool is_running() const;

    // Another time-out (tests). 0: none.
    void set_timeout(int milliseconds) { timeout_ms_ = milliseconds; }

Q_SIGNALS:
    // ok: `result` holds the information record and the formats, and message
    // is empty. Otherwise message says why (the English yt-dlp messages,
    // no_formats_found, invalid_url_option) and result is empty.
    // result.info holds the page's fields over the defaults, without the
    // extractor's own "formats" list (the table's records are result.formats);
    // its "format_sizes" is result.format_sizes as a QVariantMap.
    void finished(bool ok, const QString &message, const orvex::ListingResult &result);

private:
    void on_run_finished(const ProcessRunner::Result &result);
    ListingResult read_result(const QByteArray &output, QString *error) const;
    void finish(bool ok, const QString &message, const ListingResult &result);
    void stop_run();
    void answer_later(const QString &message);

    QPointer<ProcessRunner> run_;
    quint64 listing_ = 0; // number of the listing in progress; answers of older ones are dropped
    bool running_ = false;
    QString url_;
    int timeout_ms_ = timeout_ms;
};

} // namespace orvex
