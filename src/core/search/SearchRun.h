#pragma once

#include <QByteArray>
#include <QList>
#include <QMetaType>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>

#include <optional>

namespace orvex {

class ProcessRunner;

// One search: a single yt-dlp run that lists the search address (or a typed
// page, playlist or feed address) flat, as one JSON record, without fetching
// any result's own page. Starting a new search ends the running one at once
// (its child is stopped and it reports nothing more), so only the newest
// search is ever answered. Nothing blocks; answers are signals on this object's thread.
class SearchRun : public QObject
{
    Q_OBJECT

public:
    struct Results
    {
        // The non-empty entries, in list order. A record without "entries" (a
        // single video page) is its own only entry.
        QList<QVariantMap> entries;
        // Every entry of the list, empty ones included.
        int count = 0;
    };

    // The record yt-dlp printed, read into Results; nothing, with `error` set,
    // when it is no JSON record.
    static std::optional<Results> parse(const QByteArray &json, QString *error = nullptr);

    explicit SearchRun(QObject *parent = nullptr);
    ~SearchRun() override;

    // Starts a search of `address` (see SearchQuery). An address that begins
    // with "-" starts nothing and is answered by `failed`.
    void start(const QString &ytdlp_path, const QString &address);
    // Ends the running search and its child at once; nothing more is reported.
    void cancel();
    bool is_running() const;
    // A search that has not answered after this long is stopped and fails
    // with the catalogue's "search_timeout" text; as long as the listing of a
    // result's qualities may take.
    static constexpr int default_timeout_ms = 45000;
    // 0: no time-out.
    void set_timeout(int milliseconds) { timeout_ms_ = milliseconds; }
    int timeout() const { return timeout_ms_; }

Q_SIGNALS:
    void results(const orvex::SearchRun::Results &results);
    // Why the search gave nothing: yt-dlp's own error text (its last "ERROR:"
    // line), the time-out's text, or what else went wrong. Shown cut to 100 characters.
    void failed(const QString &error);

private:
    QPointer<ProcessRunner> run_;
    quint64 generation_ = 0;
    int timeout_ms_ = default_timeout_ms;
};

} // namespace orvex

Q_DECLARE_METATYPE(orvex::SearchRun::Results)
