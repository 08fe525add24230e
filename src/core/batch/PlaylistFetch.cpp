#include "batch/PlaylistFetch.h"

#include "app/ProcessRunner.h"

namespace orvex {

PlaylistFetch::PlaylistFetch(QObject *parent)
    : QObject(parent)
{
}

PlaylistFetch::~PlaylistFetch() = default;

void PlaylistFetch::fetch(const QString &, const QString &, const QString &)
{
}

void PlaylistFetch::cancel()
{
}

bool PlaylistFetch::is_running() const
{
    return runner_ && runner_->is_running();
}

} // namespace orvex
