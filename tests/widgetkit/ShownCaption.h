#pragma once

#include <QString>

namespace orvex::test {

// A caption of a button, tab or group title as it shows: a single "&" marks
// a keyboard shortcut and is not drawn, "&&" draws one "&"; the isolate that
// sets the reading direction of the whole caption is not drawn either.
QString shown_caption(const QString &caption);

} // namespace orvex::test
