/*
 * Runs one yt-dlp child over a list of addresses and follows it by two routes: the lines it prints
 * and repeated looks at the download folder. start() reads the folder's names on a worker and then
 * launches the child; output lines and a timer call scan(), and the child's end leads to closing
 * scans before finish() reports. Worker results return through watchers to this object's thread,
 * where the members change. generation_ tells which run a late answer belongs to, so one from an
 * ended run is dropped.
 */
#include "batch/MultiItemRun.h"

#include "app/ProcessRunner.h"
#include "batch/BatchFile.h"
#include "batch/NewFileCount.h"
#include "download/ProgressParser.h"

#include <QFileInfo>
#include <QFutureWatcher>
#include <QStandardPaths>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

namespace orvex {

namespace {

const QString owner_name = QStringLiteral("multi_item");
const QString ytdlp_error_mark = QStringLiteral("ERROR:");

// Whether the program file a run names is there at all (a bare name is looked up on PATH).
bool multi_item_program_exists(const QString &program)
{
    if (program.isEmpty())
        return false;
    if (program.contains(u'/') || program.contains(u'\\'))
        return QFileInfo::exists(program);
    return !QStandardPaths::findExecutable(program).isEmpty();
}

} // namespace

int MultiItemRun::Outcome::failed_items() const
{
    // Past this check total is at least 1, so the clamp below has a valid range.
    if (exit_code == 0 || total <= 0)
        return 0;
    // For 5 items, 7 error lines count as 5 failures; with no error line and 3 files counted, the
    // result is 2.
    if (error_lines > 0)
        return std::clamp(error_lines, 1, total);
    return std::max(0, total - completed);
}

QString MultiItemRun::Outcome::failure_reason() const
{
    if (failed_to_start)
        return error;
    if (!last_error.isEmpty())
        return last_error;
    return QStringLiteral("yt-dlp exited with code %1").arg(exit_code);
}

MultiItemRun::MultiItemRun(QObject *parent)
    : QObject(parent)
{
    qRegisterMetaType<orvex::MultiItemRun::Outcome>();
    connect(&scan_timer_, &QTimer::timeout, this, &MultiItemRun::scan);
}

// Children are deleted in ~QObject, after this class's members are gone, so the runner's signals
// must be cut off here.
MultiItemRun::~MultiItemRun()
{
    // The runner, a child of this object, ends its program as it goes.
    if (runner_)
        runner_->disconnect(this);
}

double MultiItemRun::overall_percent(int completed, double file_percent, int total)
{
    if (total <= 0)
        return 0.0;
    const double share = std::clamp(file_percent, 0.0, 100.0) / 100.0;
    // 3 files done and the next at 50 percent, of 10, give 35.0; with all 10 counted the cap holds
    // the value at 99.9.
    return std::clamp((completed + share) / total * 100.0, 0.0, 99.9);
}

void MultiItemRun::start(Request request)
{
    Q_ASSERT(!running_);
    if (running_)
        return;
    request_ = std::move(request);
    total_ = request_.item_count;
    initial_.clear();
    counted_.clear();
    outcome_ = Outcome();
    closing_scans_ = -1;
    scanning_ = false;
    scan_again_ = false;
    running_ = true;
    const quint64 generation = ++generation_;
    // What the folder holds before the run does not count; it is read off the UI thread.
    auto *watcher = new QFutureWatcher<QSet<QString>>(this);
    // The child starts only once initial_ is filled, otherwise a file it finishes quickly could
    // pass for an old one. A cancel during this read changes generation_, and launch() is then not
    // reached.
    connect(watcher, &QFutureWatcher<QSet<QString>>::finished, this, [this, watcher, generation] {
        watcher->deleteLater();
        if (generation != generation_)
            return;
        initial_ = watcher->result();
        launch();
    });
    watcher->setFuture(QtConcurrent::run(&NewFileCount::names, request_.folder));
}

void MultiItemRun::launch()
{
    auto *runner = new ProcessRunner(this);
    runner_ = runner;
    runner->set_owner(owner_name);
    runner->set_channels(ProcessRunner::Channels::Merged);
    connect(runner, &ProcessRunner::line, this, &MultiItemRun::on_line);
    connect(runner, &ProcessRunner::finished, this, [this, runner](const ProcessRunner::Result &result) {
        runner->deleteLater();
        on_child_finished(result);
    });
    // The floor of 100 ms keeps a zero or tiny interval from firing the timer on nearly every pass
    // of the event loop.
    scan_timer_.start(std::max(100, request_.scan_interval_ms));
    runner->start(request_.ytdlp_path, request_.arguments);
    if (running_)
        Q_EMIT started();
}

void MultiItemRun::on_line(const QString &line)
{
    // An address yt-dlp gave up on (it goes on with the next one).
    const QString trimmed = line.trimmed();
    if (trimmed.startsWith(ytdlp_error_mark)) {
        ++outcome_.error_lines;
        QString error = trimmed.mid(ytdlp_error_mark.size()).trimmed();
        // yt-dlp's request to report the fault upstream says nothing about this address.
        const qsizetype report_request = error.indexOf(QLatin1String("; please report this issue on "));
        // Cuts only when some text stands before the phrase, so last_error is not emptied by it.
        if (report_request > 0)
            error.truncate(report_request);
        outcome_.last_error = error;
    }
    const ProgressParser::Update update = ProgressParser::parse_line(line);
    if (update.percent)
        Q_EMIT progress(overall_percent(completed(), *update.percent, total_));
    if (!update.speed.isEmpty())
        Q_EMIT speed_changed(update.speed);
    if (!update.eta.isEmpty())
        Q_EMIT eta_changed(update.eta);
    // A file is done (or was there already, or is being merged into its last form): look again.
    if (update.complete || update.already_downloaded || update.file_role == ProgressParser::FileRole::Merged)
        scan();
}

void MultiItemRun::on_child_finished(const ProcessRunner::Result &result)
{
    if (!running_ || result.stopped)
        return; // a cancel has reported already
    scan_timer_.stop();
    outcome_.exit_code = result.exit_code;
    outcome_.failed_to_start = result.failed_to_start;
    outcome_.error = result.error;
    // The runner's own error text stays when the program is found but still could not start.
    if (result.failed_to_start && !multi_item_program_exists(request_.ytdlp_path))
        outcome_.error = QStringLiteral("Please ensure yt-dlp is available in the correct path.");
    // Two more looks at the folder: one now, one a moment later for files
    // that yt-dlp or ffmpeg still renamed as they ended.
    closing_scans_ = 2;
    // A scan under way may have read the folder before the child ended, so it does not count as a
    // closing one; scan_again_ has a fresh one follow it.
    if (scanning_)
        scan_again_ = true;
    else
        scan();
}

void MultiItemRun::scan()
{
    if (!running_)
        return;
    // One scan at a time: requests arriving meanwhile merge into a single repeat, and counted_
    // does not change under the scan that was given it.
    if (scanning_) {
        scan_again_ = true;
        return;
    }
    scanning_ = true;
    const quint64 generation = generation_;
    auto *watcher = new QFutureWatcher<QStringList>(this);
    connect(watcher, &QFutureWatcher<QStringList>::finished, this, [this, watcher, generation] {
        watcher->deleteLater();
        if (generation != generation_)
            return;
        scanning_ = false;
        const QStringList found = watcher->result();
        if (!found.isEmpty()) {
            for (const QString &name : found)
                counted_.insert(name);
            // 4 files of 5 give 80.0; the cap of 99 keeps a full count from showing as complete
            // before finished() is emitted.
            if (total_ > 0)
                Q_EMIT progress(std::min(99.0, double(completed()) / total_ * 100.0));
            Q_EMIT counted(completed(), total_);
        }
        if (scan_again_) {
            scan_again_ = false;
            scan();
            return;
        }
        // closing_scans_ is -1 while the child runs, so neither branch is taken. After its end the
        // first closing scan takes it from 2 to 1 and sets up the delayed one; that scan takes it
        // from 1 to 0 and ends the run.
        if (closing_scans_ > 0 && --closing_scans_ == 1) {
            QTimer::singleShot(std::max(0, request_.final_scan_delay_ms), this, [this, generation] {
                if (generation == generation_)
                    scan();
            });
        } else if (closing_scans_ == 0) {
            finish();
        }
    });
    // The worker gets its own copies of the folder name and both sets, so it does not touch this
    // object's members.
    watcher->setFuture(QtConcurrent::run(&NewFileCount::newly_finished, request_.folder, initial_, counted_));
}

void MultiItemRun::cancel()
{
    if (!running_)
        return;
    // Outdates the folder reads and delayed scans still pending before the child is taken down;
    // the runner is disconnected first, so its end does not reach on_child_finished().
    ++generation_;
    if (runner_) {
        runner_->disconnect(this);
        runner_->kill();
        ProcessRunner::discard(runner_, this, 0);
    }
    outcome_.cancelled = true;
    finish();
}

void MultiItemRun::finish()
{
    // Also outdates a scan in flight when the run ends, whose result would otherwise land in the
    // next run's counted_.
    ++generation_;
    scan_timer_.stop();
    running_ = false;
    scanning_ = false;
    request_.batch_file.reset();
    outcome_.completed = completed();
    outcome_.total = total_;
    // A slot may call start() from within this signal, as running_ is already false, and that
    // resets outcome_; the copy keeps the reported values intact.
    const Outcome outcome = outcome_;
    Q_EMIT finished(outcome);
}

} // namespace orvex
