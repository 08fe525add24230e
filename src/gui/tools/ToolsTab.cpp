#include "tools/ToolsTab.h"

#include "app/AppPaths.h"
#include "app/Captions.h"
#include "app/Console.h"
#include "app/Platform.h"
#include "app/YouTubeDownloaderApp.h"
#include "download/ByteFormat.h"
#include "download/DownloadTab.h"
#include "i18n/LanguageManager.h"
#include "i18n/TextFormat.h"
#include "options/DownloadOptionsDialog.h"
#include "tools/FfmpegLocator.h"
#include "tools/SelfTestDialog.h"
#include "tools/TempCleanupJob.h"
#include "downloads/DownloadQueue.h"
#include "tools/ToolProbe.h"
#include "tools/ToolStatus.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSysInfo>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace orvex {

namespace {

QString button_style(const char *background, int point_size = 12)
{
    return QStringLiteral("QPushButton { background: %1; color: white; font: bold %2pt 'Arial'; padding: 4px 12px; }"
                          "QPushButton:disabled { color: #dddddd; }")
        .arg(QLatin1String(background))
        .arg(point_size);
}

QPushButton *make_button(QWidget *parent, const char *object_name, const char *key, const char *background,
                         int point_size = 12, int width_chars = 20)
{
    auto *button = new QPushButton(parent);
    button->setObjectName(QString::fromLatin1(object_name));
    Captions::set_caption(button, key);
    button->setStyleSheet(button_style(background, point_size));
    button->setMinimumWidth(button->fontMetrics().averageCharWidth() * width_chars);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

QGroupBox *make_group(QWidget *parent, const char *object_name, const char *key)
{
    auto *group = new QGroupBox(parent);
    group->setObjectName(QString::fromLatin1(object_name));
    Captions::set_caption(group, key);
    return group;
}

} // namespace

QString ToolsTab::system_info_text(const QString &program_dir, const QString &download_dir)
{
    const QString system = SYSTEM() + QLatin1Char(' ') + QSysInfo::kernelVersion();
    const QString runtime = QStringLiteral("Qt ") + QString::fromLatin1(qVersion());
    return QStringList{QString(),
                       QStringLiteral("  • ") + orvex::tr("operating_system") + QStringLiteral(": ")
                           + TextFormat::isolate(system),
                       QStringLiteral("  • ") + orvex::tr("runtime_version") + QStringLiteral(": ")
                           + TextFormat::isolate(runtime),
                       QStringLiteral("  • ") + orvex::tr("program_folder") + QStringLiteral(": ")
                           + TextFormat::isolate_ltr(QDir::toNativeSeparators(program_dir)),
                       QStringLiteral("  • ") + orvex::tr("download_folder") + QStringLiteral(": ")
                           + TextFormat::isolate_ltr(QDir::toNativeSeparators(download_dir))}
        .join(QLatin1Char('\n'));
}

ToolsTab::ToolsTab(YouTubeDownloaderApp &app, QWidget *parent)
    : QWidget(parent),
      app_(app),
      update_check_(new UpdateCheck(this)),
      cleanup_job_(new TempCleanupJob(this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);

    tools_title_label = new QLabel(this);
    tools_title_label->setObjectName(QStringLiteral("tools_title_label"));
    Captions::set_text(tools_title_label, "tools_title");
    tools_title_label->setStyleSheet(QStringLiteral("QLabel { font: bold 12pt 'Arial'; color: #2c3e50; }"));
    layout->addWidget(tools_title_label);

    ytdlp_frame = make_group(this, "ytdlp_frame", "ytdlp_tools");
    auto *ytdlp_layout = new QVBoxLayout(ytdlp_frame);
    ytdlp_info_label = new QLabel(orvex::tr("checking_ytdlp"), ytdlp_frame);
    ytdlp_info_label->setObjectName(QStringLiteral("ytdlp_info_label"));
    update_ytdlp_button = make_button(ytdlp_frame, "update_ytdlp_button", "download_ytdlp", "#9b59b6");
    check_updates_button = make_button(ytdlp_frame, "check_updates_button", "check_updates", "#3498db");
    ytdlp_layout->addWidget(ytdlp_info_label);
    ytdlp_layout->addWidget(update_ytdlp_button, 0, Qt::AlignHCenter);
    ytdlp_layout->addWidget(check_updates_button, 0, Qt::AlignHCenter);
    layout->addWidget(ytdlp_frame);

    ffmpeg_frame = make_group(this, "ffmpeg_frame", "ffmpeg_tools");
    auto *ffmpeg_layout = new QVBoxLayout(ffmpeg_frame);
    ffmpeg_tools_info_label = new QLabel(orvex::tr("checking_ffmpeg"), ffmpeg_frame);
    ffmpeg_tools_info_label->setObjectName(QStringLiteral("ffmpeg_tools_info_label"));
    download_ffmpeg_button = make_button(ffmpeg_frame, "download_ffmpeg_button", "download_ffmpeg", "#16a085");
    ffmpeg_layout->addWidget(ffmpeg_tools_info_label);
    ffmpeg_layout->addWidget(download_ffmpeg_button, 0, Qt::AlignHCenter);
    if constexpr (IS_LINUX) {
        auto *note = new QLabel(orvex::tr("linux_ffmpeg_note"), ffmpeg_frame);
        note->setObjectName(QStringLiteral("linux_ffmpeg_note"));
        note->setStyleSheet(QStringLiteral("QLabel { color: grey; font: 9pt 'Arial'; }"));
        note->setAlignment(Qt::AlignLeft);
        ffmpeg_layout->addWidget(note);
    }
    layout->addWidget(ffmpeg_frame);

    cleanup_frame = make_group(this, "cleanup_frame", "system_cleanup");
    auto *cleanup_layout = new QVBoxLayout(cleanup_frame);
    cleanup_button = make_button(cleanup_frame, "cleanup_button", "clean_temp", "#e74c3c");
    cleanup_layout->addWidget(cleanup_button, 0, Qt::AlignHCenter);
    layout->addWidget(cleanup_frame);

    system_frame = make_group(this, "system_frame", "system_info");
    auto *system_layout = new QVBoxLayout(system_frame);
    test_button = make_button(system_frame, "test_button", "test_all", "#3498db", 10, 25);
    tools_download_options_button = make_button(system_frame, "tools_download_options_button",
                                                "download_options_button", "#27ae60", 10, 0);
    system_info_label = new QLabel(system_info_text(app_.script_dir, app_.download_directory), system_frame);
    system_info_label->setObjectName(QStringLiteral("system_info_label"));
    system_info_label->setStyleSheet(QStringLiteral("QLabel { font: 9pt 'Arial'; }"));
    system_info_label->setAlignment(Qt::AlignLeft);
    system_info_label->setWordWrap(true);
    // Arabic readers get a mirrored window; this keeps the left-to-right one.
    mirror_layout_check = new QCheckBox(system_frame);
    mirror_layout_check->setObjectName(QStringLiteral("mirror_layout_check"));
    Captions::set_caption(mirror_layout_check, "mirror_layout_arabic");
    mirror_layout_check->setChecked(lang().mirror_layout());
    auto *test_row = new QHBoxLayout();
    test_row->addStretch(1);
    test_row->addWidget(test_button);
    test_row->addSpacing(10);
    test_row->addWidget(tools_download_options_button);
    test_row->addSpacing(10);
    test_row->addWidget(mirror_layout_check);
    test_row->addStretch(1);
    system_layout->addLayout(test_row);
    system_layout->addWidget(system_info_label);
    layout->addWidget(system_frame);
    layout->addStretch(1);

    connect(update_ytdlp_button, &QPushButton::clicked, this, &ToolsTab::update_ytdlp_gui);
    connect(mirror_layout_check, &QCheckBox::toggled, this, [this](bool checked) { app_.set_mirror_layout(checked); });
    connect(check_updates_button, &QPushButton::clicked, this, &ToolsTab::manual_check_updates);
    connect(download_ffmpeg_button, &QPushButton::clicked, this, &ToolsTab::download_ffmpeg_gui);
    connect(cleanup_button, &QPushButton::clicked, this, &ToolsTab::cleanup_temp_files);
    connect(test_button, &QPushButton::clicked, this, &ToolsTab::test_all_features);
    connect(tools_download_options_button, &QPushButton::clicked, this,
            [this] { DownloadOptionsDialog::show_for(app_); });

    connect(update_check_, &UpdateCheck::update_notice, this, &ToolsTab::show_update_notice);
    connect(update_check_, &UpdateCheck::status, this,
            [this](const QString &text) { app_.download_tab->status_label->setText(text); });
    connect(update_check_, &UpdateCheck::offer_update, this, [this](const QString &installed, const QString &latest) {
        const auto answer = QMessageBox::question(this, orvex::tr("update_available"),
                                                  UpdateCheck::manual_question(installed, latest));
        if (answer == QMessageBox::Yes)
            update_ytdlp_gui();
    });
    connect(update_check_, &UpdateCheck::up_to_date, this, [this](const QString &installed) {
        QMessageBox::information(this, orvex::tr("no_updates"), UpdateCheck::up_to_date_message(installed));
    });
    connect(cleanup_job_, &TempCleanupJob::finished, this, &ToolsTab::on_cleanup_finished);

    update_tools_info();
}

void ToolsTab::update_tools_info()
{
    // Only the newest refresh may write the lines; an older one still running is ignored.
    const int generation = ++info_generation_;
    const QString ytdlp = app_.ytdlp_exec_path;
    const QString ffmpeg = app_.ffmpeg_exec_path;

    auto refresh_ffmpeg = [this, generation, ffmpeg] {
        ToolProbe::check_ffmpeg(ffmpeg, this, [this, generation](const ToolCheck &check) {
            if (generation != info_generation_)
                return;
            if (check.state == ToolCheck::State::Failed)
                Console::line(QStringLiteral("Error checking FFmpeg: ") + check.error);
            ffmpeg_tools_info_label->setText(ToolStatus::ffmpeg_info_line(check));
            Q_EMIT tools_info_updated();
        });
    };

    const bool file_exists = !ytdlp.isEmpty() && QFileInfo(ytdlp).isFile();
    if (ytdlp.isEmpty() || !file_exists) {
        ToolCheck none;
        none.state = ytdlp.isEmpty() ? ToolCheck::State::NotFound : ToolCheck::State::Failed;
        ytdlp_info_label->setText(ToolStatus::ytdlp_info_line(none, file_exists));
        refresh_ffmpeg();
        return;
    }
    if (!IS_WINDOWS && !QFileInfo(ytdlp).isExecutable()) {
        Platform::make_executable(ytdlp);
    }
    ToolProbe::check_ytdlp(ytdlp, this, [this, generation, refresh_ffmpeg](const ToolCheck &check) {
        if (generation != info_generation_)
            return;
        if (check.state == ToolCheck::State::Failed)
            Console::line(QStringLiteral("Error checking yt-dlp: ") + check.error);
        ytdlp_info_label->setText(ToolStatus::ytdlp_info_line(check, true));
        refresh_ffmpeg();
    });
}

void ToolsTab::start_indeterminate_progress()
{
    app_.download_tab->progress_bar->setRange(0, 0);
}

void ToolsTab::stop_progress()
{
    QProgressBar *bar = app_.download_tab->progress_bar;
    bar->setRange(0, 100);
    bar->setValue(0);
    app_.download_tab->progress_label->setText(QStringLiteral("0%"));
}

void ToolsTab::update_ytdlp_gui()
{
    app_.download_tab->status_label->setText(orvex::tr("downloading_ytdlp"));
    update_ytdlp_button->setEnabled(false);
    app_.notebook->setCurrentWidget(app_.download_tab);
    start_indeterminate_progress();
    app_.download_tab->progress_label->setText(orvex::tr("downloading"));

    const QString destination = YtdlpFetcher::fetch_destination();
    auto *fetcher = new YtdlpFetcher(this);
    ytdlp_fetcher_ = fetcher;
    connect(fetcher, &YtdlpFetcher::progress, this, [this](double percent) {
        app_.download_tab->progress_label->setText(orvex::tr("downloading") + QStringLiteral(": ")
                                                   + QString::number(percent, 'f', 1) + QLatin1Char('%'));
    });
    connect(fetcher, &YtdlpFetcher::finished, this, [this, fetcher, destination](bool ok, const QString &message) {
        fetcher->deleteLater();
        finish_update(ok, message, YtdlpFetcher::effective_destination(destination));
    });
    fetcher->download_ytdlp_executable(destination);
}

void ToolsTab::finish_update(bool success, const QString &message, const QString &destination_path)
{
    stop_progress();
    update_ytdlp_button->setEnabled(true);
    if (!success) {
        app_.download_tab->status_label->setText(orvex::tr("download_failed"));
        QMessageBox::critical(this, orvex::tr("error"), orvex::tr("download_failed") + QStringLiteral(": ") + message);
        return;
    }
    app_.ytdlp_exec_path = destination_path;
    if constexpr (!IS_WINDOWS) {
        Platform::make_executable(destination_path);
    }
    app_.setup_ffmpeg_environment();
    update_tools_info();
    app_.download_tab->progress_bar->setValue(100);
    app_.download_tab->progress_label->setText(QStringLiteral("100%"));
    app_.download_tab->status_label->setText(orvex::tr("download_completed"));
    QMessageBox::information(this, orvex::tr("success"), orvex::tr("ytdlp_updated_success"));
    QTimer::singleShot(3000, this, [this] { app_.download_tab->progress_bar->setValue(0); });
    QTimer::singleShot(3000, this, [this] { app_.download_tab->progress_label->setText(QStringLiteral("0%")); });
}

void ToolsTab::set_ffmpeg_button(const QString &text, const char *colour, bool enabled)
{
    download_ffmpeg_button->setText(TextFormat::caption(text));
    download_ffmpeg_button->setStyleSheet(button_style(colour));
    download_ffmpeg_button->setEnabled(enabled);
}

void ToolsTab::download_ffmpeg_gui()
{
    if (ffmpeg_fetcher_ && ffmpeg_fetcher_->is_running())
        return;
    set_ffmpeg_button(orvex::tr("downloading"), "#7f8c8d", false);
    app_.download_tab->status_label->setText(
        TextFormat::fill(orvex::tr("downloading_ffmpeg"), {{QStringLiteral("p"), 0.0}}));

    if (!FfmpegLocator::find_ffmpeg_executable().isEmpty()) {
        const auto answer =
            QMessageBox::question(this, orvex::tr("ffmpeg_found_title"), orvex::tr("ffmpeg_found_message"));
        if (answer != QMessageBox::Yes) {
            set_ffmpeg_button(orvex::tr("download_ffmpeg"), "#16a085", true);
            app_.download_tab->status_label->setText(orvex::tr("ffmpeg_download_cancelled"));
            return;
        }
    }
    start_indeterminate_progress();
    app_.notebook->setCurrentWidget(app_.download_tab);

    auto *fetcher = new FfmpegFetcher(this);
    ffmpeg_fetcher_ = fetcher;
    connect(fetcher, &FfmpegFetcher::progress, this, [this](double percent) {
        app_.download_tab->progress_label->setText(orvex::tr("downloading") + QStringLiteral(": ")
                                                   + QString::number(percent, 'f', 1) + QLatin1Char('%'));
    });
    connect(fetcher, &FfmpegFetcher::finished, this, [this, fetcher](bool ok, const QString &message) {
        fetcher->deleteLater();
        finish_ffmpeg_download(ok, message);
    });
    // The fetcher puts the programs into ffmpeg/bin below the folder it is given: the data folder in use.
    fetcher->download_ffmpeg_executable(QDir::cleanPath(AppPaths::get_ffmpeg_bin_dir() + QStringLiteral("/../..")));
}

void ToolsTab::finish_ffmpeg_download(bool success, const QString &message)
{
    stop_progress();
    download_ffmpeg_button->setEnabled(true);
    if (!success) {
        set_ffmpeg_button(orvex::tr("download_ffmpeg"), "#e74c3c", true);
        QMessageBox::critical(this, orvex::tr("error"), message);
        app_.download_tab->status_label->setText(orvex::tr("ffmpeg_download_failed"));
        return;
    }
    set_ffmpeg_button(orvex::tr("download_success"), "#27ae60", true);
    app_.setup_ffmpeg_environment();
    QMessageBox::information(this, orvex::tr("success"), message);
    app_.download_tab->status_label->setText(orvex::tr("ffmpeg_download_success"));
    update_tools_info();
}

void ToolsTab::show_update_notice(const QString &installed, const QString &latest)
{
    const auto answer =
        QMessageBox::question(this, orvex::tr("update_available"), UpdateCheck::notice_question(installed, latest));
    if (answer == QMessageBox::Yes)
        update_ytdlp_gui();
}

void ToolsTab::manual_check_updates()
{
    app_.download_tab->status_label->setText(orvex::tr("checking_updates"));
    update_check_->manual_check_updates(app_.ytdlp_exec_path);
}

void ToolsTab::cleanup_temp_files()
{
    TempCleaner::Folders folders = TempCleaner::current_folders(app_.download_directory);
    folders.program_dir = app_.script_dir;
    folders.kept_prefixes = app_.download_queue->resumable_file_prefixes();
    if (!cleanup_job_->start(folders))
        return; // one clean-up at a time
    cleanup_button->setEnabled(false);
}

void ToolsTab::on_cleanup_finished(const TempCleaner::Result &result)
{
    cleanup_button->setEnabled(true);
    if (!result.failure.isEmpty()) {
        QMessageBox::critical(this, orvex::tr("error"),
                              QStringLiteral("Cannot clean temporary files: ") + result.failure);
    } else if (result.files_deleted > 0) {
        QString text = TextFormat::fill(orvex::tr("cleaned_temp_files"), {{QStringLiteral("count"), result.files_deleted}})
                       + QStringLiteral("\n💾 ") + orvex::tr("freed_space") + QStringLiteral(": ")
                       + ByteFormat::format_bytes(result.bytes_freed);
        if (result.folders_removed > 0) {
            text += QStringLiteral("\n📁 ")
                    + TextFormat::fill(orvex::tr("deleted_folders"), {{QStringLiteral("count"), result.folders_removed}});
        }
        app_.download_tab->status_label->setText(TextFormat::fill(
            orvex::tr("cleaned_temp_files_status"), {{QStringLiteral("count"), result.files_deleted}}));
        QMessageBox::information(this, orvex::tr("success"), text);
    } else {
        app_.download_tab->status_label->setText(orvex::tr("no_temp_files_status"));
        QMessageBox::information(this, orvex::tr("info"), orvex::tr("no_temp_files"));
    }
    Q_EMIT cleanup_finished(result);
}

void ToolsTab::test_all_features()
{
    SelfTestDialog dialog(app_, this);
    dialog.exec();
}

} // namespace orvex
