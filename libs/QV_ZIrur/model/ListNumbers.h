// The number and marker text of a list item as the list counts it: from its
// own first number (ListStartProperty), in its style's digits, letters or
// roman numerals, as word processors write them (27 is "aa").
#pragma once

#include <QString>

class QTextBlock;
class QTextList;

namespace qv::zirur {

int listItemNumber(const QTextList &list, const QTextBlock &block);

// The item's marker text with the list's prefix and suffix ("7.", "(c)");
// empty for bullets and for blocks not in the list.
QString listItemText(const QTextList &list, const QTextBlock &block);

} // namespace qv::zirur
