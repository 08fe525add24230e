#include "playback/PlayerLauncher.h"
#include "playback/StreamPipeline.h"

namespace orvex {

PlayerLauncher::PlayerLauncher(QObject *parent)
    : QObject(parent)
{
}

PlayerLauncher::~PlayerLauncher() = default;

} // namespace orvex
