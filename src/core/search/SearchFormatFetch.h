#pragma once

#include "app/ProcessRunner.h"
#include "search/SearchFormatChoices.h"

#include <QObject>
#include <QPointer>
#include <QString>

namespace orvex {

// Fetches the qualities of one search result with a single yt-dlp run that
// prints the format table ("-F") and the page's information record
// ("--dump-single-json"), with a time-out of 45 s. The record only confirms
// that the page is readable; the table gives the choices. yt-dlp runs with
// --ignore-errors and may exit with an error code after printing both parts
// (a format or a fragment it could not check): such a run still counts when
// its table has formats and its record decodes; otherwise a failing exit is
// reported with yt-dlp's error text. Nothing blocks; answers are signals on
// this object's thread.
class SearchFormatFetch : public QObject
{
    Q_OBJECT

public:
    static constexpr int timeout_ms = 45000;

    explicit SearchFormatFetch(QObject *parent = nullptr);
    ~SearchFormatFetch() override;

    // Starts a fetch; one still running is abandoned without an answer.
    // `finished` always comes after this call has returned.
    void start(const QString &ytdlp_path, const QString &url);
    // Ends the running fetch and its child; nothing more is reported.
    void cancel();
    bool is_running() const;
    void set_timeout(int milliseconds) { timeout_ms_ = milliseconds; }

Q_SIGNALS:
    // A status-line text while the fetch runs ("⏳ Fetching video info...").
    void status(const QString &text);
    // ok: `choices` holds the lists and `message` the found text ("✅ Found: ...").
    // Otherwise `message` is the status text of the failure: no yt-dlp, the
    // error of yt-dlp (first 100 characters of its error output, "Unknown error"
    // when empty), no JSON record, a record that does not decode, no formats,
    // "❌ Fetch timeout", "❌ Error extracting formats: ...". `retry` tells
    // whether the card's fetch button comes back (only after errors outside
    // those steps).
    void finished(bool ok, const QString &message, const orvex::SearchFormatChoices &choices, bool retry);

private:
    void on_run_finished(const orvex::ProcessRunner::Result &result);
    // Reads a run that ended by itself; the answer to give.
    void judge(const orvex::ProcessRunner::Result &result);
    void finish(bool ok, const QString &message, const SearchFormatChoices &choices, bool retry);
    void answer_later(const QString &message);
    void stop_run();

    QPointer<ProcessRunner> run_;
    quint64 generation_ = 0;
    int timeout_ms_ = timeout_ms;
    bool running_ = false;
    QString url_;
};

} // namespace orvex
