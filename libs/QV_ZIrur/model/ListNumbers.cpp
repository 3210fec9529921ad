// List items numbered from their list's first number: see ListNumbers.h.
#include "model/ListNumbers.h"

#include "model/ComputedFields.h"
#include "model/ZDocument.h"

#include <QTextBlock>
#include <QTextList>

namespace qv::zirur {

int listItemNumber(const QTextList &list, const QTextBlock &block) {
    const QTextListFormat format = list.format();
    const int start =
        format.hasProperty(ListStartProperty) ? format.intProperty(ListStartProperty) : 1;
    return list.itemNumber(block) + start;
}

QString listItemText(const QTextList &list, const QTextBlock &block) {
    if (list.itemNumber(block) < 0)
        return {};
    const QTextListFormat format = list.format();
    TPageNumberFormat digits = TPageNumberFormat::Decimal;
    switch (format.style()) {
    case QTextListFormat::ListDecimal:
        break;
    case QTextListFormat::ListLowerAlpha:
        digits = TPageNumberFormat::LowerLetter;
        break;
    case QTextListFormat::ListUpperAlpha:
        digits = TPageNumberFormat::UpperLetter;
        break;
    case QTextListFormat::ListLowerRoman:
        digits = TPageNumberFormat::LowerRoman;
        break;
    case QTextListFormat::ListUpperRoman:
        digits = TPageNumberFormat::UpperRoman;
        break;
    default:
        return {};
    }
    const QString suffix = format.hasProperty(QTextFormat::ListNumberSuffix) ? format.numberSuffix()
                                                                             : QStringLiteral(".");
    return format.numberPrefix() + pageNumberText(listItemNumber(list, block), digits) + suffix;
}

} // namespace qv::zirur
