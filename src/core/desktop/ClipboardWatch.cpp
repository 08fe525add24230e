#include "desktop/ClipboardWatch.h"

#include "desktop/InstanceServer.h"

#include <QClipboard>

namespace orvex {

ClipboardWatch::ClipboardWatch(QClipboard *clipboard, std::function<bool()> enabled, QObject *parent)
    : QObject(parent), clipboard_(clipboard), enabled_(std::move(enabled))
{
    if (clipboard_)
        connect(clipboard_, &QClipboard::dataChanged, this, &ClipboardWatch::check);
}

QString ClipboardWatch::media_address(const QString &text)
{
    // A copied address often comes with a line break or spaces around it.
    const QStringList addresses = InstanceServer::usable_addresses({text.trimmed()});
    return addresses.isEmpty() ? QString() : addresses.first();
}

void ClipboardWatch::check()
{
    if (!clipboard_ || !enabled_ || !enabled_())
        return;
    // Copied from this window: the user has it here already.
    if (clipboard_->ownsClipboard())
        return;
    const QString address = media_address(clipboard_->text());
    if (address.isEmpty() || offered_.contains(address))
        return;
    offered_.insert(address);
    Q_EMIT offered(address);
}

} // namespace orvex
