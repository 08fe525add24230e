#pragma once

#include "app/ProcessRunner.h"
#include "download/FormatRecord.h"

#include <QObject>
#include <QPointer>
#include <QString>

namespace orvex {

// Lists the formats of one page address with yt-dlp: the format table
// ("-F", time-out 45 s) and the page's information ("--dump-single-json",
// title, duration, exact sizes...) run side by side, so a listing takes about
// as long as one yt-dlp run. Only the table decides success: information that
// fails or is late (its own time-out, 60 s from the start) leaves the defaults
// in place. Both runs work in the program folder. Nothing blocks; the answer
// comes as one `finished` signal on the thread of this object.
class FormatListing : public QObject
{
    Q_OBJECT

public:
    static constexpr int table_timeout_ms = 45000;
    static constexpr int information_timeout_ms = 60000;

    explicit FormatListing(QObject *parent = nullptr);
    ~FormatListing() override;

    // Starts a listing. A listing still running is abandoned without an answer.
    // An address that begins with "-" starts nothing and is answered with the
    // catalogue's invalid_url_option text. `finished` always comes after this
    // call has returned.
    void try_fetch_formats(const QString &ytdlp_path, const QString &url);
    // Stops the running listing and its yt-dlp runs; no `finished` follows.
    void cancel();
    // From try_fetch_formats until `finished` (or cancel).
    bool is_running() const;

    // Other time-outs (tests). 0: none.
    void set_timeouts(int table_ms, int information_ms);

Q_SIGNALS:
    // ok: `result` holds the information record and the formats, and message
    // is empty. Otherwise message says why (the English yt-dlp messages,
    // no_formats_found, invalid_url_option) and result is empty.
    // result.info holds the page's fields over the defaults, without the
    // extractor's own "formats" list (the table's records are result.formats);
    // its "format_sizes" is result.format_sizes as a QVariantMap.
    void finished(bool ok, const QString &message, const orvex::ListingResult &result);

private:
    ProcessRunner *make_run(int timeout_ms);
    void on_table_finished(const ProcessRunner::Result &result);
    void on_information_finished(const ProcessRunner::Result &result);
    void complete_when_ready();
    void finish(bool ok, const QString &message, const ListingResult &result);
    void stop_runs();
    void answer_later(const QString &message);

    QPointer<ProcessRunner> table_run_;
    QPointer<ProcessRunner> information_run_;
    quint64 listing_ = 0; // number of the listing in progress; answers of older ones are dropped
    bool running_ = false;
    bool table_done_ = false;
    bool information_done_ = false;
    QString ytdlp_path_;
    QString url_;
    QList<FormatRecord> formats_;
    QVariantMap information_;
    QMap<QString, QString> format_sizes_;
    int table_timeout_ms_ = table_timeout_ms;
    int information_timeout_ms_ = information_timeout_ms;
};

} // namespace orvex
