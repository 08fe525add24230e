#pragma once

#include <QObject>
#include <QPointer>
#include <QElapsedTimer>
#include <QFile>
#include <QSaveFile>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

#include <QNetworkReply>

class QNetworkAccessManager;

namespace orvex {

// Streams one web resource into a file. The body goes to a temporary file
// beside the destination, read in fixed chunks, and replaces the destination
// only when the whole body arrived; on any failure the destination is left as
// it was. Redirects are followed and TLS certificates verified.
//
// Without sync_to_disk the temporary file is "." + the destination's name +
// ".XXXXXX.part" (six random letters or digits), created with the permissions
// the user's umask gives a new file, which the finished file keeps. Such a
// transfer can also be paused, which keeps the temporary file, and a later
// transfer can go on from a kept file (resume_from) with a Range request.
class FileFetcher : public QObject
{
    Q_OBJECT

public:
    struct Options
    {
        QByteArray user_agent;
        int timeout_ms = 60000;
        // How much is read from the reply and written to the file at a time.
        qint64 chunk_size = 8192;
        // Flush the file to the disk before it takes its name (programs the
        // program runs). Large media files skip it: the rename alone still
        // guarantees that no half file ever stands under the final name.
        bool sync_to_disk = true;
        // How much of the body may wait in memory before the socket pauses.
        qint64 read_buffer_size = 64 * 1024 * 1024;
        // 0: progress after every chunk; otherwise at most this often (and always at the end).
        int progress_interval_ms = 0;
        // How much of it is written per turn of the event loop.
        qint64 max_bytes_per_turn = 4 * 1024 * 1024;
        // Set (only together with sync_to_disk false): the finished body never replaces
        // anything. When the destination is taken by the time the body is complete, the
        // function names another destination to try, given the taken one; an empty answer
        // gives up with an error. Called on the fetcher's thread.
        std::function<QString(const QString &taken)> next_free_destination;
        // Set (only together with sync_to_disk false): the temporary file of an earlier,
        // paused or interrupted transfer of the same address, to be continued. The bytes
        // from its size on are asked for ("Range: bytes=<size>-"); a 206 answer that
        // starts there is appended. A 200 answer (the server ignores ranges) replaces the
        // file's contents with the whole body; a 416 answer whose total is the file's
        // size means the file is already complete. Any other answer to the range is
        // asked for again without it, from byte 0. A file that does not exist (or is not
        // a plain file) is not used: a new temporary file is made as without this.
        QString resume_from;
    };

    // How many bytes longer than the destination's name the temporary file's name is
    // without sync_to_disk: "." before it, ".XXXXXX.part" after it.
    static constexpr qsizetype part_name_extra_bytes = 13;

    explicit FileFetcher(QObject *parent = nullptr);
    ~FileFetcher() override;

    // Starts the transfer; `finished` follows exactly once.
    void start(const QUrl &url, const QString &destination, const Options &options);
    void cancel();
    // Stops the transfer and keeps the temporary file as it is on the disk: `paused`,
    // then `finished` (not ok) follow. Acts as cancel with sync_to_disk. Nothing when
    // the whole body has already arrived: the transfer then completes.
    void pause();
    bool is_running() const { return reply_ != nullptr; }

    // Counted from the file's first byte, also when the transfer went on from a kept file.
    qint64 bytes_received() const { return received_; }
    // The announced length of the whole file, 0 when the server sent none.
    qint64 total_bytes() const { return total_; }

Q_SIGNALS:
    // After each chunk written; `total` is 0 when the length is unknown.
    void progress(qint64 received, qint64 total);
    // Right before a successful `finished`: where the file now is (the destination, or
    // the one next_free_destination named).
    void saved(const QString &path);
    void finished(bool ok, const QString &error);
    // Without sync_to_disk, once the temporary file exists (a new one, or the resume_from
    // file being continued), before any request goes out.
    void part_file_created(const QString &path);
    // After `pause`, right before `finished`: the kept temporary file and its size.
    void paused(const QString &path, qint64 size);

private:
    void send_request(bool with_range);
    void on_meta_data();
    // A range answer that cannot be appended: the file is emptied and the whole body asked for.
    void restart_from_zero();
    void on_ready_read();
    void on_finished();
    void complete();
    void fail(const QString &error);
    void keep_paused();

    QNetworkAccessManager *network_ = nullptr;
    QPointer<QNetworkReply> reply_;
    bool open_file(const QString &destination);
    bool open_part_file(const QString &destination);
    bool move_part_file();
    bool write_chunk(const char *data, qint64 size);
    bool commit_file();
    void discard_file();
    QString file_error() const;

    std::unique_ptr<QSaveFile> save_file_;
    std::unique_ptr<QFile> part_file_;
    QString destination_;
    QUrl url_;
    // Bytes of the file that were on the disk before this transfer (a resume), and
    // whether the answer to the range request has been judged yet.
    qint64 offset_ = 0;
    bool range_judged_ = true;
    // A 416 answer said that the kept file is the whole of it.
    bool already_complete_ = false;
    bool paused_ = false;
    Options options_;
    QByteArray chunk_;
    qint64 received_ = 0;
    qint64 total_ = 0;
    int status_ = 0;
    bool cancelled_ = false;
    bool reply_finished_ = false;
    QElapsedTimer progress_clock_;
    bool drain_scheduled_ = false;
    QString write_error_;
    // A file error that outlives its file object (a refused name, a failed rename).
    QString file_error_;
};

} // namespace orvex
