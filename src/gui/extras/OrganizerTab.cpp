/*
 * Runs folder jobs on worker threads and writes their outcomes as text into one results box. A job
 * first copies what it needs on the UI thread; start() then runs the work through QtConcurrent and
 * passes the result to a lambda back on the UI thread. Organizing, the duplicate search and
 * cleaning append their outcome, while the statistics and the counts replace the whole box. This
 * class does not make one job wait for another, so outcomes appear in the order in which the jobs
 * finish. All jobs share one stop flag, which also decides whether an outcome is still shown.
 */
#include "extras/OrganizerTab.h"

#include "app/Console.h"
#include "app/WidgetFactory.h"
#include "app/WindowDirection.h"
#include "app/YouTubeDownloaderApp.h"
#include "download/FilesInUse.h"
#include "extras/FileOrganizer.h"
#include "extras/FileStatistics.h"
#include "extras/FolderCounts.h"
#include "extras/OrganizerText.h"
#include "extras/ProgramFiles.h"

#include <QFileDialog>
#include <QFutureWatcher>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

namespace orvex {

namespace {

constexpr int button_width_chars = 30;
constexpr int result_lines = 15;

} // namespace

OrganizerTab::OrganizerTab(YouTubeDownloaderApp &app, QWidget *parent)
    : QWidget(parent),
      app_(app)
{
    setup_organizer_ui();
}

// Raises the flag without waiting for the workers. They hold copies of their input and a share of
// the flag, so they need nothing from the tab. The watchers are its children and go with it, so a
// late result is not delivered.
OrganizerTab::~OrganizerTab()
{
    stop_runs();
}

// The flag is not lowered again: a job started after this call gets a raised flag and its outcome
// is not shown either. It is atomic because workers hold it on other threads.
void OrganizerTab::stop_runs()
{
    stop_->store(true);
}

void OrganizerTab::setup_organizer_ui()
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);

    folder_info_group = WidgetFactory::named(new QGroupBox(this), "folder_info_group", "folder_info");
    auto *folder_layout = new QVBoxLayout(folder_info_group);
    organizer_info_label = WidgetFactory::named(new QLabel(folder_info_group), "organizer_info_label");
    organizer_info_label->setStyleSheet(QStringLiteral("QLabel { font: 10pt 'Arial'; }"));
    // A long path wraps rather than widening the window.
    organizer_info_label->setWordWrap(true);
    organizer_info_label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    folder_layout->addWidget(organizer_info_label);
    layout->addWidget(folder_info_group);

    organization_tools_group =
        WidgetFactory::named(new QGroupBox(this), "organization_tools_group", "organization_tools");
    auto *tools_layout = new QGridLayout(organization_tools_group);
    const auto button = [this](const char *name, const char *key, const char *colour) {
        return WidgetFactory::make_button(organization_tools_group, name, key, colour, 10, button_width_chars);
    };
    organize_button = button("organize_button", "organize_by_type", "#3498db");
    duplicates_button = button("duplicates_button", "find_duplicates", "#9b59b6");
    clean_button = button("clean_button", "clean_empty_folders", "#e74c3c");
    statistics_button = button("statistics_button", "file_statistics", "#27ae60");
    change_folder_button = button("change_folder_button", "change_folder", "#f39c12");
    tools_layout->addWidget(organize_button, 0, 0);
    tools_layout->addWidget(duplicates_button, 0, 1);
    tools_layout->addWidget(clean_button, 1, 0);
    tools_layout->addWidget(statistics_button, 1, 1);
    tools_layout->addWidget(change_folder_button, 2, 0, 1, 2, Qt::AlignHCenter);
    layout->addWidget(organization_tools_group);

    results_group = WidgetFactory::named(new QGroupBox(this), "results_group", "results");
    auto *results_layout = new QVBoxLayout(results_group);
    organizer_results_text = WidgetFactory::named(new QPlainTextEdit(results_group), "organizer_results_text", "results");
    organizer_results_text->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    WindowDirection::align_with_window(organizer_results_text);
    organizer_results_text->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    organizer_results_text->setStyleSheet(QStringLiteral("QPlainTextEdit { font: 10pt 'Arial'; }"));
    // Multiplied before halving, so the odd line count loses no half line: with 16-pixel lines, 16
    // * 15 / 2 = 120 pixels.
    organizer_results_text->setMinimumHeight(organizer_results_text->fontMetrics().lineSpacing() * result_lines / 2);
    results_layout->addWidget(organizer_results_text);
    layout->addWidget(results_group, 1);

    update_texts();
    // Stands only until the counts started at the end of this method arrive and replace it.
    organizer_results_text->setPlainText(OrganizerText::welcome(app_.download_directory));

    connect(organize_button, &QPushButton::clicked, this, &OrganizerTab::organize_files);
    connect(duplicates_button, &QPushButton::clicked, this, &OrganizerTab::find_duplicate_files);
    connect(clean_button, &QPushButton::clicked, this, &OrganizerTab::clean_empty_folders);
    connect(statistics_button, &QPushButton::clicked, this, &OrganizerTab::show_file_statistics);
    connect(change_folder_button, &QPushButton::clicked, this, &OrganizerTab::change_organizer_folder);

    update_organizer_stats();
}

void OrganizerTab::update_texts()
{
    organizer_info_label->setText(OrganizerText::current_folder_line(app_.download_directory));
}

// Both changes of running_ happen on the UI thread, here and in the finished handler, so a plain
// int is enough. It goes down for stopped jobs too, before the flag is looked at.
template <typename Result>
void OrganizerTab::start(std::function<Result()> work, std::function<void(const Result &)> show)
{
    ++running_;
    auto *watcher = new QFutureWatcher<Result>(this);
    // The watcher reports on this object's (the UI) thread once the worker is done.
    connect(watcher, &QFutureWatcher<Result>::finished, this, [this, watcher, show] {
        // Not a plain delete: this handler runs inside the watcher's own signal, and result() is
        // still read from it below.
        watcher->deleteLater();
        --running_;
        // A stopped run's outcome is cut short: the window is going.
        if (stop_->load())
            return;
        show(watcher->result());
        Q_EMIT results_shown();
    });
    // Set after the connection, so that work which ends at once cannot finish before anyone
    // listens.
    watcher->setFuture(QtConcurrent::run(std::move(work)));
}

// Starts a new line only when the box has text that does not end in one: "a" followed by "b" gives
// two lines, while an empty box gets no blank line first. The cursor is a copy, so it is handed
// back to the box at the end.
void OrganizerTab::append_result(const QString &text)
{
    QTextCursor cursor = organizer_results_text->textCursor();
    cursor.movePosition(QTextCursor::End);
    // Every text goes on lines of its own, also after the counts' last line.
    const QString shown = organizer_results_text->toPlainText();
    if (!shown.isEmpty() && !shown.endsWith(QLatin1Char('\n')))
        cursor.insertText(QStringLiteral("\n"));
    cursor.insertText(text);
    organizer_results_text->setTextCursor(cursor);
    // Read after the insertion, since the maximum grows with the text.
    organizer_results_text->verticalScrollBar()->setValue(organizer_results_text->verticalScrollBar()->maximum());
}

void OrganizerTab::replace_results(const QString &text)
{
    organizer_results_text->setPlainText(text);
}

// Everything the worker needs is copied here, on the UI thread, so its lambda reaches neither app_
// nor the tab. A change of folder during the run does not affect it.
void OrganizerTab::organize_files()
{
    append_result(OrganizerText::started("organizing_files"));
    const QString folder = app_.download_directory;
    // The downloads running now, and the program's own files: they stay where they are.
    const QStringList in_use = FilesInUse::instance().stems();
    const ProgramFiles own = ProgramFiles::of_this_program(app_.ytdlp_exec_path, app_.ffmpeg_exec_path);
    // The lambda's share keeps the flag alive for the raw pointer given to the organizer, also
    // when the tab is deleted before the work ends.
    const std::shared_ptr<std::atomic_bool> stop = stop_;
    start<FileOrganizer::OrganizeResult>(
        [folder, in_use, own, stop] {
            FileOrganizer organizer(folder);
            organizer.downloads_in_use = in_use;
            organizer.program_files = own;
            organizer.stop = stop.get();
            return organizer.organize_by_type();
        },
        [this](const FileOrganizer::OrganizeResult &result) {
            if (!result.ok) {
                Console::line(QStringLiteral("❌ Error organizing files: ") + result.error);
                append_result(OrganizerText::organize_failed(result.error));
                return;
            }
            append_result(OrganizerText::organized(result));
        });
}

// The pairs are only turned into text; nothing in this tab acts on them.
void OrganizerTab::find_duplicate_files()
{
    append_result(OrganizerText::started("searching_duplicates"));
    const QString folder = app_.download_directory;
    const std::shared_ptr<std::atomic_bool> stop = stop_;
    start<QList<DuplicatePair>>(
        [folder, stop] {
            FileOrganizer organizer(folder);
            organizer.stop = stop.get();
            return organizer.find_duplicates();
        },
                                [this](const QList<DuplicatePair> &pairs) {
                                    append_result(OrganizerText::duplicates(pairs));
                                });
}

// The program's own files go along as for organizing. The outcome is a plain count, and 0 is
// passed to the text like any other number.
void OrganizerTab::clean_empty_folders()
{
    append_result(OrganizerText::started("cleaning_folders"));
    const QString folder = app_.download_directory;
    const ProgramFiles own = ProgramFiles::of_this_program(app_.ytdlp_exec_path, app_.ffmpeg_exec_path);
    const std::shared_ptr<std::atomic_bool> stop = stop_;
    start<int>(
        [folder, own, stop] {
            FileOrganizer organizer(folder);
            organizer.program_files = own;
            organizer.stop = stop.get();
            return organizer.clean_empty_folders();
        },
               [this](const int &removed) { append_result(OrganizerText::cleaned(removed)); });
}

// The outcome replaces the whole box, so the started line appended here disappears with the
// earlier results.
void OrganizerTab::show_file_statistics()
{
    append_result(OrganizerText::started("calculating_stats"));
    const QString folder = app_.download_directory;
    const std::shared_ptr<std::atomic_bool> stop = stop_;
    start<FileStatistics>([folder, stop] { return FileStatistics::collect(folder, stop.get()); },
                          [this](const FileStatistics &statistics) {
                              replace_results(OrganizerText::statistics(statistics));
                          });
}

// Writes no started line: the box keeps its text until the counts arrive. Runs once at
// construction and again after each change of folder.
void OrganizerTab::update_organizer_stats()
{
    const QString folder = app_.download_directory;
    const std::shared_ptr<std::atomic_bool> stop = stop_;
    start<FolderCounts>([folder, stop] { return FolderCounts::count(folder, stop.get()); },
                        [this](const FolderCounts &counts) { replace_results(OrganizerText::folder_counts(counts)); });
}

// A cancelled dialog returns an empty path and changes nothing. Otherwise the folder is set first,
// because update_texts() and update_organizer_stats() read it back from app_. Jobs already under
// way go on with the folder they copied.
void OrganizerTab::change_organizer_folder()
{
    const QString folder =
        QFileDialog::getExistingDirectory(this, QStringLiteral("اختر مجلداً للتنظيم"), app_.download_directory);
    if (folder.isEmpty())
        return;
    // Also refreshes the Download tab's folder line and this tab's.
    app_.set_download_directory(folder);
    update_texts();
    append_result(OrganizerText::folder_changed(folder));
    update_organizer_stats();
}

} // namespace orvex
