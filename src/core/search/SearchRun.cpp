#include "search/SearchRun.h"
#include "app/ProcessRunner.h"

namespace orvex {

SearchRun::SearchRun(QObject *parent)
    : QObject(parent)
{
}

SearchRun::~SearchRun() = default;

} // namespace orvex
