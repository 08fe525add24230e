#include "playback/StreamPipeline.h"
#include "app/ProcessRunner.h"

namespace orvex {

StreamPipeline::StreamPipeline(const QString &owner, QObject *parent)
    : QObject(parent)
    , owner_(owner)
{
}

StreamPipeline::~StreamPipeline() = default;

} // namespace orvex
