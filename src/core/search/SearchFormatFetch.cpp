#include "search/SearchFormatFetch.h"
#include "app/ProcessRunner.h"

namespace orvex {

SearchFormatFetch::SearchFormatFetch(QObject *parent)
    : QObject(parent)
{
}

SearchFormatFetch::~SearchFormatFetch() = default;

} // namespace orvex
