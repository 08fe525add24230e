#include "search/SearchDownload.h"
#include "app/ProcessRunner.h"

namespace orvex {

SearchDownload::SearchDownload(QObject *parent)
    : QObject(parent)
{
}

SearchDownload::~SearchDownload() = default;

} // namespace orvex
