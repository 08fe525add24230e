#pragma once

#include "batch/PlaylistItem.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

namespace orvex {

class ProcessRunner;

// Fetches a playlist's flat listing with one yt-dlp run (45 s at most) and
// hands over the whole list at once. A new fetch supersedes the one still
// running: its child is ended and nothing it found is ever reported, so the
// tab never shows a half-filled list nor one older than the last asked for.
// The listing is read on a worker thread; the answer comes on this object's thread.
class PlaylistFetch : public QObject
{
    Q_OBJECT

public:
    static constexpr int timeout_ms = 45000;

    explicit PlaylistFetch(QObject *parent = nullptr);
    ~PlaylistFetch() override;

    // `watch_host`: see PlaylistListing::parse.
    void fetch(const QString &ytdlp_path, const QString &url, const QString &watch_host);
    // Ends the running fetch without a report.
    void cancel();
    bool is_running() const;
    // The time-out of later fetches (timeout_ms unless changed).
    void set_timeout_ms(int milliseconds) { run_timeout_ms_ = milliseconds; }

Q_SIGNALS:
    void loaded(const QString &title, const QList<orvex::PlaylistItem> &items);
    // The status text of a failed fetch (current language), as the tab shows it.
    void failed(const QString &status);

private:
    void report_later(quint64 generation, const QString &status);
    void finish_run(quint64 generation, const QString &url, const QString &watch_host);

    QPointer<ProcessRunner> runner_;
    quint64 generation_ = 0;
    int run_timeout_ms_ = timeout_ms;
    // From fetch() until its answer (or its end by cancel or a newer fetch),
    // the reading of the listing included.
    bool busy_ = false;
};

} // namespace orvex
