#pragma once

#include "net/FileFetcher.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

class QThread;

namespace orvex {

// Fetches a direct file link into the download folder, under a name taken
// from the address and made safe, numbered when the name is taken. The body
// goes to a partial file in the folder and gets its name only when all of
// it arrived; a failed or cancelled transfer leaves nothing behind. A file
// that takes the name while the body arrives is never replaced: the download
// then goes to the next free numbered name. The finished file has the
// permissions the user's umask gives a new file.
//
// A transfer can be paused: the partial file (hidden, ending in ".part") stays,
// and a later transfer of the same address, by this object or another one in
// a later run of the program, goes on from its size. The partial file is
// announced as soon as it exists, so that it can be found again even after
// the program was killed.
class DirectDownload : public QObject
{
    Q_OBJECT

public:
    static constexpr int timeout_ms = 30000;
    // The body is copied out of the network's buffer and written to the file
    // this much at a time: one copy and one system call per piece. (Progress
    // reaches the window at most every 50 ms, whatever the piece.)
    static constexpr qint64 chunk_size = 256 * 1024;
    // How much of the body may wait between the network thread and the file
    // before the socket pauses. Enough that neither side waits for the other
    // on a fast link; small enough that the same memory serves every piece.
    // (With tens of megabytes in flight, the process keeps mapping fresh
    // pages for the body, which costs more than the copies and writes.)
    static constexpr qint64 read_buffer_size = 4 * 1024 * 1024;
    // The longest name (in UTF-8 bytes) a downloaded file gets: the common file
    // systems take 255, and the temporary name is longer than the final one.
    static constexpr qsizetype max_name_bytes = 255 - FileFetcher::part_name_extra_bytes;

    explicit DirectDownload(QObject *parent = nullptr);
    ~DirectDownload() override;

    // The last component of the address's decoded path, made safe:
    // - letters and digits of every script, spaces and punctuation stay; dropped
    //   are control and invisible format characters (zero-width joiner and
    //   non-joiner excepted), line and paragraph separators, and the characters
    //   that some common file system refuses: < > : " / \ | ? *
    // - spaces at the start, and dots and spaces at the end (which Windows
    //   drops) go; a name left without a stem (nothing, only dots, only an
    //   extension such as ".mp4") gets the stem "downloaded_file_<now_seconds>"
    //   and keeps its extension; leading dots go (no hidden files);
    // - a name that Windows keeps for a device (CON, NUL, COM1, ...) before its
    //   first dot gets a "_" after that part ("con.txt" -> "con_.txt");
    // - a name longer than max_name_bytes is shortened, keeping the extension,
    //   between two characters as the user sees them.
    static QString safe_file_name(const QUrl &url, qint64 now_seconds);
    // A path directly inside `folder` that nothing occupies: the name, else
    // "<stem>_1<ext>", "<stem>_2<ext>" ... (the stem shortened where the number
    // would make the name longer than max_name_bytes). An empty name (or one
    // that would not stay a plain file name inside the folder) starts at "_1",
    // so the target is never the folder itself nor outside it.
    static QString unique_target(const QString &folder, const QString &name);
    // True when `path` can be the partial file of a download into `folder`: a
    // plain file (no link) directly inside it, whose name starts with "." and
    // ends with ".part". Only such a file is continued or removed.
    static bool is_partial_file(const QString &path, const QString &folder);

    // Starts the transfer; `finished`, `cancelled` or `paused` follows exactly
    // once. Ignored while one runs. With `partial`, the partial file a transfer
    // of the same address kept (see `paused`), the transfer goes on from its
    // size when the server allows it, and starts over in that file otherwise.
    // A `partial` that no longer exists, or that is not a partial file of this
    // download folder (a hidden name ending in ".part"), is not used; the
    // transfer then starts over in a new partial file and leaves it alone.
    void start(const QUrl &url, const QString &download_directory, const QString &partial = {});
    // Stops the running transfer: its partial file is removed, then
    // `cancelled` follows (and no `finished`). After a pause: the kept partial
    // file is removed, then `cancelled` follows. Nothing otherwise.
    void cancel();
    // Stops the running transfer and keeps its partial file: `paused` follows
    // (and no `finished`), unless the whole body had already arrived, when
    // `finished` follows as usual. Nothing while none runs.
    void pause();
    // True from `start` until `finished`, `cancelled` or `paused` is emitted.
    bool is_running() const;
    // The path the running (or last) transfer writes to; once it finished, the
    // path of the file.
    QString target() const { return target_; }
    // The partial file of the running or paused transfer; empty before it
    // exists and once the transfer finished or was cancelled.
    QString partial_file() const { return partial_; }

Q_SIGNALS:
    // After each piece, only when the server announced the length.
    void progress(double percent);
    // ok: the path of the finished file; otherwise "فشل تنزيل الملف: " and the error.
    void finished(bool ok, const QString &target_or_message);
    // After `cancel`, once the transfer stopped and left nothing behind.
    void cancelled();
    // As soon as the partial file exists (also when an earlier one is continued),
    // before any byte of the body arrives.
    void partial_file_created(const QString &path);
    // After `pause`: the kept partial file and how many bytes of the file it holds.
    void paused(const QString &partial_path, qint64 bytes_so_far);
    // With each progress report: the bytes of the file so far, counted from its
    // first byte also after a resume, and the whole file's size (0 when unknown).
    void bytes(qint64 received, qint64 total);

private:
    void stop_worker();
    void release_worker();
    void on_fetched(bool ok, const QString &error);

    // The transfer runs on a thread of its own, so neither the network nor the
    // disk ever keeps the window waiting. Once it reported, the thread winds
    // down and deletes itself; only a transfer abandoned midway is waited for.
    QThread *worker_ = nullptr;
    QPointer<FileFetcher> fetcher_;
    QString target_;
    QString partial_;
    qint64 kept_bytes_ = 0;
    bool running_ = false;
    bool cancel_requested_ = false;
    bool pause_requested_ = false;
    // The transfer reported its stop with the partial file kept.
    bool kept_ = false;
};

} // namespace orvex
