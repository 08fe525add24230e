#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace orvex::bench {

// Small helpers the benchmarks share.
class BenchKit
{
public:
    // CPU seconds used so far by this process (all its threads) and by its waited-for children.
    static double cpu_seconds();
    static double median(QList<double> values);
    // Runs a program to its end with the event loop turning; returns the seconds it took.
    static double run_program(const QString &program, const QStringList &arguments);
    // Accepts whatever message box a run shows.
    static void auto_accept_boxes();
};

} // namespace orvex::bench
