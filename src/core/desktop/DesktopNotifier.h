#pragma once

#include "desktop/DesktopNotice.h"
#include "downloads/DownloadQueue.h"

#include <QDBusConnection>
#include <QHash>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace orvex {

struct DownloadRecord;

// Tells the desktop when a row of the downloads list completes or fails: a
// notification through the freedesktop notification service on the bus,
// whose click opens the file's folder. Without a service on the bus the
// fallback shows it (the tray's message), and without that the console has
// the line. Cancelled and paused rows say nothing, nor do rows that ended
// before this run (only a run's own end is announced, once).
//
// Lives on the UI thread; nothing here waits for the bus. Built into a library
// of its own with QtDBus (orvex_desktop), which only its users compile against.
class DesktopNotifier : public QObject
{
    Q_OBJECT

public:
    static constexpr char service[] = "org.freedesktop.Notifications";
    static constexpr char path[] = "/org/freedesktop/Notifications";
    static constexpr char interface_name[] = "org.freedesktop.Notifications";
    static constexpr char app_name[] = "Orvex Downloader Pro";
    // The desktop entry and icon name of the program.
    static constexpr char desktop_entry[] = "org.orvex.DownloaderPro";

    using Notice = DesktopNotice;
    // Shows a notice some other way; false when it cannot.
    using Fallback = std::function<bool(const Notice &notice)>;

    // `bus`: where the notification service is looked for (tests hand in a bus of their own).
    explicit DesktopNotifier(DownloadQueue &queue, QDBusConnection bus = QDBusConnection::sessionBus(),
                             QObject *parent = nullptr);

    void set_fallback(Fallback fallback);

    // The notice for a row's end in the current language, or nothing for an
    // end that is not announced.
    static std::optional<Notice> notice_for(const DownloadRecord &record, const DownloadQueue::Ending &ending);
    // Sends a notice to the service, or hands it to the fallback when the bus has none.
    void notify(const Notice &notice);
    // Opens a folder with the system's opener.
    static void open_folder(const QString &folder);

Q_SIGNALS:
    // The service took a notice and gave it this id.
    void sent(uint id, const orvex::DesktopNotice &notice);
    // No service took a notice: the fallback showed it (`shown`) or only the console has it.
    void fell_back(const orvex::DesktopNotice &notice, bool shown);
    // A click on one of our notifications opened this folder.
    void folder_opened(const QString &folder);

private Q_SLOTS:
    // The signals of the notification service.
    void on_action_invoked(uint id, const QString &action);
    void on_notification_closed(uint id, uint reason);

private:
    void on_ended(quint64 id, const DownloadQueue::Ending &ending);
    void ask_capabilities();
    void fall_back(const Notice &notice);

    DownloadQueue &queue_;
    QDBusConnection bus_;
    Fallback fallback_;
    // The folders of the notifications on the desktop, by the service's id.
    QHash<uint, QString> folders_;
    // The service reads the body as markup (the usual case): "<" and "&" of a
    // title are written as entities.
    bool markup_ = true;
};

} // namespace orvex
