/*
 * Saves a document as a line-based UTF-8 text format and loads it back. writeRvf() emits a version
 * header, title, author, then each paragraph line followed by its text and field lines, and a
 * closing "end" line. readRvf() runs a TRvfReader, which takes the file line by line: read()
 * checks the encoding and finds the keyword, splitLine() turns the rest into items, and readLine()
 * applies them to the document through one cursor that moves forward as content is inserted.
 * Reading is strict: whatever the grammar does not know throws EZirurError with a byte offset, so
 * a new attribute must be added to both the writer and the reader.
 */
#include "RvfFormat.h"

#include "ZError.h"

#include <QColor>
#include <QFont>
#include <QLocale>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <cmath>

namespace qv::zirur {

namespace {

const QByteArray cMagic = "QVRVF";

// ---- writing -------------------------------------------------------------

QString quoted(const QString &text) {
    QString out = QStringLiteral("\"");
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u == u'"' || u == u'\\') {
            out += QLatin1Char('\\');
            out += c;
        } else if (u == u'\t') {
            out += QStringLiteral("\\t");
        } else if (u < 0x20 || u == 0x7F || u == 0x2028 || u == 0x2029) {
            out += QStringLiteral("\\u{%1}").arg(static_cast<uint>(u), 4, 16, QLatin1Char('0'));
        } else {
            out += c;
        }
    }
    out += QLatin1Char('"');
    return out;
}

// Uses the shortest digits that read back as the same double, so 0.1 is written as 0.1 and
// repeated saving does not drift. QString::number() ignores the locale, which keeps the decimal
// point a dot.
QString number(qreal value) {
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

// The flags are tested in order and left is the fallback, so a block with no horizontal alignment
// set is written as left. The four names must match those readLine() accepts.
QString alignmentName(Qt::Alignment alignment) {
    if (alignment & Qt::AlignHCenter)
        return QStringLiteral("center");
    if (alignment & Qt::AlignJustify)
        return QStringLiteral("justify");
    if (alignment & (Qt::AlignRight | Qt::AlignTrailing))
        return QStringLiteral("right");
    return QStringLiteral("left");
}

// Each attribute starts with its own space, so the result can be appended straight after a quoted
// string, as in: text "Hi" font="Arial" size=12 bold. Properties that are not set are left out,
// and reading then leaves them unset too.
QString charAttributes(const QTextCharFormat &format) {
    QString out;
    // Only the first family is kept; fallback families are not written.
    const QStringList families = format.fontFamilies().toStringList();
    if (!families.isEmpty() && !families.first().isEmpty())
        out += QStringLiteral(" font=") + quoted(families.first());
    // Without this property fontPointSize() returns 0, which is below the 0.5 minimum that
    // charFormat() accepts.
    if (format.hasProperty(QTextFormat::FontPointSize))
        out += QStringLiteral(" size=") + number(format.fontPointSize());
    // Every weight above Normal is written as the same flag and comes back as QFont::Bold.
    if (format.hasProperty(QTextFormat::FontWeight) && format.fontWeight() > QFont::Normal)
        out += QStringLiteral(" bold");
    if (format.fontItalic())
        out += QStringLiteral(" italic");
    if (format.fontUnderline())
        out += QStringLiteral(" underline");
    if (format.fontStrikeOut())
        out += QStringLiteral(" strike");
    // A NoBrush foreground still has a colour, black by default, so without the style test it
    // would be written as an explicit #000000. The HexRgb form drops alpha.
    if (format.hasProperty(QTextFormat::ForegroundBrush) &&
        format.foreground().style() != Qt::NoBrush)
        out += QStringLiteral(" color=") + format.foreground().color().name(QColor::HexRgb);
    if (format.verticalAlignment() == QTextCharFormat::AlignSuperScript)
        out += QStringLiteral(" valign=super");
    else if (format.verticalAlignment() == QTextCharFormat::AlignSubScript)
        out += QStringLiteral(" valign=sub");
    return out;
}

// ---- reading -------------------------------------------------------------

struct TItem {
    // Counted in bytes from the start of the file, for error messages.
    qint64 offset = 0;
    QString name; // empty for a positional string
    QString value;
    bool hasValue = false;
    // Tells size="12" from size=12: numbers, colours and names must be bare, while a font must be
    // quoted.
    bool quoted = false;
};

// Serves a single read() call, which gives the document away at the end. FBytes is a reference, so
// the caller's bytes must outlive the reader. FDocument has to stay declared before FCursor,
// because members are initialised in declaration order and the cursor is built on the document's
// text.
class TRvfReader {
public:
    TRvfReader(const QByteArray &bytes, const QString &fileName)
        : FBytes(bytes)
        , FFileName(fileName)
        , FDocument(std::make_unique<TDocument>())
        , FCursor(FDocument->text()) {}

    std::unique_ptr<TDocument> read();

private:
    // Being noreturn, it lets callers go on without a return or else branch: the code after a
    // failed check may rely on the condition holding.
    [[noreturn]] void fail(qint64 offset, const QString &what) const {
        throw EZirurError(atOffset(FFileName, offset, what));
    }

    QList<TItem> splitLine(const QString &line, qint64 lineOffset) const;
    QString unescape(const QString &text, qint64 offset) const;
    qint64 byteOffset(const QString &line, qint64 lineOffset, qsizetype index) const;

    void readLine(const QString &keyword, const QList<TItem> &items, qint64 offset);
    QString onlyString(const QString &keyword, const QList<TItem> &items, qint64 offset) const;
    qreal numberValue(const TItem &item, qreal low, qreal high) const;
    QTextCharFormat charFormat(const QList<TItem> &items, int positional) const;

    const QByteArray &FBytes;
    QString FFileName;
    std::unique_ptr<TDocument> FDocument;
    QTextCursor FCursor;
    bool FSawTitle = false;
    bool FSawAuthor = false;
    // Counts the paragraph lines so far. Zero means title and author are still allowed, text and
    // fields are not yet, and the document's initial block is unused.
    int FParagraphs = 0;
};

// Converts a QChar index into a file offset by measuring the UTF-8 size of what precedes it. In a
// line starting at byte 100, index 3 just after "é" with its quotes gives 104, as the letter takes
// two bytes.
qint64 TRvfReader::byteOffset(const QString &line, qint64 lineOffset, qsizetype index) const {
    return lineOffset + line.left(index).toUtf8().size();
}

// Undoes the escapes of quoted(). The offset is that of the opening quote, so an error points to
// the string and not to the escape inside it.
QString TRvfReader::unescape(const QString &text, qint64 offset) const {
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != QLatin1Char('\\')) {
            out += text[i];
            continue;
        }
        // The increment moves onto the escaped character, so the bounds test must come before it
        // is read.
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
            // A missing brace, no digits or non-hex digits all leave ok false. More than six
            // digits are refused even when they are leading zeros.
            if (!ok || code > 0x10FFFF || close - i - 2 > 6)
                fail(offset, QStringLiteral("a \\u{...} escape is not a valid code point"));
            // A code point above U+FFFF becomes two QChars, a surrogate pair.
            out += QString::fromUcs4(reinterpret_cast<const char32_t *>(&code), 1);
            // Stops on the closing brace; the loop's own increment steps past it.
            i = close;
        } else {
            fail(offset, QStringLiteral("unknown escape \"\\%1\" in a string").arg(e));
        }
    }
    return out;
}

// Splits the part of a line after its keyword. For "a b" size=12 bold it returns three items: an
// unnamed quoted string, size with the value 12, and bold with no value. What the names mean is
// left to readLine() and charFormat().
QList<TItem> TRvfReader::splitLine(const QString &line, qint64 lineOffset) const {
    QList<TItem> items;
    qsizetype i = 0;
    const qsizetype size = line.size();
    // Reads a quoted string starting at line[i] == '"'; leaves i after it.
    auto readQuoted = [&](TItem &item) {
        const qint64 at = byteOffset(line, lineOffset, i);
        qsizetype j = i + 1;
        // A backslash skips the character after it, so an escaped quote does not end the string.
        // If the backslash is last, j runs past the end and the test below reports the missing
        // quote.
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
        TItem item;
        item.offset = byteOffset(line, lineOffset, i);
        if (line[i] == QLatin1Char('"')) {
            readQuoted(item);
        } else {
            const qsizetype start = i;
            while (i < size && line[i] != QLatin1Char(' ') && line[i] != QLatin1Char('=') &&
                   line[i] != QLatin1Char('"'))
                ++i;
            item.name = line.mid(start, i - start);
            // The name can only be empty when the item starts with an equals sign, since spaces
            // and quotes were handled before. This is why an empty name later reliably means a
            // positional string.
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
                    // A bare value must not be empty, whereas a quoted one may be, as in font="".
                    if (item.value.isEmpty())
                        fail(item.offset, QStringLiteral("\"%1=\" has no value").arg(item.name));
                }
            }
        }
        // Refuses items that touch, such as "a""b" or bold"x", instead of guessing where one ends.
        if (i < size && line[i] != QLatin1Char(' '))
            fail(byteOffset(line, lineOffset, i),
                 QStringLiteral("a space must separate the values of a line"));
        items.append(item);
    }
    return items;
}

QString TRvfReader::onlyString(const QString &keyword, const QList<TItem> &items,
                               qint64 offset) const {
    // An empty string is accepted, which writeRvf() relies on for a document without a title or
    // author.
    if (items.size() != 1 || !items[0].name.isEmpty())
        fail(offset, QStringLiteral("\"%1\" takes exactly one quoted string").arg(keyword));
    return items[0].value;
}

// The range is inclusive at both ends. A quoted value leaves ok false, so it fails as not being a
// number.
qreal TRvfReader::numberValue(const TItem &item, qreal low, qreal high) const {
    bool ok = false;
    const qreal value = item.quoted ? 0.0 : item.value.toDouble(&ok);
    if (!item.hasValue || !ok || !std::isfinite(value))
        fail(item.offset, QStringLiteral("\"%1\" needs a number").arg(item.name));
    if (value < low || value > high)
        fail(item.offset, QStringLiteral("\"%1\" is %2, outside %3 to %4")
                              .arg(item.name, item.value, number(low), number(high)));
    return value;
}

// Reads the attributes written by charAttributes(), starting after the first `positional` items,
// which the caller has already checked. Order does not matter, and when an attribute is repeated
// the last one wins.
QTextCharFormat TRvfReader::charFormat(const QList<TItem> &items, int positional) const {
    QTextCharFormat format;
    for (int k = positional; k < items.size(); ++k) {
        const TItem &item = items[k];
        const QString &n = item.name;
        // Makes bold=1 or bold="" an error, so a flag has just one spelling: present or absent.
        auto needFlag = [&] {
            if (item.hasValue)
                fail(item.offset, QStringLiteral("\"%1\" is a flag and takes no value").arg(n));
        };
        if (n.isEmpty()) {
            fail(item.offset, QStringLiteral("unexpected extra string"));
        } else if (n == QLatin1String("font")) {
            if (!item.quoted)
                fail(item.offset, QStringLiteral("\"font\" needs a quoted string"));
            format.setFontFamilies(QStringList{item.value});
        } else if (n == QLatin1String("size")) {
            format.setFontPointSize(numberValue(item, 0.5, 1638));
        } else if (n == QLatin1String("bold")) {
            needFlag();
            format.setFontWeight(QFont::Bold);
        } else if (n == QLatin1String("italic")) {
            needFlag();
            format.setFontItalic(true);
        } else if (n == QLatin1String("underline")) {
            needFlag();
            format.setFontUnderline(true);
        } else if (n == QLatin1String("strike")) {
            needFlag();
            format.setFontStrikeOut(true);
        } else if (n == QLatin1String("color")) {
            // The pattern is checked first because QColor would also take colour names and other
            // hex lengths. It is static so that it is built once.
            static const QRegularExpression hex(QStringLiteral("^#[0-9a-fA-F]{6}$"));
            if (item.quoted || !hex.match(item.value).hasMatch())
                fail(item.offset, QStringLiteral("\"color\" needs #rrggbb"));
            format.setForeground(QColor(item.value));
        } else if (n == QLatin1String("valign")) {
            if (item.value == QLatin1String("super") && !item.quoted)
                format.setVerticalAlignment(QTextCharFormat::AlignSuperScript);
            else if (item.value == QLatin1String("sub") && !item.quoted)
                format.setVerticalAlignment(QTextCharFormat::AlignSubScript);
            else
                fail(item.offset, QStringLiteral("\"valign\" needs super or sub"));
        } else {
            fail(item.offset, QStringLiteral("unknown attribute \"%1\"").arg(n));
        }
    }
    return format;
}

// Applies one line to the document. The order of lines matters: title and author come at most once
// each and before any paragraph, and text and fields go into the latest paragraph.
void TRvfReader::readLine(const QString &keyword, const QList<TItem> &items, qint64 offset) {
    if (keyword == QLatin1String("title") || keyword == QLatin1String("author")) {
        const bool isTitle = keyword == QLatin1String("title");
        if (FParagraphs > 0)
            fail(offset,
                 QStringLiteral("\"%1\" must come before the first paragraph").arg(keyword));
        // Binds to the flag for this keyword, so one check serves both. A flag is needed because
        // an empty title is valid and could not be told from one not yet given.
        bool &seen = isTitle ? FSawTitle : FSawAuthor;
        if (seen)
            fail(offset, QStringLiteral("\"%1\" is given twice").arg(keyword));
        seen = true;
        (isTitle ? FDocument->title : FDocument->author) = onlyString(keyword, items, offset);
        return;
    }
    if (keyword == QLatin1String("paragraph")) {
        QTextBlockFormat format;
        for (const TItem &item : items) {
            const QString &n = item.name;
            if (n == QLatin1String("align")) {
                static const QHash<QString, Qt::Alignment> names = {
                    {QStringLiteral("left"), Qt::AlignLeft},
                    {QStringLiteral("center"), Qt::AlignHCenter},
                    {QStringLiteral("right"), Qt::AlignRight},
                    {QStringLiteral("justify"), Qt::AlignJustify}};
                if (item.quoted || !names.contains(item.value))
                    fail(item.offset,
                         QStringLiteral("\"align\" needs left, center, right or justify"));
                format.setAlignment(names.value(item.value));
            } else if (n == QLatin1String("left")) {
                // Left, right and first-line indents may be negative; the spacing before and after
                // may not.
                format.setLeftMargin(numberValue(item, -10000, 10000));
            } else if (n == QLatin1String("right")) {
                format.setRightMargin(numberValue(item, -10000, 10000));
            } else if (n == QLatin1String("first")) {
                format.setTextIndent(numberValue(item, -10000, 10000));
            } else if (n == QLatin1String("before")) {
                format.setTopMargin(numberValue(item, 0, 10000));
            } else if (n == QLatin1String("after")) {
                format.setBottomMargin(numberValue(item, 0, 10000));
            } else {
                fail(item.offset, n.isEmpty() ? QStringLiteral("\"paragraph\" takes no string")
                                              : QStringLiteral("unknown attribute \"%1\"").arg(n));
            }
        }
        // A new QTextDocument already contains one empty block, so the first paragraph formats
        // that block; inserting one would leave an extra empty paragraph at the top. Later blocks
        // start with an empty character format so the previous run's format does not carry over.
        if (FParagraphs++ == 0)
            FCursor.setBlockFormat(format);
        else
            FCursor.insertBlock(format, QTextCharFormat());
        return;
    }
    if (keyword == QLatin1String("text") || keyword == QLatin1String("field")) {
        if (FParagraphs == 0)
            fail(offset, QStringLiteral("\"%1\" before the first paragraph").arg(keyword));
        const bool isField = keyword == QLatin1String("field");
        // A text line begins with one string, its content. A field line begins with two, the key
        // and the shown text.
        const int positional = isField ? 2 : 1;
        // The size test comes first, so a line with too few items fails before items[k] is
        // touched.
        for (int k = 0; k < positional; ++k)
            if (k >= items.size() || !items[k].name.isEmpty())
                fail(offset, QStringLiteral("\"%1\" needs %2 quoted string(s) first")
                                 .arg(keyword)
                                 .arg(positional));
        const QTextCharFormat format = charFormat(items, positional);
        if (!isField) {
            const QString &text = items[0].value;
            if (text.isEmpty())
                fail(items[0].offset, QStringLiteral("\"text\" with an empty string"));
            // insertText() starts a new block at a paragraph separator, so one text line would
            // become two paragraphs and upset the match between paragraph lines and blocks.
            if (text.contains(QChar::ParagraphSeparator) || text.contains(QChar(cEmptyFieldMarker)))
                fail(items[0].offset, QStringLiteral("\"text\" holds a reserved character"));
            FCursor.insertText(text, format);
        } else {
            // Only the key must be non-empty; the field's shown text may be an empty string.
            if (items[0].value.isEmpty())
                fail(items[0].offset, QStringLiteral("a field needs a key"));
            insertField(FCursor, items[0].value, items[1].value, format);
        }
        return;
    }
    fail(offset, QStringLiteral("unknown line \"%1\"").arg(keyword));
}

std::unique_ptr<TDocument> TRvfReader::read() {
    if (FBytes.isEmpty())
        throw EZirurError(QStringLiteral("%1: the file is empty").arg(FFileName));
    const qsizetype firstEnd = FBytes.indexOf('\n');
    // With no line break the whole file is the header. The loop below then has nothing to read,
    // and the file is refused for its missing "end" line.
    const QByteArray header = FBytes.left(firstEnd < 0 ? FBytes.size() : firstEnd);
    if (!header.startsWith(cMagic + ' '))
        fail(0, QStringLiteral("not an Editor Format file (no \"QVRVF\" header)"));
    bool ok = false;
    // The number starts at byte 6, after the five letters and the space, and errors about it give
    // that offset.
    const int version = header.mid(cMagic.size() + 1).toInt(&ok);
    if (!ok)
        fail(cMagic.size() + 1, QStringLiteral("the version is not a number"));
    if (version != cRvfVersion)
        fail(cMagic.size() + 1, QStringLiteral("Editor Format version %1 is not supported "
                                               "(this library reads version %2)")
                                    .arg(version)
                                    .arg(cRvfVersion));

    qint64 offset = firstEnd < 0 ? FBytes.size() : firstEnd + 1;
    bool ended = false;
    while (offset < FBytes.size()) {
        qsizetype end = FBytes.indexOf('\n', offset);
        // Each line, including "end", must finish with a line feed, so a file cut off inside its
        // last line is noticed.
        if (end < 0)
            fail(FBytes.size(), QStringLiteral("the last line has no line break (truncated?)"));
        if (ended)
            fail(offset, QStringLiteral("text after the \"end\" line"));
        const QByteArray raw = FBytes.mid(offset, end - offset);
        // Stateless makes a multi-byte sequence cut off at the end of the line an error; otherwise
        // the decoder would hold it back for more input. A fresh decoder per line keeps an error
        // from carrying over.
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString line = utf8.decode(raw);
        // Must be asked after the result is stored in a QString, since decode() does its work only
        // in that conversion.
        if (utf8.hasError())
            fail(offset, QStringLiteral("the line is not valid UTF-8"));
        const qsizetype space = line.indexOf(QLatin1Char(' '));
        const QString keyword = space < 0 ? line : line.left(space);
        if (keyword.isEmpty())
            fail(offset, QStringLiteral("empty line or leading space"));
        if (keyword == QLatin1String("end")) {
            if (space >= 0)
                fail(offset, QStringLiteral("\"end\" takes nothing"));
            ended = true;
        } else {
            // The items begin after the keyword and one space, so for a text line at byte 100 they
            // start at 105.
            const QList<TItem> items =
                space < 0 ? QList<TItem>{}
                          : splitLine(line.mid(space + 1), offset + keyword.toUtf8().size() + 1);
            readLine(keyword, items, offset);
        }
        offset = end + 1;
    }
    // The "end" line proves the file is complete; without it, a file cut exactly between two lines
    // would load as a shorter document.
    if (!ended)
        fail(FBytes.size(), QStringLiteral("the file ends before its \"end\" line (truncated?)"));
    // The move must be explicit because FDocument is a member, not a local variable. The reader is
    // left without a document.
    return std::move(FDocument);
}

} // namespace

bool looksLikeRvf(const QByteArray &bytes) {
    return bytes.startsWith(cMagic + ' ');
}

// Title and author are written even when empty, and ahead of the first paragraph as the reader
// demands. The document itself is not changed.
QByteArray writeRvf(const TDocument &document) {
    QString out = QStringLiteral("QVRVF %1\n").arg(cRvfVersion);
    out += QStringLiteral("title ") + quoted(document.title) + QLatin1Char('\n');
    out += QStringLiteral("author ") + quoted(document.author) + QLatin1Char('\n');
    const QTextDocument &text = *document.text();
    for (QTextBlock block = text.begin(); block.isValid(); block = block.next()) {
        const QTextBlockFormat b = block.blockFormat();
        out +=
            QStringLiteral("paragraph align=%1 left=%2 right=%3 first=%4 before=%5 after=%6\n")
                .arg(alignmentName(b.alignment()), number(b.leftMargin()), number(b.rightMargin()),
                     number(b.textIndent()), number(b.topMargin()), number(b.bottomMargin()));
        // Id of the field whose line was written last. It starts afresh for each block, so a field
        // line covers fragments of one block only.
        qint64 openField = 0;
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat format = fragment.charFormat();
            if (isField(format)) {
                // One line per field, in the format of its first character.
                const qint64 id = format.property(FieldIdProperty).toLongLong();
                // A later fragment of the same field was already counted by the look-ahead below,
                // so writing it again would duplicate the field.
                if (id == openField)
                    continue;
                openField = id;
                TFieldRange range;
                range.position = fragment.position();
                range.length = fragment.length();
                // Looks ahead with a copy, leaving the outer loop in place. Qt splits a field
                // wherever its format changes: fragments of 3 and 4 characters starting at
                // position 10 give one range at 10 with length 7.
                auto next = it;
                for (++next; !next.atEnd(); ++next) {
                    const QTextCharFormat f = next.fragment().charFormat();
                    if (!isField(f) || f.property(FieldIdProperty).toLongLong() != id)
                        break;
                    range.length += next.fragment().length();
                }
                out += QStringLiteral("field ") + quoted(format.stringProperty(FieldKeyProperty)) +
                       QLatin1Char(' ') + quoted(fieldText(text, range)) + charAttributes(format) +
                       QLatin1Char('\n');
                continue;
            }
            // Plain text ends the field, so a fragment with the same id after it gets a line of
            // its own.
            openField = 0;
            out += QStringLiteral("text ") + quoted(fragment.text()) + charAttributes(format) +
                   QLatin1Char('\n');
        }
    }
    out += QStringLiteral("end\n");
    return out.toUtf8();
}

std::unique_ptr<TDocument> readRvf(const QByteArray &bytes, const QString &fileName) {
    TRvfReader reader(bytes, fileName);
    return reader.read();
}

} // namespace qv::zirur
