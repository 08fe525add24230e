#pragma once

#include "desktop/DesktopNotice.h"

#include <QObject>
#include <QString>

#include <memory>

class QAction;
class QMenu;
class QSystemTrayIcon;

namespace orvex {

class DownloadQueue;

// The program's icon in the desktop's tray: its tooltip says how many
// downloads run and how far they are, its menu shows the window, pauses or
// resumes every download and quits. Where the desktop has no tray the
// object is there all the same (menu and texts included), only not shown.
class TrayIcon : public QObject
{
    Q_OBJECT

public:
    // `available`: whether the desktop shows tray icons (asked of the system by default).
    explicit TrayIcon(DownloadQueue &queue, bool available, QObject *parent = nullptr);
    ~TrayIcon() override;

    // Whether the desktop has a tray; the icon shows while it has.
    bool available() const { return available_; }
    void set_available(bool available);
    // The desktop's own answer.
    static bool system_has_tray();

    QString tool_tip() const;
    // The menu's captions and the tooltip anew, in the current language.
    void update_texts();
    // A notification as the tray's message (the desktop has no notification
    // service); its click opens the notice's folder. False without a tray.
    bool show_message(const DesktopNotice &notice);

    QSystemTrayIcon *icon() const { return icon_; }
    QMenu *menu() const { return menu_.get(); }
    QAction *show_window_action = nullptr;
    QAction *pause_all_action = nullptr;
    QAction *resume_all_action = nullptr;
    QAction *quit_action = nullptr;

Q_SIGNALS:
    // Show window, or a click on the icon.
    void show_requested();
    // Quit: the window's close, its question included, then the end of the program.
    void quit_requested();

private:
    void update_tool_tip();

    DownloadQueue &queue_;
    bool available_ = false;
    std::unique_ptr<QMenu> menu_;
    QSystemTrayIcon *icon_ = nullptr;
    // The folder of the last message shown, which its click opens.
    QString message_folder_;
};

} // namespace orvex
