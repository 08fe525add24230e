#pragma once

#include <QObject>
#include <QSet>
#include <QString>

#include <functional>

class QClipboard;

namespace orvex {

// Watches the clipboard for a web address the user copied elsewhere and
// offers it once: nothing starts by itself, the window only asks. Text this
// program put on the clipboard, text that is not one address, and an address
// offered before are passed over, as is everything while the watch is off.
class ClipboardWatch : public QObject
{
    Q_OBJECT

public:
    // `enabled` is asked on every change (the user's option).
    ClipboardWatch(QClipboard *clipboard, std::function<bool()> enabled, QObject *parent = nullptr);

    // The address `text` holds when it is exactly one http(s) address; empty otherwise.
    static QString media_address(const QString &text);

    // Looks at the clipboard now (also called on every change).
    void check();

Q_SIGNALS:
    void offered(const QString &address);

private:
    QClipboard *clipboard_;
    std::function<bool()> enabled_;
    QSet<QString> offered_;
};

} // namespace orvex
