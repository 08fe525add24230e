#pragma once

#include <QString>
#include <QStringList>

namespace orvex {

// An argument list for an outside program (without the program itself), or
// the reason it was refused. `error` is a catalogue key the caller shows
// through orvex::tr; when it is set, `arguments` is empty and nothing may run.
struct CommandArguments
{
    QStringList arguments;
    QString error;

    bool ok() const { return error.isEmpty(); }

    static CommandArguments refused(const QString &error_key) { return {QStringList(), error_key}; }
};

} // namespace orvex
