// Splits Editor Format lines into items and reads their values (see
// RvfLexer.h).
#include "rvf/RvfLexer.h"

#include "ZError.h"
#include "rvf/RvfLineOffsets.h"

#include <QHash>
#include <QRegularExpression>
#include <QStringDecoder>

#include <cmath>

namespace qv::zirur {

void TRvfValues::fail(qint64 offset, const QString &what) const {
    throw EZirurError(FFileName, offset, what);
}

QString TRvfValues::onlyString(const QString &keyword, const QList<TRvfItem> &items,
                               qint64 offset) const {
    if (items.size() != 1 || !items[0].name.isEmpty())
        fail(offset, QStringLiteral("\"%1\" takes exactly one quoted string").arg(keyword));
    return items[0].value;
}

qreal TRvfValues::numberValue(const TRvfItem &item, qreal low, qreal high) const {
    bool ok = false;
    const qreal value = item.quoted ? 0.0 : item.value.toDouble(&ok);
    if (!item.hasValue || !ok || !std::isfinite(value))
        fail(item.offset, QStringLiteral("\"%1\" needs a number").arg(item.name));
    if (value < low || value > high)
        fail(item.offset, QStringLiteral("\"%1\" is %2, outside %3 to %4")
                              .arg(item.name, item.value, rvfNumber(low), rvfNumber(high)));
    return value;
}

int TRvfValues::intValue(const TRvfItem &item, int low, int high) const {
    bool ok = false;
    const int value = item.quoted ? 0 : item.value.toInt(&ok);
    if (!item.hasValue || !ok)
        fail(item.offset, QStringLiteral("\"%1\" needs a whole number").arg(item.name));
    if (value < low || value > high)
        fail(item.offset, QStringLiteral("\"%1\" is %2, outside %3 to %4")
                              .arg(item.name, item.value)
                              .arg(low)
                              .arg(high));
    return value;
}

QColor TRvfValues::colorValue(const TRvfItem &item) const {
    static const QRegularExpression hex(QStringLiteral("^#[0-9a-fA-F]{6}$"));
    if (item.quoted || !item.hasValue || !hex.match(item.value).hasMatch())
        fail(item.offset, QStringLiteral("\"%1\" needs #rrggbb").arg(item.name));
    return QColor(item.value);
}

QString TRvfValues::stringValue(const TRvfItem &item) const {
    if (!item.quoted)
        fail(item.offset, QStringLiteral("\"%1\" needs a quoted string").arg(item.name));
    return item.value;
}

void TRvfValues::flag(const TRvfItem &item) const {
    if (item.hasValue)
        fail(item.offset, QStringLiteral("\"%1\" is a flag and takes no value").arg(item.name));
}

int TRvfValues::nameValue(const TRvfItem &item, std::span<const TRvfName> names) const {
    bool ok = false;
    const int value = item.quoted || !item.hasValue ? 0 : rvfValueOf(names, item.value, &ok);
    if (!ok)
        fail(item.offset,
             QStringLiteral("\"%1\" needs one of %2").arg(item.name, rvfNamesList(names)));
    return value;
}

Qt::Alignment TRvfValues::alignmentValue(const TRvfItem &item) const {
    static const QHash<QString, Qt::Alignment> names = {
        {QStringLiteral("left"), Qt::AlignLeft},
        {QStringLiteral("center"), Qt::AlignHCenter},
        {QStringLiteral("right"), Qt::AlignRight},
        {QStringLiteral("justify"), Qt::AlignJustify}};
    if (item.quoted || !names.contains(item.value))
        fail(item.offset, QStringLiteral("\"align\" needs left, center, right or justify"));
    return names.value(item.value);
}

QTextLength TRvfValues::lengthValue(const QString &text, const TRvfItem &item) const {
    if (text == QLatin1String("auto"))
        return QTextLength();
    bool ok = false;
    if (text.endsWith(QLatin1Char('%'))) {
        const qreal value = text.chopped(1).toDouble(&ok);
        if (ok && value >= 0 && value <= 100)
            return QTextLength(QTextLength::PercentageLength, value);
    } else {
        const qreal value = text.toDouble(&ok);
        if (ok && value >= 0 && value <= 100000)
            return QTextLength(QTextLength::FixedLength, value);
    }
    fail(item.offset, QStringLiteral("\"%1\" needs lengths like 120, 30%% or auto").arg(item.name));
}

TRvfLexer::TRvfLexer(const QByteArray &bytes, const QString &fileName)
    : TRvfValues(fileName)
    , FBytes(bytes) {
    if (FBytes.isEmpty())
        throw EZirurError(FFileName, QStringLiteral("the file is empty"));
    const qsizetype firstEnd = FBytes.indexOf('\n');
    const QByteArray header = FBytes.left(firstEnd < 0 ? FBytes.size() : firstEnd);
    if (!header.startsWith(cRvfMagic + ' '))
        fail(0, QStringLiteral("not an Editor Format file (no \"QVRVF\" header)"));
    bool ok = false;
    const int version = header.mid(cRvfMagic.size() + 1).toInt(&ok);
    if (!ok)
        fail(cRvfMagic.size() + 1, QStringLiteral("the version is not a number"));
    if (version < 1 || version > cRvfVersion)
        fail(cRvfMagic.size() + 1, QStringLiteral("Editor Format version %1 is not supported "
                                                  "(this library reads versions 1 to %2)")
                                       .arg(version)
                                       .arg(cRvfVersion));
    FVersion = version;
    FOffset = firstEnd < 0 ? FBytes.size() : firstEnd + 1;
}

bool TRvfLexer::next(TRvfLine &line) {
    if (FOffset >= FBytes.size())
        fail(FBytes.size(), QStringLiteral("the file ends before its \"end\" line (truncated?)"));
    const qsizetype end = FBytes.indexOf('\n', FOffset);
    if (end < 0)
        fail(FBytes.size(), QStringLiteral("the last line has no line break (truncated?)"));
    const qint64 offset = FOffset;
    FOffset = end + 1;
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(FBytes.mid(offset, end - offset));
    if (utf8.hasError())
        fail(offset, QStringLiteral("the line is not valid UTF-8"));
    const qsizetype space = text.indexOf(QLatin1Char(' '));
    line.keyword = space < 0 ? text : text.left(space);
    line.offset = offset;
    line.items.clear();
    if (line.keyword.isEmpty())
        fail(offset, QStringLiteral("empty line or leading space"));
    if (line.keyword == QLatin1String("end")) {
        if (space >= 0)
            fail(offset, QStringLiteral("\"end\" takes nothing"));
        return false;
    }
    if (space >= 0)
        line.items = splitLine(text.mid(space + 1), offset + line.keyword.toUtf8().size() + 1);
    return true;
}

void TRvfLexer::finish() const {
    if (FOffset >= FBytes.size())
        return;
    if (FBytes.indexOf('\n', FOffset) < 0)
        fail(FBytes.size(), QStringLiteral("the last line has no line break (truncated?)"));
    fail(FOffset, QStringLiteral("text after the \"end\" line"));
}

QString TRvfLexer::unescape(const QString &text, qint64 offset) const {
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != QLatin1Char('\\')) {
            out += text[i];
            continue;
        }
        if (++i >= text.size())
            fail(offset, QStringLiteral("a string ends with a lone backslash"));
        const QChar e = text[i];
        if (e == QLatin1Char('"') || e == QLatin1Char('\\')) {
            out += e;
        } else if (e == QLatin1Char('t')) {
            out += QLatin1Char('\t');
        } else if (e == QLatin1Char('u') && i + 1 < text.size() &&
                   text[i + 1] == QLatin1Char('{')) {
            const qsizetype close = text.indexOf(QLatin1Char('}'), i + 2);
            bool ok = false;
            const uint code = close < 0 ? 0 : text.mid(i + 2, close - i - 2).toUInt(&ok, 16);
            if (!ok || code > 0x10FFFF || close - i - 2 > 6)
                fail(offset, QStringLiteral("a \\u{...} escape is not a valid code point"));
            if (code >= 0xD800 && code <= 0xDFFF)
                out += QChar(static_cast<char16_t>(code));
            else
                out += QString::fromUcs4(reinterpret_cast<const char32_t *>(&code), 1);
            i = close;
        } else {
            fail(offset, QStringLiteral("unknown escape \"\\%1\" in a string").arg(e));
        }
    }
    return out;
}

QList<TRvfItem> TRvfLexer::splitLine(const QString &line, qint64 lineOffset) const {
    QList<TRvfItem> items;
    qsizetype i = 0;
    const qsizetype size = line.size();
    TLineOffsets offsets(line, lineOffset);
    // Reads a quoted string starting at line[i] == '"'; leaves i after it.
    auto readQuoted = [&](TRvfItem &item) {
        const qint64 at = offsets.at(i);
        qsizetype j = i + 1;
        while (j < size && line[j] != QLatin1Char('"')) {
            if (line[j] == QLatin1Char('\\'))
                ++j;
            ++j;
        }
        if (j >= size)
            fail(at, QStringLiteral("a string has no closing quote"));
        item.value = unescape(line.mid(i + 1, j - i - 1), at);
        item.quoted = true;
        item.hasValue = true;
        i = j + 1;
    };
    while (i < size) {
        if (line[i] == QLatin1Char(' ')) {
            ++i;
            continue;
        }
        TRvfItem item;
        item.offset = offsets.at(i);
        if (line[i] == QLatin1Char('"')) {
            readQuoted(item);
        } else {
            const qsizetype start = i;
            while (i < size && line[i] != QLatin1Char(' ') && line[i] != QLatin1Char('=') &&
                   line[i] != QLatin1Char('"'))
                ++i;
            item.name = line.mid(start, i - start);
            if (item.name.isEmpty())
                fail(item.offset, QStringLiteral("a value has no name"));
            if (i < size && line[i] == QLatin1Char('=')) {
                ++i;
                if (i < size && line[i] == QLatin1Char('"')) {
                    readQuoted(item);
                } else {
                    const qsizetype valueStart = i;
                    while (i < size && line[i] != QLatin1Char(' '))
                        ++i;
                    item.value = line.mid(valueStart, i - valueStart);
                    item.hasValue = true;
                    if (item.value.isEmpty())
                        fail(item.offset, QStringLiteral("\"%1=\" has no value").arg(item.name));
                }
            }
        }
        if (i < size && line[i] != QLatin1Char(' '))
            fail(offsets.at(i), QStringLiteral("a space must separate the values of a line"));
        items.append(item);
    }
    return items;
}

} // namespace qv::zirur
