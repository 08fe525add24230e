#include "download/ByteFormat.h"

#include "i18n/LanguageManager.h"

namespace orvex {

QString ByteFormat::format_bytes(std::optional<qint64> bytes_value)
{
    if (!bytes_value)
        return tr("unknown");
    const qint64 value = *bytes_value;
    if (value < 1024)
        return QString::number(value) + QStringLiteral(" B");
    if (value < 1048576)
        return QString::number(double(value) / 1024.0, 'f', 1) + QStringLiteral(" KB");
    if (value < 1073741824)
        return QString::number(double(value) / 1048576.0, 'f', 1) + QStringLiteral(" MB");
    return QString::number(double(value) / 1073741824.0, 'f', 1) + QStringLiteral(" GB");
}

} // namespace orvex
