// The lookups over the Editor Format's name tables (see RvfNames.h).
#include "rvf/RvfNames.h"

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

} // namespace qv::zirur
