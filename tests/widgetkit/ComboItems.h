#pragma once

#include <QStringList>

class QComboBox;

namespace orvex::test {

// The texts of a combo box's items, in order; empty for no box.
QStringList combo_items(const QComboBox *box);

} // namespace orvex::test
