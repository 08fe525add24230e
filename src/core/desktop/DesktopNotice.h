#pragma once

#include <QMetaType>
#include <QString>

namespace orvex {

// What one desktop notification says, and the folder its click opens.
struct DesktopNotice
{
    QString summary;
    QString body;
    QString folder;
    bool failed = false;
};

} // namespace orvex

Q_DECLARE_METATYPE(orvex::DesktopNotice)
