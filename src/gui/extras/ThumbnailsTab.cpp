/*
 * Shows a page's thumbnail and saves it as a picture, which can also be put into the page's video.
 * Preview and download share the address entry and the status label but no picture: a download
 * fetches its own. The preview runs in a member object whose signals, connected in the
 * constructor, fill the preview label. The download goes through nested callbacks, from the saved
 * picture to the search for a video and then the embedding. Both paths report their end with a
 * signal of their own.
 */
#include "extras/ThumbnailsTab.h"

#include "app/Console.h"
#include "app/EditOperations.h"
#include "app/WidgetFactory.h"
#include "app/WindowDirection.h"
#include "app/YouTubeDownloaderApp.h"
#include "extras/MediaEmbedder.h"
#include "extras/ThumbnailManager.h"
#include "extras/ThumbnailPreview.h"
#include "i18n/LanguageManager.h"
#include "i18n/TextFormat.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace orvex {

namespace {

// A quality button: key names the translated caption, code is what thumbnail_quality() returns and
// the downloader gets. The two need not resemble each other: "medium_quality" goes with "jpg".
struct Quality
{
    const char *key;
    const char *code;
};
// The order gives the button ids and the rows on screen; the first entry is the one checked at the
// start.
constexpr Quality qualities[] = {{"max_quality", "max"}, {"medium_quality", "jpg"}, {"normal_thumbnail", "normal"}};

} // namespace

// The preview object is made before the body runs, as the connects at its end need it, and it
// takes the tab as its parent.
ThumbnailsTab::ThumbnailsTab(YouTubeDownloaderApp &app, QWidget *parent)
    : QWidget(parent),
      app_(app),
      preview_(new ThumbnailPreview(this))
{
    const QString label_style = QStringLiteral("QLabel { font: 10pt 'Arial'; }");
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);

    auto *url_row = new QHBoxLayout();
    url_label = WidgetFactory::make_label(this, "thumbnail_url_label", "video_url", label_style);
    thumbnail_url_entry = WidgetFactory::named(new QLineEdit(this), "thumbnail_url_entry", "video_url");
    WindowDirection::keep_left_to_right({thumbnail_url_entry});
    thumbnail_url_entry->setMinimumWidth(thumbnail_url_entry->fontMetrics().averageCharWidth() * 40);
    EditOperations::install_context_menu(thumbnail_url_entry);
    url_label->setBuddy(thumbnail_url_entry);
    paste_button = WidgetFactory::make_button(this, "thumbnail_paste_button", "paste", "#FF9800", 10);
    url_row->addWidget(url_label);
    url_row->addWidget(thumbnail_url_entry, 1);
    url_row->addWidget(paste_button);
    layout->addLayout(url_row);

    auto *options_row = new QHBoxLayout();
    auto *quality_frame = WidgetFactory::named(new QGroupBox(this), "thumbnail_quality_group", "thumbnail_quality");
    auto *quality_layout = new QVBoxLayout(quality_frame);
    quality_group = new QButtonGroup(this);
    int index = 0;
    for (const Quality &quality : qualities) {
        // Not relabelled on a language switch.
        auto *radio = new QRadioButton(TextFormat::caption(orvex::tr(quality.key)), quality_frame);
        radio->setObjectName(QStringLiteral("thumbnail_quality_") + QLatin1String(quality.code));
        radio->setProperty("code", QString::fromLatin1(quality.code));
        // The id is handed over before index grows, so "max" gets 0 and is the button(0) checked
        // below.
        quality_group->addButton(radio, index++);
        quality_layout->addWidget(radio);
    }
    quality_group->button(0)->setChecked(true);
    options_row->addWidget(quality_frame);
    auto *checks = new QVBoxLayout();
    save_separate_check = WidgetFactory::named(new QCheckBox(this), "save_separate_check", "save_separate");
    // Checked from the start, so an embedded picture also stays on disk unless the user unticks
    // this.
    save_separate_check->setChecked(true);
    embed_thumbnail_check = WidgetFactory::named(new QCheckBox(this), "embed_thumbnail_check", "embed_thumbnail");
    checks->addWidget(save_separate_check);
    checks->addWidget(embed_thumbnail_check);
    checks->addStretch(1);
    options_row->addLayout(checks, 1);
    layout->addLayout(options_row);

    auto *preview_frame = WidgetFactory::named(new QGroupBox(this), "thumbnail_preview_group", "preview");
    auto *preview_layout = new QVBoxLayout(preview_frame);
    thumbnail_preview_label =
        WidgetFactory::make_label(preview_frame, "thumbnail_preview_label", "thumbnail_preview_placeholder",
                                  QStringLiteral("QLabel { font: 10pt 'Arial'; background: #f8f9fa; }"));
    thumbnail_preview_label->setAlignment(Qt::AlignCenter);
    // Keeps a place ten text lines high for the picture; the placeholder text alone would need far
    // less.
    thumbnail_preview_label->setMinimumHeight(thumbnail_preview_label->fontMetrics().lineSpacing() * 10);
    preview_layout->addWidget(thumbnail_preview_label);
    layout->addWidget(preview_frame, 1);

    auto *buttons = new QHBoxLayout();
    download_button = WidgetFactory::make_button(this, "download_thumbnail_button", "download_thumbnail", "#27ae60", 10, 20);
    preview_button = WidgetFactory::make_button(this, "preview_thumbnail_button", "preview", "#3498db", 10, 20);
    buttons->addStretch(1);
    buttons->addWidget(download_button);
    buttons->addWidget(preview_button);
    buttons->addStretch(1);
    layout->addLayout(buttons);

    thumbnail_status_label = WidgetFactory::make_label(
        this, "thumbnail_status_label", "ready_for_thumbnail",
        QStringLiteral("QLabel { font: 10pt 'Arial'; background: #ecf0f1; padding: 3px; }"));
    thumbnail_status_label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    thumbnail_status_label->setWordWrap(true);
    layout->addWidget(thumbnail_status_label);

    connect(paste_button, &QPushButton::clicked, this, [this] { EditOperations::paste_to_entry(thumbnail_url_entry); });
    connect(preview_button, &QPushButton::clicked, this, &ThumbnailsTab::preview_thumbnail);
    connect(download_button, &QPushButton::clicked, this, &ThumbnailsTab::download_thumbnail);
    // The image is kept for preview_image(), while the label gets a pixmap made from it. The
    // signal comes last, so a directly connected slot finds the picture and the status already in
    // place.
    connect(preview_, &ThumbnailPreview::loaded, this, [this](const QImage &image) {
        preview_image_ = image;
        thumbnail_preview_label->setPixmap(QPixmap::fromImage(image));
        // The picture, not the placeholder, is what shows now.
        thumbnail_preview_label->setAccessibleName(orvex::tr("video_thumbnail"));
        thumbnail_status_label->setText(orvex::tr("preview_loaded"));
        Q_EMIT preview_finished(true);
    });
    // Only the status changes: a picture from an earlier preview stays in the label and in
    // preview_image_, and without one the placeholder remains.
    connect(preview_, &ThumbnailPreview::failed, this, [this](const QString &status) {
        thumbnail_status_label->setText(status);
        Q_EMIT preview_finished(false);
    });
}

// Reads the code property of the checked button; the fallback "max" matches the button checked at
// the start.
QString ThumbnailsTab::thumbnail_quality() const
{
    QAbstractButton *checked = quality_group->checkedButton();
    return checked ? checked->property("code").toString() : QStringLiteral("max");
}

// Fills *url, which must not be null, with the trimmed text. On false the user has already been
// warned, in a box that blocks until it is closed, so callers return without a message or signal
// of their own.
bool ThumbnailsTab::url_given(QString *url)
{
    *url = thumbnail_url_entry->text().trimmed();
    if (url->isEmpty()) {
        QMessageBox::warning(app_.root, orvex::tr("warning"), orvex::tr("please_enter_video_url"));
        return false;
    }
    return true;
}

// The result arrives through the loaded and failed signals connected in the constructor, not
// through a callback given here. The chosen quality is not passed on, so it has no influence on
// the preview.
void ThumbnailsTab::preview_thumbnail()
{
    QString url;
    if (!url_given(&url))
        return;
    thumbnail_status_label->setText(orvex::tr("loading_preview"));
    preview_->start(url, app_.ytdlp_exec_path);
}

// Without embedding, download_finished carries the download's own result. With it, true means that
// the picture is in the video; a missing video or a failed embedding gives false although the
// picture was saved.
void ThumbnailsTab::download_thumbnail()
{
    QString url;
    if (!url_given(&url))
        return;
    thumbnail_status_label->setText(orvex::tr("downloading_thumbnail"));
    // Both boxes are read before the download starts and captured by value, so a click during the
    // run does not change it.
    const bool embed = embed_thumbnail_check->isChecked();
    const bool keep_separate = save_separate_check->isChecked();
    ThumbnailManager::download_thumbnail(
        url, app_.ytdlp_exec_path, app_.download_directory, thumbnail_quality(), this,
        [this, embed, keep_separate](const ThumbnailManager::Download &download) {
            thumbnail_status_label->setText(download.message);
            // A failure and a plain save end here alike. The "save separate" box is not looked at,
            // so with embedding off the picture stays on disk even if that box is unticked.
            if (!download.success || !embed) {
                Q_EMIT download_finished(download.success);
                return;
            }
            // A success may come without a file name. No video is searched for then, and the empty
            // result joins the "no video" case below.
            const QString video = download.file.isEmpty()
                                      ? QString()
                                      : MediaEmbedder::find_video(download.file, MediaEmbedder::Kind::Thumbnail);
            if (video.isEmpty()) {
                thumbnail_status_label->setText(download.message + QStringLiteral(" | ")
                                                + orvex::tr("embed_needs_video"));
                // The picture is left on disk here whatever the "save separate" box says, as no
                // other copy of it exists.
                Q_EMIT download_finished(false);
                return;
            }
            // Copied because the embedding callback may run after this one has returned, when the
            // download reference can no longer be used.
            const QString status = download.message;
            const QString picture = download.file;
            MediaEmbedder::embed(
                MediaEmbedder::Kind::Thumbnail, video, picture, app_.ffmpeg_exec_path, this,
                [this, status, picture, keep_separate](const MediaEmbedder::Outcome &outcome) {
                    // The removal below is not reached after a failure, so the saved picture is
                    // kept.
                    if (!outcome.success) {
                        thumbnail_status_label->setText(
                            status + QStringLiteral(" | ")
                            + TextFormat::fill(orvex::tr("embedding_failed"),
                                               {{QStringLiteral("error"), outcome.error.left(100)}}));
                        Q_EMIT download_finished(false);
                        return;
                    }
                    // Only the copy inside the video is wanted.
                    if (!keep_separate && !QFile::remove(picture))
                        Console::line(QStringLiteral("⚠️ Cannot remove ") + picture);
                    thumbnail_status_label->setText(
                        status + QStringLiteral(" | ")
                        + TextFormat::fill(orvex::tr("embedded_in"),
                                           {{QStringLiteral("file"),
                                             TextFormat::isolate(QFileInfo(outcome.video).fileName())}}));
                    // True also when the picture could not be removed: the embedding itself
                    // worked, and the leftover file is only mentioned on the console.
                    Q_EMIT download_finished(true);
                });
        });
}

} // namespace orvex
