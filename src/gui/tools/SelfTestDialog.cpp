#include "tools/SelfTestDialog.h"

#include "app/Platform.h"
#include "app/YouTubeDownloaderApp.h"
#include "download/DownloadTab.h"
#include "i18n/LanguageManager.h"
#include "i18n/TextFormat.h"

#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace orvex {

SelfTestReport::Facts SelfTestDialog::gather_facts(const YouTubeDownloaderApp &app)
{
    SelfTestReport::Facts facts;
    facts.system_name = SYSTEM();
    facts.ytdlp_known = !app.ytdlp_exec_path.isEmpty();
    facts.ffmpeg_known = !app.ffmpeg_exec_path.isEmpty();
    facts.icon_held = !app.icon_ref.isNull();
    facts.packaged = false;
    const QString icon = QDir(app.script_dir).filePath(QStringLiteral("icon.ico"));
    if (QFileInfo::exists(icon))
        facts.icon_ico_path = icon;
    facts.background_option = app.download_tab && app.download_tab->findChild<QWidget *>(QStringLiteral("background_check"));
    const QFileInfo folder(app.download_directory);
    facts.download_folder_exists = folder.isDir();
    if (facts.download_folder_exists) {
        QDir dir(app.download_directory);
        if (dir.isReadable())
            facts.download_folder_entries = int(dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System
                                                             | QDir::NoDotAndDotDot)
                                                    .size());
    }
    facts.dark_theme = app.dark_mode;
    facts.language = lang().current_language();
    return facts;
}

SelfTestDialog::SelfTestDialog(YouTubeDownloaderApp &app, QWidget *parent)
    : QDialog(parent),
      app_(app)
{
    setObjectName(QStringLiteral("self_test_window"));
    setWindowTitle(orvex::tr("test_all"));
    setModal(true);
    resize(500, 400);

    auto *layout = new QVBoxLayout(this);
    auto *heading = new QLabel(orvex::tr("test_all"), this);
    heading->setStyleSheet(QStringLiteral("QLabel { font: bold 14pt 'Arial'; }"));
    layout->addWidget(heading);

    report_text = new QPlainTextEdit(this);
    report_text->setObjectName(QStringLiteral("report_text"));
    report_text->setReadOnly(true);
    report_text->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    report_text->setStyleSheet(QStringLiteral("QPlainTextEdit { font: 10pt; }"));
    layout->addWidget(report_text, 1);

    auto *buttons = new QHBoxLayout();
    start_button = new QPushButton(TextFormat::caption(orvex::tr("start_test")), this);
    start_button->setObjectName(QStringLiteral("start_test_button"));
    start_button->setStyleSheet(QStringLiteral("QPushButton { background: #27ae60; color: white; padding: 4px 12px; }"));
    close_button = new QPushButton(TextFormat::caption(orvex::tr("close")), this);
    close_button->setObjectName(QStringLiteral("close_button"));
    close_button->setStyleSheet(QStringLiteral("QPushButton { background: #e74c3c; color: white; padding: 4px 12px; }"));
    buttons->addStretch(1);
    buttons->addWidget(start_button);
    buttons->addWidget(close_button);
    buttons->addStretch(1);
    layout->addLayout(buttons);

    connect(start_button, &QPushButton::clicked, this, &SelfTestDialog::run_test);
    connect(close_button, &QPushButton::clicked, this, &QDialog::accept);
}

void SelfTestDialog::run_test()
{
    report_text->setPlainText(SelfTestReport::text(gather_facts(app_)));
}

} // namespace orvex
