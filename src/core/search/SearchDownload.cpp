#include "search/SearchDownload.h"

namespace orvex {

SearchDownload::SearchDownload(QObject *parent)
    : QObject(parent)
{
}

SearchDownload::~SearchDownload() = default;

} // namespace orvex
