#include "search/SearchRun.h"

namespace orvex {

SearchRun::SearchRun(QObject *parent)
    : QObject(parent)
{
}

SearchRun::~SearchRun() = default;

} // namespace orvex
