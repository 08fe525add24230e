/*
 * Puts a tray icon with a menu in front of the download queue. Pause and Resume go straight to the
 * queue, while showing the window and quitting leave as signals for the owner to act on. The
 * queue's activity signal refreshes the tooltip, and update_texts() rewrites captions and tooltip
 * together. show_message() remembers a folder that a later click on the message opens.
 */
#include "desktop/TrayIcon.h"

#include "downloads/DownloadActivityText.h"
#include "downloads/DownloadQueue.h"
#include "i18n/LanguageManager.h"
#include "i18n/TextFormat.h"

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QFile>
#include <QIcon>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QUrl>

namespace orvex {

namespace {

const QString themed_icon = QStringLiteral(":/icons/org.orvex.DownloaderPro.svg");

QIcon tray_picture()
{
    // Without the themed picture in the resources the application's window icon is used, which may
    // itself be null; set_available() allows for that.
    if (QFile::exists(themed_icon))
        return QIcon(themed_icon);
    return QApplication::windowIcon();
}

} // namespace

// The menu is a widget and cannot have this plain QObject as its parent, so a unique_ptr owns it.
TrayIcon::TrayIcon(DownloadQueue &queue, bool available, QObject *parent)
    : QObject(parent),
      queue_(queue),
      menu_(std::make_unique<QMenu>())
{
    menu_->setObjectName(QStringLiteral("tray_menu"));
    show_window_action = menu_->addAction(QString());
    show_window_action->setObjectName(QStringLiteral("tray_show_window_action"));
    menu_->addSeparator();
    pause_all_action = menu_->addAction(QString());
    pause_all_action->setObjectName(QStringLiteral("tray_pause_all_action"));
    resume_all_action = menu_->addAction(QString());
    resume_all_action->setObjectName(QStringLiteral("tray_resume_all_action"));
    menu_->addSeparator();
    quit_action = menu_->addAction(QString());
    quit_action->setObjectName(QStringLiteral("tray_quit_action"));

    icon_ = new QSystemTrayIcon(tray_picture(), this);
    icon_->setObjectName(QStringLiteral("tray_icon"));
    icon_->setContextMenu(menu_.get());

    connect(show_window_action, &QAction::triggered, this, &TrayIcon::show_requested);
    connect(pause_all_action, &QAction::triggered, &queue_, &DownloadQueue::pause_all);
    connect(resume_all_action, &QAction::triggered, &queue_, &DownloadQueue::resume_all);
    connect(quit_action, &QAction::triggered, this, &TrayIcon::quit_requested);
    connect(icon_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        // Other reasons, such as the right click that opens the menu, must not bring the window
        // forward.
        if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick)
            Q_EMIT show_requested();
    });
    connect(icon_, &QSystemTrayIcon::messageClicked, this, [this] {
        if (!message_folder_.isEmpty())
            QDesktopServices::openUrl(QUrl::fromLocalFile(message_folder_));
    });
    connect(&queue_, &DownloadQueue::activity_changed, this, &TrayIcon::update_tool_tip);

    update_texts();
    // Comes last, so the icon appears with its texts already set.
    set_available(available);
}

// Members are destroyed before the QObject base deletes its children; left to that, the icon would
// outlive menu_ and hold a dangling pointer.
TrayIcon::~TrayIcon()
{
    // The icon goes before the menu it shows.
    delete icon_;
    icon_ = nullptr;
}

bool TrayIcon::system_has_tray()
{
    return QSystemTrayIcon::isSystemTrayAvailable();
}

void TrayIcon::set_available(bool available)
{
    available_ = available;
    // An icon without a picture stays hidden even when a tray is available.
    icon_->setVisible(available_ && !icon_->icon().isNull());
}

QString TrayIcon::tool_tip() const
{
    return icon_->toolTip();
}

void TrayIcon::update_texts()
{
    show_window_action->setText(TextFormat::caption(orvex::tr("tray_show_window")));
    pause_all_action->setText(TextFormat::caption(orvex::tr("downloads_pause_all")));
    resume_all_action->setText(TextFormat::caption(orvex::tr("downloads_resume_all")));
    quit_action->setText(TextFormat::caption(orvex::tr("tray_quit")));
    update_tool_tip();
}

void TrayIcon::update_tool_tip()
{
    icon_->setToolTip(DownloadActivityText::tray_tooltip(queue_.running_count(), queue_.overall_percent()));
}

bool TrayIcon::show_message(const DesktopNotice &notice)
{
    if (!available_ || !icon_->isVisible() || !QSystemTrayIcon::supportsMessages())
        return false;
    // Replaced by each message shown, also by an empty folder, after which a click opens nothing.
    message_folder_ = notice.folder;
    icon_->showMessage(notice.summary, notice.body,
                       notice.failed ? QSystemTrayIcon::Warning : QSystemTrayIcon::Information);
    return true;
}

} // namespace orvex
