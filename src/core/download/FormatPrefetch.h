#pragma once

#include "download/FormatRecord.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <optional>

namespace orvex {

class FormatListing;

// Lists the formats of a page address in the background as soon as it lands
// in the address field (a paste, or typing that pauses), so that Get Formats
// can show them without waiting for yt-dlp. Silent: its answer is only kept,
// never shown. One run at a time, for one address: an edit that changes the
// address stops the run with its yt-dlp tree. An answer serves the address it
// was made for only, once, and only while fresh.
//
// Get Formats then claims the address: the kept answer, or the run still
// under way (which from then on answers through `claimed_answer` and no longer
// yields to edits), or nothing, and the caller lists it itself.
class FormatPrefetch : public QObject
{
    Q_OBJECT

public:
    // Typing that stops this long starts a run.
    static constexpr int pause_ms = 1000;
    // An answer older than this is dropped unused.
    static constexpr int max_age_ms = 3 * 60 * 1000;

    struct Answer
    {
        bool ok = false;
        QString message;
        ListingResult result;
    };

    enum class Claim
    {
        None,    // nothing for this address: the caller lists it itself
        Ready,   // the kept answer, handed out now
        Pending, // the run is under way; `claimed_answer` follows
    };

    // An address worth listing ahead: http(s), a page (neither a direct file
    // link nor a playlist or channel address), nothing yt-dlp would read as an
    // option. `address` as the field holds it (it is trimmed here).
    static bool wants(const QString &address);
    // Whether an edit from `before` to `after` put in more than one character
    // at once (a paste or a drop) rather than a keystroke.
    static bool looks_pasted(const QString &before, const QString &after);

    // `ytdlp_path` is asked for the program at each start; empty: no run.
    explicit FormatPrefetch(std::function<QString()> ytdlp_path, QObject *parent = nullptr);
    ~FormatPrefetch() override;

    // The field's text changed, by any means: a run or answer for another
    // address goes, and so does a pending start for another text.
    void field_changed(const QString &text);
    // The user edited the field (keys, paste, drop): a paste starts at once,
    // typing after the pause.
    void field_edited(const QString &text);
    // The paste button put `text` in the field.
    void field_pasted(const QString &text);

    // Starts the run for `address` unless wanted() says no or it is already
    // under way or answered.
    void start(const QString &address);
    // Stops the run, drops the answer and any pending start.
    void cancel();

    // Get Formats for `address` (trimmed). Ready fills `answer` and forgets it.
    // Pending: the run now belongs to the caller. Either way, and for None, a
    // pending start is called off, so no second run follows the caller's.
    Claim claim(const QString &address, Answer *answer);

    // The address of the run under way or of the answer kept; empty when none.
    QString address() const { return address_; }
    bool is_running() const;
    bool is_claimed() const { return claimed_; }

    // Other delays (tests).
    void set_pause(int milliseconds) { pause_.setInterval(milliseconds); }
    void set_max_age(int milliseconds) { max_age_ms_ = milliseconds; }
    void set_timeout(int milliseconds);

Q_SIGNALS:
    // A run started, and a run's answer is kept (both unclaimed).
    void started(const QString &address);
    void prefetched(const QString &address, bool ok);
    // The answer of a claimed run.
    void claimed_answer(bool ok, const QString &message, const orvex::ListingResult &result);

private:
    void on_finished(bool ok, const QString &message, const ListingResult &result);
    void remember(const QString &text);

    std::function<QString()> ytdlp_path_;
    FormatListing *listing_;
    QTimer pause_;
    QString pending_;  // the text the pause timer will start
    QString address_;  // of the run or of the answer
    std::optional<Answer> answer_;
    QElapsedTimer answered_;
    bool claimed_ = false;
    int max_age_ms_ = max_age_ms;
    // The field's last two texts: textChanged and textEdited come in an order
    // Qt does not promise, and the edit needs the text before it.
    QString previous_text_;
    QString current_text_;
};

} // namespace orvex
