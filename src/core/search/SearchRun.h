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
    // 0 (the default): no time-out.
    void set_timeout(int milliseconds) { timeout_ms_ = milliseconds; }

Q_SIGNALS:
    void results(const orvex::SearchRun::Results &results);
    // Why the search gave nothing: yt-dlp's own error text (its last "ERROR:"
    // line), or what else went wrong. Shown cut to 100 characters.
    void failed(const QString &error);

private:
    QPointer<ProcessRunner> run_;
    quint64 generation_ = 0;
    int timeout_ms_ = 0;
};

} // namespace orvex

Q_DECLARE_METATYPE(orvex::SearchRun::Results)
