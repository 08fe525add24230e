#pragma once

#include <QElapsedTimer>
#include <QTimer>

namespace orvex::bench {

// Longest gap between two ticks of a 10 ms timer on the UI thread: how long
// the window could not answer.
class StallMeter
{
public:
    StallMeter();
    void start();
    // The longest gap since start(), in milliseconds.
    qint64 stop();

private:
    QTimer timer_;
    QElapsedTimer clock_;
    qint64 worst_ = 0;
};

} // namespace orvex::bench
