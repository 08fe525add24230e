#include "playback/PlayerLauncher.h"

namespace orvex {

PlayerLauncher::PlayerLauncher(QObject *parent)
    : QObject(parent)
{
}

PlayerLauncher::~PlayerLauncher() = default;

} // namespace orvex
