/*
 * Shows a desktop notification for each download that completes or fails, through the session's
 * notification service over D-Bus. An ending becomes a Notice, which goes out as an asynchronous
 * call; the id in the reply is stored with the folder so that a later click can open it. Without a
 * bus connection, or when the call fails, the notice goes to the fallback and, if that declines,
 * to the console. `folders_` ties the reply, click and close handlers together.
 */
#include "desktop/DesktopNotifier.h"

#include "app/AddressRedaction.h"
#include "app/Console.h"
#include "downloads/DownloadRecord.h"
#include "i18n/LanguageManager.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>
#include <QVariantMap>

namespace orvex {

namespace {

// The service's own time-out for a notification.
constexpr int server_default_timeout = -1;
// Kept for clicks at most this many notifications back.
constexpr int remembered_notifications = 64;

QString latin(const char *text)
{
    return QString::fromLatin1(text);
}

} // namespace

DesktopNotifier::DesktopNotifier(DownloadQueue &queue, QDBusConnection bus, QObject *parent)
    : QObject(parent),
      queue_(queue),
      bus_(std::move(bus))
{
    qRegisterMetaType<orvex::DesktopNotice>();
    connect(&queue_, &DownloadQueue::ended, this, &DesktopNotifier::on_ended);
    // The queue is connected above this test on purpose: without a bus, endings must still reach
    // `notify` and its fallback.
    if (!bus_.isConnected())
        return;
    // The string-based form needs the slots' exact signatures; renaming a slot or changing an
    // argument type breaks the link at run time, not at compile time.
    bus_.connect(latin(service), latin(path), latin(interface_name), QStringLiteral("ActionInvoked"), this,
                 SLOT(on_action_invoked(uint,QString)));
    bus_.connect(latin(service), latin(path), latin(interface_name), QStringLiteral("NotificationClosed"), this,
                 SLOT(on_notification_closed(uint,uint)));
    ask_capabilities();
}

void DesktopNotifier::set_fallback(Fallback fallback)
{
    fallback_ = std::move(fallback);
}

std::optional<DesktopNotifier::Notice> DesktopNotifier::notice_for(const DownloadRecord &record,
                                                                  const DownloadQueue::Ending &ending)
{
    // Other end states, such as a cancelled download, produce no notice.
    if (ending.state != DownloadRecord::State::Completed && ending.state != DownloadRecord::State::Failed)
        return std::nullopt;
    Notice notice;
    notice.failed = ending.state == DownloadRecord::State::Failed;
    // The title is tried first, then the file name without its last extension, so "talk.mp4" gives
    // "talk", and last the redacted address.
    QString title = record.title;
    if (title.isEmpty() && !ending.file.isEmpty())
        title = QFileInfo(ending.file).completeBaseName();
    // The address stands in for a title only without a password it may carry.
    if (title.isEmpty())
        title = AddressRedaction::address(record.url);
    if (notice.failed) {
        notice.summary = orvex::tr("notify_download_failed");
        // The record's own error wins; otherwise only the first line of the message is used, to
        // keep the notification short.
        const QString reason = record.error.isEmpty() ? ending.message.trimmed().section(u'\n', 0, 0) : record.error;
        notice.body = reason.isEmpty() ? title : title + u'\n' + reason;
        notice.folder = record.folder;
    } else {
        notice.summary = orvex::tr("notify_download_complete");
        notice.body = title;
        // The file reported with the ending takes precedence over the recorded one; with neither,
        // a click opens the record's folder.
        const QString file = ending.file.isEmpty() ? record.file : ending.file;
        notice.folder = file.isEmpty() ? record.folder : QFileInfo(file).absolutePath();
    }
    return notice;
}

void DesktopNotifier::on_ended(quint64 id, const DownloadQueue::Ending &ending)
{
    // The record is looked up by id and may be gone from the queue, in which case there is nothing
    // to describe.
    const DownloadRecord *record = queue_.find(id);
    if (!record)
        return;
    if (const std::optional<Notice> notice = notice_for(*record, ending))
        notify(*notice);
}

void DesktopNotifier::notify(const Notice &notice)
{
    if (!bus_.isConnected()) {
        fall_back(notice);
        return;
    }
    QDBusMessage call =
        QDBusMessage::createMethodCall(latin(service), latin(path), latin(interface_name), QStringLiteral("Notify"));
    QVariantMap hints;
    hints.insert(QStringLiteral("desktop-entry"), latin(desktop_entry));
    hints.insert(QStringLiteral("category"),
                 notice.failed ? QStringLiteral("transfer.error") : QStringLiteral("transfer.complete"));
    // A server with body markup would read "<live>" in a title as a tag, so it is sent as
    // "&lt;live&gt;"; a server without it would show those entities literally.
    const QString body = markup_ ? notice.body.toHtmlEscaped() : notice.body;
    // The order and the integer types must match the Notify signature. The 0 means that no earlier
    // notification is replaced. Actions come in pairs of key and label, and "default" is the key
    // for a click on the notification itself.
    call << latin(app_name) << uint(0) << latin(desktop_entry) << notice.summary << body
         << QStringList{QStringLiteral("default"), orvex::tr("notify_open_folder")} << hints
         << int(server_default_timeout);
    auto *watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
    // The notice is captured by value, because the reply arrives after the caller's object may be
    // gone.
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, notice] {
        watcher->deleteLater();
        const QDBusPendingReply<uint> reply = *watcher;
        if (reply.isError()) {
            Console::line(QStringLiteral("⚠️ No desktop notification: ") + reply.error().message());
            fall_back(notice);
            return;
        }
        const uint id = reply.value();
        // The whole map is emptied at 64 entries, so the next insertion leaves one, and clicks on
        // earlier notifications are then ignored.
        if (folders_.size() >= remembered_notifications)
            folders_.clear();
        folders_.insert(id, notice.folder);
        Q_EMIT sent(id, notice);
    });
}

void DesktopNotifier::fall_back(const Notice &notice)
{
    // An unset fallback counts as not shown, so the text still reaches the console.
    const bool shown = fallback_ && fallback_(notice);
    if (!shown)
        Console::line((notice.failed ? QStringLiteral("❌ ") : QStringLiteral("✅ ")) + notice.summary
                      + QStringLiteral(": ") + notice.body);
    Q_EMIT fell_back(notice, shown);
}

void DesktopNotifier::ask_capabilities()
{
    const QDBusMessage call = QDBusMessage::createMethodCall(latin(service), latin(path), latin(interface_name),
                                                             QStringLiteral("GetCapabilities"));
    auto *watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher] {
        watcher->deleteLater();
        const QDBusPendingReply<QStringList> reply = *watcher;
        // On an error `markup_` keeps its value. The call is asynchronous, so a notice sent before
        // the answer uses the value held until then.
        if (!reply.isError())
            markup_ = reply.value().contains(QStringLiteral("body-markup"));
    });
}

void DesktopNotifier::on_action_invoked(uint id, const QString &action)
{
    // Other programs' notifications come by on the same signal.
    const auto found = folders_.constFind(id);
    if (found == folders_.constEnd() || action != QLatin1String("default"))
        return;
    // Copied out of the map, so the text stays valid for the signal even if the entry is removed
    // while the folder is being opened.
    const QString folder = *found;
    open_folder(folder);
    Q_EMIT folder_opened(folder);
}

void DesktopNotifier::on_notification_closed(uint id, uint /*reason*/)
{
    // A closed notification can no longer be clicked, so its folder is forgotten; removing an
    // unknown id does nothing.
    folders_.remove(id);
}

void DesktopNotifier::open_folder(const QString &folder)
{
    if (folder.isEmpty())
        return;
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(folder)))
        Console::line(QStringLiteral("⚠️ Cannot open the folder: ") + folder);
}

} // namespace orvex
