#include "app/Platform.h"

#include <QSysInfo>

namespace orvex {

QString Platform::system_name(Os os)
{
    switch (os) {
    case Os::Windows:
        return QStringLiteral("Windows");
    case Os::Mac:
        return QStringLiteral("Darwin");
    case Os::Linux:
        return QStringLiteral("Linux");
    case Os::Other:
        break;
    }
    const QString kernel = QSysInfo::kernelType();
    return kernel.isEmpty() ? QStringLiteral("Unknown") : kernel.left(1).toUpper() + kernel.mid(1);
}

QString Platform::executable_extension(Os os)
{
    return os == Os::Windows ? QStringLiteral(".exe") : QString();
}

QFile::Permissions Platform::executable_permissions()
{
    return QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup
           | QFile::ReadOther | QFile::ExeOther;
}

bool Platform::make_executable(const QString &path)
{
    return QFile::setPermissions(path, executable_permissions());
}

QString SYSTEM()
{
    static const QString name = Platform::system_name();
    return name;
}

} // namespace orvex
