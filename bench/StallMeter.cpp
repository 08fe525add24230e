/*
 * Restarts a clock on each 10 ms tick and keeps the largest reading, so a blocked event loop shows
 * as one long gap.
 */
#include "StallMeter.h"

#include <algorithm>

namespace orvex::bench {

StallMeter::StallMeter()
{
    timer_.setInterval(10);
    QObject::connect(&timer_, &QTimer::timeout, &timer_, [this] { worst_ = std::max(worst_, clock_.restart()); });
}

void StallMeter::start()
{
    worst_ = 0;
    clock_.start();
    timer_.start();
}

qint64 StallMeter::stop()
{
    timer_.stop();
    return worst_;
}

} // namespace orvex::bench
