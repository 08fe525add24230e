#include "search/SearchFormatFetch.h"

namespace orvex {

SearchFormatFetch::SearchFormatFetch(QObject *parent)
    : QObject(parent)
{
}

SearchFormatFetch::~SearchFormatFetch() = default;

} // namespace orvex
