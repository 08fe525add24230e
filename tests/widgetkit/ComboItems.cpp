#include "ComboItems.h"

#include <QComboBox>

namespace orvex::test {

QStringList combo_items(const QComboBox *box)
{
    QStringList items;
    for (int i = 0; box && i < box->count(); ++i)
        items.append(box->itemText(i));
    return items;
}

} // namespace orvex::test
