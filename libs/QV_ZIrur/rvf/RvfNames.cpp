// The lookups over the Editor Format's name tables (see RvfNames.h).
#include "rvf/RvfNames.h"

#include "model/Units.h"

#include <QDateTime>
#include <QLocale>
#include <QStringList>

namespace qv::zirur {

QString rvfNameOf(std::span<const TRvfName> names, int value) {
    for (const TRvfName &n : names)
        if (n.value == value)
            return QString::fromLatin1(n.name);
    return QString::fromLatin1(names.front().name);
}

int rvfValueOf(std::span<const TRvfName> names, const QString &name, bool *ok) {
    for (const TRvfName &n : names)
        if (name == QLatin1String(n.name)) {
            *ok = true;
            return n.value;
        }
    *ok = false;
    return 0;
}

QString rvfNamesList(std::span<const TRvfName> names) {
    QStringList all;
    for (const TRvfName &n : names)
        all << QString::fromLatin1(n.name);
    return all.join(QStringLiteral(", "));
}

namespace {
const QString cDateTimeFormat = QStringLiteral("yyyy-MM-dd'T'HH:mm:ss");
constexpr qsizetype cDateTimeChars = 19;
} // namespace

QString rvfDateTimeText(const QDateTime &when) {
    return when.toString(cDateTimeFormat);
}

QDateTime rvfDateTime(const QString &text) {
    // A date has one length: anything longer is refused before it is parsed.
    if (text.size() != cDateTimeChars)
        return {};
    return QDateTime::fromString(text, cDateTimeFormat);
}

QString rvfNumber(qreal value) {
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

namespace {

// Digits of a number's text from its first non-zero one ("0.0125" has 3).
qsizetype significantDigits(const QString &number) {
    qsizetype count = 0;
    for (const QChar c : number) {
        if (c == QLatin1Char('e'))
            break;
        if (c.isDigit() && (count > 0 || c != QLatin1Char('0')))
            ++count;
    }
    return count;
}

} // namespace

// Pixels times 7.5 divided by 7.5 can miss the pixels by the last bit: a
// short decimal in a file (999.96) would be saved as 999.9599999999999. Its
// form at 15 digits is that decimal again; a length from twips (n/15) has
// none shorter than its own, so it is written as before.
QString rvfIndent(qreal layoutUnits) {
    const qreal pixels = units::pixelsFromLayoutUnits(layoutUnits);
    const QString decimal = QString::number(pixels, 'g', 15);
    if (significantDigits(decimal) < 15 && rvfIndentValue(decimal.toDouble()) == layoutUnits)
        return decimal;
    return rvfNumber(pixels);
}

qreal rvfIndentValue(qreal pixels) {
    return units::layoutUnitsFromPixels(pixels);
}

} // namespace qv::zirur
