#include "search/ThumbnailQueue.h"

namespace orvex {

ThumbnailQueue::ThumbnailQueue(QObject *parent)
    : QObject(parent)
{
}

ThumbnailQueue::~ThumbnailQueue() = default;

} // namespace orvex
