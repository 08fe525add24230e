/*
 * Turns a list of download records into running jobs and keeps the list file in step with them.
 * rows_ holds what is shown and saved, jobs_ holds the live process or transfer of a row, and the
 * two meet only through the row's id. Row actions and the signals of the jobs change a row through
 * set_state or changed, which tell the view and the activity figures. Every job ends in
 * on_job_ended, which settles the row's final state and calls schedule to fill the free place.
 * Writing goes through one timer, so many changes share a write.
 */
#include "downloads/DownloadQueue.h"

#include "app/Console.h"
#include "app/JsonFileWriter.h"
#include "download/ByteFormat.h"
#include "download/DirectDownload.h"
#include "i18n/LanguageManager.h"
#include "options/DownloadOptions.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <algorithm>
#include <cmath>

namespace orvex {

namespace {

constexpr int list_indent = 2;

// A line of a reason as the list shows it: the first line, without the spaces around it.
QString one_line(const QString &text)
{
    // Trimming comes first so that a text opening with a blank line still gives its first real
    // line: "\n ERROR: x \nmore" becomes "ERROR: x". The second trim takes off the spaces left
    // before the line break.
    const QString trimmed = text.trimmed();
    const qsizetype end = trimmed.indexOf(u'\n');
    return (end < 0 ? trimmed : trimmed.left(end)).trimmed();
}

// Decides whether the file can be read as a list at all. One row that from_json refuses makes the
// whole list unusable, so load can take each row's value without testing it again. A negative or
// fractional next_id is refused too.
bool usable_list(const ordered_json &value)
{
    if (!value.is_object())
        return false;
    const auto next = value.find("next_id");
    const auto rows = value.find("downloads");
    if (next == value.end() || !next->is_number_unsigned() || rows == value.end() || !rows->is_array())
        return false;
    return std::all_of(rows->begin(), rows->end(),
                       [](const ordered_json &row) { return DownloadRecord::from_json(row).has_value(); });
}

ordered_json fresh_list()
{
    ordered_json value = ordered_json::object();
    // The value must be unsigned, because usable_list asks for is_number_unsigned and a plain 1
    // would be held as a signed number.
    value["next_id"] = 1u;
    value["downloads"] = ordered_json::array();
    return value;
}

// The title a file name gives: the name without its extension and without a
// format stream's ".f<id>" part.
QString title_of_file(const QString &path)
{
    QString stem = QFileInfo(path).completeBaseName();
    const qsizetype dot = stem.lastIndexOf(QLatin1String(".f"));
    // "Song.f137.mp4" has the base name "Song.f137", where the mark is at 4 and text follows it,
    // so "Song" remains. A name that begins with the mark, or ends right after it, is left whole,
    // so the cut never gives an empty title.
    if (dot > 0 && dot + 2 < stem.size())
        stem = stem.left(dot);
    return stem;
}

} // namespace

DownloadQueue::DownloadQueue(QString list_path, QObject *parent)
    : QObject(parent),
      list_path_(std::move(list_path))
{
    // Registered so that an Ending can also travel through queued connections, which copy their
    // arguments.
    qRegisterMetaType<orvex::DownloadQueue::Ending>();
    // Without a path there is no writer, and writer_ stays null for good. Every use of it has to
    // test for that.
    if (!list_path_.isEmpty())
        writer_ = std::make_unique<JsonFileWriter>(list_path_, list_indent,
                                                   QStringLiteral("⚠️ Error saving the downloads list: "));
    save_timer_.setSingleShot(true);
    save_timer_.setInterval(progress_save_interval_ms);
    connect(&save_timer_, &QTimer::timeout, this, &DownloadQueue::save_now);
    activity_timer_.setSingleShot(true);
    activity_timer_.setInterval(activity_interval_ms);
    connect(&activity_timer_, &QTimer::timeout, this, &DownloadQueue::announce_activity);
}

DownloadQueue::~DownloadQueue()
{
    // The states are set directly, without set_state, so no view is told of anything during
    // destruction. The runners are children of this object and outlive its members, so they are
    // disconnected before any late signal of theirs could reach rows_ or jobs_.
    bool stopped = false;
    for (DownloadRecord &record : rows_) {
        if (record.running() || jobs_.contains(record.id)) {
            record.state = DownloadRecord::State::Paused;
            stopped = true;
        }
    }
    for (Job &job : jobs_) {
        if (job.media)
            job.media->disconnect(this);
        if (job.direct)
            job.direct->disconnect(this);
    }
    // The event loop will not fire the timer for this object again, so a save still pending on it
    // has to be made here.
    if (stopped || save_timer_.isActive())
        save_now();
    // The writer finishes its writes when it goes; the runners end their children with their trees.
}

JsonFile::Loaded DownloadQueue::load()
{
    JsonFile::Loaded loaded;
    if (list_path_.isEmpty())
        return loaded;
    loaded = JsonFile::load(list_path_, fresh_list(), list_indent, &usable_list);
    if (loaded.state == JsonFile::Loaded::State::Unusable) {
        Console::line(QStringLiteral("⚠️ Error loading the downloads list: ") + loaded.problem);
        return loaded;
    }
    if (loaded.state != JsonFile::Loaded::State::Read)
        return loaded;
    QList<DownloadRecord> rows;
    bool stopped = false;
    for (const ordered_json &value : loaded.value["downloads"]) {
        DownloadRecord record = *DownloadRecord::from_json(value);
        if (record.unfinished() && record.state != DownloadRecord::State::Paused) {
            // It ran or waited when the program ended: it waits for the user now.
            record.state = DownloadRecord::State::Paused;
            stopped = true;
        }
        // Both the rows and the stored counter push next_id_ up, so an id in use is never given
        // out twice. With a stored next_id of 5 and a row of id 9, the next row gets 10.
        next_id_ = std::max(next_id_, record.id + 1);
        rows.append(record);
    }
    next_id_ = std::max<quint64>(next_id_, loaded.value["next_id"].get<quint64>());
    if (!rows.isEmpty()) {
        const int first = count();
        rows_ += rows;
        // The rows are in rows_ before the signal, so a listener can read them by the numbers it
        // is given. An empty list sends no signal, since first would then be greater than last.
        Q_EMIT rows_added(first, count() - 1);
    }
    if (stopped)
        save_changes();
    return loaded;
}

void DownloadQueue::set_tools_source(ToolsSource source)
{
    tools_ = std::move(source);
}

void DownloadQueue::set_limit(int limit)
{
    // Lowering the limit stops nothing: the jobs above it run to their end, and schedule starts no
    // other until fewer than limit_ are left. The signal carries the clamped value and is sent
    // only when that value changed, so asking for 9 while the limit is 5 is silent.
    const int clamped = std::clamp(limit, min_limit, max_limit);
    const bool changed = clamped != limit_;
    limit_ = clamped;
    schedule();
    if (changed)
        Q_EMIT limit_changed(limit_);
}

void DownloadQueue::set_read_only(bool read_only)
{
    if (writer_)
        writer_->set_read_only(read_only);
}

quint64 DownloadQueue::add(DownloadRecord record)
{
    const QList<quint64> ids = add(QList<DownloadRecord>{std::move(record)});
    // Ids start at 1, so 0 can stand for no row.
    return ids.isEmpty() ? 0 : ids.first();
}

QList<quint64> DownloadQueue::add(const QList<DownloadRecord> &records)
{
    QList<quint64> ids;
    if (records.isEmpty())
        return ids;
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    const int first = count();
    for (DownloadRecord record : records) {
        // The id, time, state, percent, error and figures of the caller's record are replaced.
        // Fields such as the address, folder, format and title are kept as given.
        record.id = next_id_++;
        record.added = now;
        record.state = DownloadRecord::State::Waiting;
        record.percent = 0.0;
        record.error.clear();
        record.speed.clear();
        record.eta.clear();
        ids.append(record.id);
        rows_.append(std::move(record));
    }
    // The view hears of the rows before schedule may start them, because a start can send
    // row_changed for a row the view must already know.
    Q_EMIT rows_added(first, count() - 1);
    save_changes();
    schedule();
    report_activity();
    return ids;
}

int DownloadQueue::row_of(quint64 id) const
{
    for (int row = 0; row < count(); ++row)
        if (rows_.at(row).id == id)
            return row;
    return -1;
}

const DownloadRecord *DownloadQueue::find(quint64 id) const
{
    const int row = row_of(id);
    return row < 0 ? nullptr : &rows_.at(row);
}

int DownloadQueue::running_count() const
{
    return int(std::count_if(rows_.begin(), rows_.end(), [](const DownloadRecord &record) { return record.running(); }));
}

int DownloadQueue::active_count() const
{
    return int(std::count_if(rows_.begin(), rows_.end(), [](const DownloadRecord &record) {
        return record.running() || record.state == DownloadRecord::State::Waiting;
    }));
}

double DownloadQueue::overall_percent() const
{
    double sum = 0.0;
    int running = 0;
    for (const DownloadRecord &record : rows_) {
        if (record.running()) {
            sum += record.percent;
            ++running;
        }
    }
    // Only running rows count, so a paused row at 90% does not lift the figure. Two running rows
    // at 20% and 60% give 40.
    return running == 0 ? -1.0 : sum / running;
}

QStringList DownloadQueue::resumable_file_prefixes() const
{
    QStringList prefixes;
    for (const DownloadRecord &record : rows_) {
        if (!record.unfinished() || record.file.isEmpty())
            continue;
        // A direct row has one partial file, named exactly. A yt-dlp row may have several, one for
        // each stream, so "/dl/Song.f137.mp4" gives "/dl/Song.", which also covers
        // "/dl/Song.f140.m4a".
        if (record.kind == DownloadRecord::Kind::Direct)
            prefixes.append(record.file);
        else
            prefixes.append(QDir(QFileInfo(record.file).path()).filePath(title_of_file(record.file) + u'.'));
    }
    return prefixes;
}

qint64 DownloadQueue::process_id(quint64 id) const
{
    const auto job = jobs_.find(id);
    return job != jobs_.end() && job->media ? job->media->process_id() : 0;
}

void DownloadQueue::flush()
{
    // A save that waits on the timer has not reached the writer yet, so it is handed over before
    // waiting for the writer.
    if (save_timer_.isActive())
        save_now();
    if (writer_)
        writer_->flush();
}

void DownloadQueue::pause(quint64 id)
{
    const int row = row_of(id);
    if (row < 0)
        return;
    DownloadRecord &record = rows_[row];
    // The job is looked for before the state, since a yt-dlp row that has just started is still
    // marked Waiting until its first phase arrives.
    if (jobs_.contains(id)) {
        stop_job(id, DownloadRecord::State::Paused);
    } else if (record.state == DownloadRecord::State::Waiting) {
        set_state(row, DownloadRecord::State::Paused);
        save_changes();
    }
}

void DownloadQueue::resume(quint64 id)
{
    const int row = row_of(id);
    if (row < 0 || rows_.at(row).state != DownloadRecord::State::Paused)
        return;
    // A paused row may still have its old run ending. The row then shows as waiting, but schedule
    // passes over it while the job exists; on_job_ended makes it Waiting again and starts it anew.
    auto job = jobs_.find(id);
    if (job != jobs_.end())
        job->then = DownloadRecord::State::Waiting;   // once the old run is over
    set_state(row, DownloadRecord::State::Waiting);
    save_changes();
    schedule();
}

void DownloadQueue::cancel(quint64 id)
{
    const int row = row_of(id);
    if (row < 0)
        return;
    DownloadRecord &record = rows_[row];
    if (jobs_.contains(id)) {
        stop_job(id, DownloadRecord::State::Cancelled);
    } else if (record.state == DownloadRecord::State::Waiting || record.state == DownloadRecord::State::Paused) {
        // No job exists here, so on_job_ended will not come for this row. The partial file, the
        // state, the save and the ended signal are therefore all dealt with on the spot.
        discard_partial(rows_[row]);
        set_state(row, DownloadRecord::State::Cancelled);
        save_changes();
        Q_EMIT ended(id, {DownloadRecord::State::Cancelled, orvex::tr("download_cancelled_msg"), {}});
    }
}

void DownloadQueue::retry(quint64 id)
{
    const int row = row_of(id);
    // A cancelled row whose run has not ended yet cannot be retried, because its old job still
    // holds the id in jobs_.
    if (row < 0 || jobs_.contains(id))
        return;
    DownloadRecord &record = rows_[row];
    if (record.state != DownloadRecord::State::Failed && record.state != DownloadRecord::State::Cancelled)
        return;
    record.error.clear();
    set_state(row, DownloadRecord::State::Waiting);
    save_changes();
    schedule();
}

void DownloadQueue::remove(quint64 id)
{
    const int row = row_of(id);
    if (row < 0)
        return;
    // The job is stopped while the row still exists, since stop_job updates the row. Its entry
    // stays in jobs_ until the run is over, when on_job_ended finds no row and only calls
    // schedule.
    if (jobs_.contains(id))
        stop_job(id, DownloadRecord::State::Cancelled);
    else if (rows_.at(row).unfinished())
        discard_partial(rows_[row]);
    // The two signals must enclose the removal closely: a table model opens its removal on the
    // first and closes it on the second, and the row count has to change between them.
    Q_EMIT row_about_to_be_removed(row);
    rows_.removeAt(row);
    Q_EMIT row_removed(row);
    save_changes();
    report_activity();
    schedule();
}

void DownloadQueue::pause_all()
{
    // No place that a stopped row frees may start a waiting one meanwhile.
    ++holding_;
    // The loop walks a copy because each pause changes rows_ and sends signals whose listeners may
    // change the list.
    const QList<DownloadRecord> rows = rows_;
    for (const DownloadRecord &record : rows)
        if (record.state == DownloadRecord::State::Waiting || jobs_.contains(record.id))
            pause(record.id);
    --holding_;
}

void DownloadQueue::resume_all()
{
    // Each resume calls schedule, so places fill in list order. With a limit of 3 and five paused
    // rows, the first three start and the other two wait.
    const QList<DownloadRecord> rows = rows_;
    for (const DownloadRecord &record : rows)
        if (record.state == DownloadRecord::State::Paused)
            resume(record.id);
}

void DownloadQueue::pause_for_close()
{
    pause_all();
    // The stopped runs end after this, when the window is gone: their rows
    // are written as paused now.
    for (int row = 0; row < count(); ++row)
        if (rows_.at(row).running())
            set_state(row, DownloadRecord::State::Paused);
    // save_changes would wait for another turn of the event loop, which may not come while
    // closing. The list is therefore given to the writer now, and flush waits for it.
    save_now();
    flush();
}

// Fills the free places from the top of the list. It is called after whatever may free a place or
// add a waiting row, and calling it too often does no harm. A row that has a job is passed over
// even when marked Waiting: either it has just started and has no phase yet, or its stopped run is
// still ending.
void DownloadQueue::schedule()
{
    if (holding_ > 0)
        return;
    int running = jobs_running();
    for (int row = 0; row < count() && running < limit_; ++row) {
        const DownloadRecord &record = rows_.at(row);
        if (record.state != DownloadRecord::State::Waiting || jobs_.contains(record.id))
            continue;
        start_row(row);
        ++running;
    }
}

// Counts jobs and not row states, because a started yt-dlp row has a job before its state says
// that it runs. Stopping jobs are left out, so their places are free at once, and for a moment
// more than limit_ processes may exist.
int DownloadQueue::jobs_running() const
{
    return int(std::count_if(jobs_.begin(), jobs_.end(), [](const Job &job) { return !job.stopping; }));
}

void DownloadQueue::start_row(int row)
{
    DownloadRecord &record = rows_[row];
    record.speed.clear();
    record.eta.clear();
    const Tools tools = tools_ ? tools_() : Tools{};
    // A direct row is marked Downloading by start_direct itself, while a yt-dlp row keeps its
    // state until the runner reports a phase.
    if (record.kind == DownloadRecord::Kind::Direct)
        start_direct(record);
    else
        start_media(record, tools);
}

void DownloadQueue::start_media(DownloadRecord &record, const Tools &tools)
{
    const quint64 id = record.id;
    auto *runner = new DownloadRunner(this);
    // The job is entered before the run starts, so that the handlers below and schedule find it.
    // The handlers keep the id and look the row up each time, because its number moves when rows
    // above it are removed.
    jobs_.insert(id, Job{runner, nullptr});
    connect(runner, &DownloadRunner::phase_changed, this, [this, id](DownloadRunner::Phase phase) {
        const int row = row_of(id);
        // A phase reported after a stop would overwrite the paused or cancelled state that
        // stop_job has already shown.
        if (row < 0 || jobs_.value(id).stopping)
            return;
        switch (phase) {
        case DownloadRunner::Phase::Fetching: set_state(row, DownloadRecord::State::Fetching); break;
        case DownloadRunner::Phase::Downloading: set_state(row, DownloadRecord::State::Downloading); break;
        case DownloadRunner::Phase::Merging: set_state(row, DownloadRecord::State::Merging); break;
        }
        save_changes();
    });
    // The name is taken even while the job is being stopped, since a paused row needs it to go on
    // from its partial files.
    connect(runner, &DownloadRunner::file_named, this, [this, id](const QString &path) {
        const int row = row_of(id);
        if (row < 0)
            return;
        DownloadRecord &named = rows_[row];
        // Until the end names the finished file: where yt-dlp writes, whose
        // partial files a resume goes on from.
        named.file = QDir(ProcessRunner::default_working_directory()).absoluteFilePath(path);
        if (named.title.isEmpty()) {
            named.title = title_of_file(path);
            // A clip's file carries its range, which the list shows after the title anyway.
            if (!named.clip.whole() && named.title.endsWith(named.clip.file_suffix()))
                named.title.chop(named.clip.file_suffix().size());
            changed(id);
        }
        save_soon();
    });
    // A line that leaves out a figure keeps the last one known, so the cells do not flicker
    // between lines. A stopping row takes no more figures, though the line is still passed on
    // through media_update.
    connect(runner, &DownloadRunner::line_update, this, [this, id](const DownloadRunner::LineUpdate &update) {
        const int row = row_of(id);
        if (row >= 0 && !jobs_.value(id).stopping) {
            DownloadRecord &running = rows_[row];
            if (update.bar)
                running.percent = std::clamp(*update.bar, 0.0, 100.0);
            if (!update.size.isEmpty())
                running.size = update.size;
            if (!update.speed.isEmpty())
                running.speed = update.speed;
            if (!update.eta.isEmpty())
                running.eta = update.eta;
            changed(id);
            save_soon();
        }
        Q_EMIT media_update(id, update);
    });
    connect(runner, &DownloadRunner::status, this, [this, id](const QString &text) { Q_EMIT media_status(id, text); });
    // ending.message is what the ended signal reports, while reason is kept in the row's error.
    // For a failure the runner's last error is preferred and the outcome's message stands in when
    // there is none.
    connect(runner, &DownloadRunner::finished, this, [this, id, runner](const DownloadRunner::Outcome &outcome) {
        Ending ending;
        ending.message = outcome.message;
        QString reason;
        switch (outcome.kind) {
        case DownloadRunner::Outcome::Kind::Success:
            ending.state = DownloadRecord::State::Completed;
            ending.file = runner->finished_file();
            break;
        case DownloadRunner::Outcome::Kind::Failure:
            ending.state = DownloadRecord::State::Failed;
            reason = runner->last_error().isEmpty() ? outcome.message : runner->last_error();
            break;
        case DownloadRunner::Outcome::Kind::Cancelled:
            ending.state = DownloadRecord::State::Cancelled;
            break;
        }
        // The runner is still sending this signal, so it is deleted later, from the event loop,
        // and its results are read before that.
        runner->deleteLater();
        on_job_ended(id, ending, reason);
    });

    DownloadRunner::Request request;
    request.ytdlp_path = tools.ytdlp_path;
    request.url = record.url;
    request.download_type = record.audio_only ? QStringLiteral("audio_only") : QStringLiteral("video_and_audio");
    (record.audio_only ? request.audio_id : request.format_id) = record.format;
    request.download_directory = record.folder;
    request.ffmpeg_path = tools.ffmpeg_path;
    // The pattern is fixed at the first start. A row that named a file
    // without one written down began with the default pattern (lists of
    // earlier versions, and the default is not written).
    if (record.name_template.isEmpty())
        record.name_template = record.file.isEmpty() ? DownloadOptions::in_force().name_template()
                                                     : DownloadOptions::default_template();
    request.name_template = record.name_template;
    request.clip = record.clip;
    // Started last, once every handler is connected, so that no early signal is lost.
    runner->start(request);
}

void DownloadQueue::start_direct(DownloadRecord &record)
{
    const quint64 id = record.id;
    auto *download = new DirectDownload(this);
    jobs_.insert(id, Job{nullptr, download});
    set_state(row_of(id), DownloadRecord::State::Downloading);
    connect(download, &DirectDownload::partial_file_created, this, [this, id](const QString &path) {
        const int row = row_of(id);
        if (row < 0)
            return;
        // Written down at once: a kill from now on leaves a file the next start resumes.
        rows_[row].file = path;
        save_changes();
    });
    // Without a known total the percent stays as it was and the size cell shows the bytes received
    // so far. With 512 of 2048 bytes the percent is 25 and the size is that of the total.
    connect(download, &DirectDownload::bytes, this, [this, id](qint64 received, qint64 total) {
        const int row = row_of(id);
        if (row < 0 || jobs_.value(id).stopping)
            return;
        DownloadRecord &running = rows_[row];
        if (total > 0)
            running.percent = std::clamp(100.0 * double(received) / double(total), 0.0, 100.0);
        running.size = ByteFormat::format_bytes(total > 0 ? total : received);
        changed(id);
        save_soon();
    });
    // result is the finished file's path when ok is true and the error text otherwise, so a
    // failure uses it both as the message and as the reason.
    connect(download, &DirectDownload::finished, this, [this, id, download](bool ok, const QString &result) {
        download->deleteLater();
        if (const int row = row_of(id); row >= 0 && !ok)
            rows_[row].file.clear();   // a failed transfer leaves no partial file
        if (ok)
            on_job_ended(id, {DownloadRecord::State::Completed, orvex::tr("download_completed_file"), result}, {});
        else
            on_job_ended(id, {DownloadRecord::State::Failed, result, {}}, result);
    });
    connect(download, &DirectDownload::cancelled, this, [this, id, download] {
        download->deleteLater();
        if (const int row = row_of(id); row >= 0)
            rows_[row].file.clear();
        on_job_ended(id, {DownloadRecord::State::Cancelled, orvex::tr("download_cancelled_msg"), {}}, {});
    });
    // The partial path is stored before on_job_ended runs. A pause that was turned into a cancel
    // while the transfer was stopping ends there as Cancelled, and discard_partial needs the path
    // to remove the file.
    connect(download, &DirectDownload::paused, this, [this, id, download](const QString &partial) {
        download->deleteLater();
        if (const int row = row_of(id); row >= 0)
            rows_[row].file = partial;
        on_job_ended(id, {DownloadRecord::State::Paused, orvex::tr("download_paused_status"), {}}, {});
    });
    save_changes();
    // An unfinished direct row keeps its partial file in `file`.
    download->start(QUrl(record.url), record.folder, record.file);
}

void DownloadQueue::discard_partial(DownloadRecord &record)
{
    // Only the program's own hidden partial file of a direct link; yt-dlp's
    // ".part" files are the user's to keep or delete.
    if (record.kind == DownloadRecord::Kind::Direct && !record.file.isEmpty()
        && DirectDownload::is_partial_file(record.file, record.folder))
        QFile::remove(record.file);
    // A yt-dlp row keeps its file, which start_media reads again to choose the name pattern if the
    // row is retried.
    if (record.kind == DownloadRecord::Kind::Direct)
        record.file.clear();
}

void DownloadQueue::stop_job(quint64 id, DownloadRecord::State then)
{
    auto job = jobs_.find(id);
    if (job == jobs_.end())
        return;
    // A second request while the run is stopping only changes what the row will become: a pause
    // followed by a cancel ends as Cancelled, without stopping the run twice.
    job->then = then;
    if (job->stopping)
        return;
    // Set before the run is told to stop, so that figures and phases arriving from then on are
    // ignored.
    job->stopping = true;
    // A runner has one way to stop, used for a pause as well as a cancel, and reports both as
    // cancelled. job->then is what tells them apart in on_job_ended.
    if (job->media)
        job->media->cancel();
    else if (job->direct && then == DownloadRecord::State::Cancelled)
        job->direct->cancel();
    else if (job->direct)
        job->direct->pause();
    const int row = row_of(id);
    if (row >= 0) {
        rows_[row].speed.clear();
        rows_[row].eta.clear();
        // Shown at once; the run ends in the background.
        set_state(row, then == DownloadRecord::State::Waiting ? DownloadRecord::State::Waiting : then);
        save_changes();
    }
    // Its place is free for the next waiting row.
    schedule();
}

void DownloadQueue::set_state(int row, DownloadRecord::State state)
{
    if (row < 0 || row >= count())
        return;
    DownloadRecord &record = rows_[row];
    // Setting the same state again sends no signal, which on_job_ended has to work around.
    if (record.state == state)
        return;
    record.state = state;
    if (!record.running()) {
        record.speed.clear();
        record.eta.clear();
    }
    Q_EMIT row_changed(row);
    report_activity();
}

void DownloadQueue::changed(quint64 id)
{
    const int row = row_of(id);
    if (row < 0)
        return;
    Q_EMIT row_changed(row);
    report_activity();
}

void DownloadQueue::on_job_ended(quint64 id, Ending ending, const QString &reason)
{
    // Taken out first, so that the schedule call at the end can start this same row again if it
    // was resumed meanwhile.
    const Job job = jobs_.take(id);
    const int row = row_of(id);
    if (row < 0) {
        schedule();
        return;
    }
    // A run stopped on purpose ends as what it was stopped for (a pause, a
    // cancel, a resume that came while it was stopping).
    const bool stopped = ending.state == DownloadRecord::State::Cancelled || ending.state == DownloadRecord::State::Paused;
    // Only a cancelled or paused end is replaced by job.then. A run that completed or failed
    // before the stop reached it keeps that result.
    if (stopped)
        ending.state = job.stopping ? job.then : DownloadRecord::State::Cancelled;
    DownloadRecord &record = rows_[row];
    if (ending.state == DownloadRecord::State::Cancelled)
        discard_partial(record);
    switch (ending.state) {
    case DownloadRecord::State::Completed:
        record.percent = 100.0;
        record.file = ending.file;
        record.error.clear();
        break;
    case DownloadRecord::State::Failed:
        record.error = one_line(reason);
        break;
    default:
        break;
    }
    record.state = DownloadRecord::State::Fetching;   // so that set_state announces the end
    set_state(row, ending.state);
    save_changes();
    Q_EMIT ended(id, ending);
    schedule();
}

void DownloadQueue::save_now()
{
    // Stopping the timer drops the pending save that this one makes needless.
    save_timer_.stop();
    if (writer_)
        writer_->save(list_json());
}

void DownloadQueue::save_soon()
{
    // A running timer is not started again; otherwise figures that change faster than the interval
    // would put the save off without end. The interval is passed each time because save_changes
    // leaves the timer set to 0.
    if (!save_timer_.isActive())
        save_timer_.start(progress_save_interval_ms);
}

void DownloadQueue::save_changes()
{
    // At the next turn of the event loop: the changes of one turn (a pause
    // of every row, a batch added) make one write.
    if (!save_timer_.isActive() || save_timer_.remainingTime() > 0)
        save_timer_.start(0);
}

void DownloadQueue::report_activity()
{
    const int running = running_count();
    const double percent = overall_percent();
    // The window shows whole percents.
    if (running == last_running_ && std::floor(percent) == std::floor(last_percent_))
        return;
    // A download that starts or ends is told at once; the figures of the ones
    // that run a few times a second, so that the window's title and captions
    // take no time from the downloads themselves.
    if (running == last_running_) {
        if (!activity_timer_.isActive())
            activity_timer_.start();
        return;
    }
    announce_activity();
}

void DownloadQueue::announce_activity()
{
    // A start or end can announce while the timer is pending, and stopping it avoids telling the
    // same figures again. They are worked out afresh here because they may have moved since the
    // timer was started.
    activity_timer_.stop();
    last_running_ = running_count();
    last_percent_ = overall_percent();
    Q_EMIT activity_changed(last_running_, last_percent_);
}

ordered_json DownloadQueue::list_json() const
{
    ordered_json value = ordered_json::object();
    // The counter is saved beside the rows so that ids of removed rows are not used again after a
    // restart: with rows 1 to 3 and row 3 removed, the next is still 4.
    value["next_id"] = next_id_;
    ordered_json rows = ordered_json::array();
    for (const DownloadRecord &record : rows_)
        rows.push_back(record.to_json());
    value["downloads"] = std::move(rows);
    return value;
}

} // namespace orvex
