// Reads the native Editor Format line by line into a new document, refusing
// whatever the writer would not have written (see RvfReader.h).
#include "rvf/RvfReader.h"

#include "ZError.h"
#include "model/Budgets.h"
#include "model/CellSides.h"
#include "model/FontFamilies.h"
#include "model/ParagraphDecor.h"
#include "model/TabStops.h"
#include "rvf/RvfLineOffsets.h"
#include "rvf/RvfNames.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextList>
#include <QTextTable>
#include <QUrl>

#include <cmath>
#include <limits>
#include <utility>

namespace qv::zirur {

namespace {

// Pictures larger than this are not part of a letter.
constexpr qsizetype cMaxImageBytes = qsizetype(64) * 1024 * 1024;

struct TItem {
    qint64 offset = 0;
    QString name; // empty for a positional string
    QString value;
    bool hasValue = false;
    bool quoted = false;
};

// Where text goes: the body, the header or the footer, and inside them the
// table cells being filled.
struct TLevel {
    QTextTable *table = nullptr;
    bool inCell = false;
};

class TRvfReader {
public:
    TRvfReader(const QByteArray &bytes, const QString &fileName)
        : FBytes(bytes)
        , FFileName(fileName)
        , FDocument(std::make_unique<TDocument>())
        , FCursor(FDocument->text()) {}

    std::unique_ptr<TDocument> read();

private:
    [[noreturn]] void fail(qint64 offset, const QString &what) const {
        throw EZirurError(FFileName, offset, what);
    }
    // Counts `amount` against a budget of the document (model/Budgets.h).
    void charge(qint64 &used, qint64 amount, qint64 limit, const char *what, qint64 offset) const {
        used += amount;
        if (used > limit)
            fail(offset, overBudget(what, limit));
    }

    QList<TItem> splitLine(const QString &line, qint64 lineOffset) const;
    QString unescape(const QString &text, qint64 offset) const;

    void readLine(const QString &keyword, const QList<TItem> &items, qint64 offset);
    void readParagraph(const QList<TItem> &items, qint64 offset);
    void readTabs(const TItem &item, QTextBlockFormat &format) const;
    void readParagraphBorder(const TItem &item, TParaBorders &borders) const;
    void readImage(const QList<TItem> &items, qint64 offset);
    void readPicture(const QList<TItem> &items, qint64 offset);
    void readTable(const QList<TItem> &items, qint64 offset);
    void readCell(const QList<TItem> &items, qint64 offset);
    void readInfoLine(int which, const QList<TItem> &items, qint64 offset);
    void readPage(const QList<TItem> &items, TSectionSetup &section, bool ofSection);
    void readSectionLine(const QList<TItem> &items, qint64 offset);
    void startSection(const QString &keyword, const QList<TItem> &items, qint64 offset);
    void needParagraph(const QString &keyword, qint64 offset) const;

    QString onlyString(const QString &keyword, const QList<TItem> &items, qint64 offset) const;
    qreal numberValue(const TItem &item, qreal low, qreal high) const;
    int intValue(const TItem &item, int low, int high) const;
    QColor colorValue(const TItem &item) const;
    QString stringValue(const TItem &item) const;
    void flag(const TItem &item) const;
    int nameValue(const TItem &item, std::span<const TRvfName> names) const;
    Qt::Alignment alignmentValue(const TItem &item) const;
    bool cellSideValue(QTextTableCellFormat &format, const TItem &item) const;
    QTextLength lengthValue(const QString &text, const TItem &item) const;
    QTextCharFormat charFormat(const QList<TItem> &items, int positional) const;

    const QByteArray &FBytes;
    QString FFileName;
    std::unique_ptr<TDocument> FDocument;
    QTextDocument *FSection = nullptr;
    QTextCursor FCursor;
    int FVersion = cRvfVersion;
    bool FSawInfo[std::size(cRvfInfoLines)] = {};
    bool FSawPage = false;
    bool FSawHeader = false;
    bool FSawFooter = false;
    // Version 3: the headers and footers of the section being read, by slot
    // (kind * 2 + footer), and the highest section a paragraph starts.
    bool FSawFrame[6] = {};
    int FSectionMark = 0;
    qint64 FSectionMarkOffset = 0;
    // The next "paragraph" line formats the block the cursor is in instead of
    // starting one: true at the start of a section, a cell and after a table.
    bool FFreshBlock = true;
    bool FInParagraph = false;
    bool FAnyParagraph = false;
    QList<TLevel> FLevels;
    QHash<int, QTextList *> FLists;
    QHash<QString, QString> FImageNames; // as in the file -> as in the document
    // What the document claims so far.
    qint64 FTextChars = 0;
    qint64 FTableCells = 0;
    qint64 FPicturePixels = 0;
    qint64 FMergeWork = 0;
};

QString TRvfReader::unescape(const QString &text, qint64 offset) const {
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

QList<TItem> TRvfReader::splitLine(const QString &line, qint64 lineOffset) const {
    QList<TItem> items;
    qsizetype i = 0;
    const qsizetype size = line.size();
    TLineOffsets offsets(line, lineOffset);
    // Reads a quoted string starting at line[i] == '"'; leaves i after it.
    auto readQuoted = [&](TItem &item) {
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
        TItem item;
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

QString TRvfReader::onlyString(const QString &keyword, const QList<TItem> &items,
                               qint64 offset) const {
    if (items.size() != 1 || !items[0].name.isEmpty())
        fail(offset, QStringLiteral("\"%1\" takes exactly one quoted string").arg(keyword));
    return items[0].value;
}

qreal TRvfReader::numberValue(const TItem &item, qreal low, qreal high) const {
    bool ok = false;
    const qreal value = item.quoted ? 0.0 : item.value.toDouble(&ok);
    if (!item.hasValue || !ok || !std::isfinite(value))
        fail(item.offset, QStringLiteral("\"%1\" needs a number").arg(item.name));
    if (value < low || value > high)
        fail(item.offset, QStringLiteral("\"%1\" is %2, outside %3 to %4")
                              .arg(item.name, item.value, rvfNumber(low), rvfNumber(high)));
    return value;
}

int TRvfReader::intValue(const TItem &item, int low, int high) const {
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

QColor TRvfReader::colorValue(const TItem &item) const {
    static const QRegularExpression hex(QStringLiteral("^#[0-9a-fA-F]{6}$"));
    if (item.quoted || !item.hasValue || !hex.match(item.value).hasMatch())
        fail(item.offset, QStringLiteral("\"%1\" needs #rrggbb").arg(item.name));
    return QColor(item.value);
}

QString TRvfReader::stringValue(const TItem &item) const {
    if (!item.quoted)
        fail(item.offset, QStringLiteral("\"%1\" needs a quoted string").arg(item.name));
    return item.value;
}

void TRvfReader::flag(const TItem &item) const {
    if (item.hasValue)
        fail(item.offset, QStringLiteral("\"%1\" is a flag and takes no value").arg(item.name));
}

int TRvfReader::nameValue(const TItem &item, std::span<const TRvfName> names) const {
    bool ok = false;
    const int value = item.quoted || !item.hasValue ? 0 : rvfValueOf(names, item.value, &ok);
    if (!ok)
        fail(item.offset,
             QStringLiteral("\"%1\" needs one of %2").arg(item.name, rvfNamesList(names)));
    return value;
}

Qt::Alignment TRvfReader::alignmentValue(const TItem &item) const {
    static const QHash<QString, Qt::Alignment> names = {
        {QStringLiteral("left"), Qt::AlignLeft},
        {QStringLiteral("center"), Qt::AlignHCenter},
        {QStringLiteral("right"), Qt::AlignRight},
        {QStringLiteral("justify"), Qt::AlignJustify}};
    if (item.quoted || !names.contains(item.value))
        fail(item.offset, QStringLiteral("\"align\" needs left, center, right or justify"));
    return names.value(item.value);
}

// Sets a border or padding attribute on its side of a cell ("border-top",
// "border-left-style", "padding-right", ...); false when the name is none of them.
bool TRvfReader::cellSideValue(QTextTableCellFormat &format, const TItem &item) const {
    for (const TCellSide &s : cCellSides) {
        const QString border = QStringLiteral("border-") + QLatin1String(s.name);
        if (item.name == border)
            format.setProperty(s.width, numberValue(item, 0, 1000));
        else if (item.name == border + QStringLiteral("-style"))
            format.setProperty(s.style, nameValue(item, cRvfBorderStyles));
        else if (item.name == border + QStringLiteral("-color"))
            format.setProperty(s.brush, QBrush(colorValue(item)));
        else if (item.name == QStringLiteral("padding-") + QLatin1String(s.name))
            format.setProperty(s.padding, numberValue(item, 0, 1000));
        else
            continue;
        return true;
    }
    return false;
}

QTextLength TRvfReader::lengthValue(const QString &text, const TItem &item) const {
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

QTextCharFormat TRvfReader::charFormat(const QList<TItem> &items, int positional) const {
    QTextCharFormat format;
    for (int k = positional; k < items.size(); ++k) {
        const TItem &item = items[k];
        const QString &n = item.name;
        if (n.isEmpty()) {
            fail(item.offset, QStringLiteral("unexpected extra string"));
        } else if (n == QLatin1String("font")) {
            format.setFontFamilies(fontFamilies(stringValue(item)));
        } else if (n == QLatin1String("size")) {
            format.setFontPointSize(numberValue(item, 0.5, 1638));
        } else if (n == QLatin1String("bold")) {
            flag(item);
            format.setFontWeight(QFont::Bold);
        } else if (n == QLatin1String("italic")) {
            flag(item);
            format.setFontItalic(true);
        } else if (n == QLatin1String("underline")) {
            flag(item);
            format.setFontUnderline(true);
        } else if (n == QLatin1String("strike")) {
            flag(item);
            format.setFontStrikeOut(true);
        } else if (n == QLatin1String("color")) {
            format.setForeground(colorValue(item));
        } else if (n == QLatin1String("background") && FVersion >= 2) {
            format.setBackground(colorValue(item));
        } else if (n == QLatin1String("field-code") && FVersion >= 3) {
            format.setProperty(FieldCodeProperty, stringValue(item));
        } else if (n == QLatin1String("field-language") && FVersion >= 3) {
            format.setProperty(FieldLanguageProperty, intValue(item, 0, 65535));
        } else if (n == QLatin1String("href") && FVersion >= 2) {
            format.setAnchor(true);
            format.setAnchorHref(stringValue(item));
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

void TRvfReader::needParagraph(const QString &keyword, qint64 offset) const {
    if (!FInParagraph)
        fail(offset, FAnyParagraph
                         ? QStringLiteral("\"%1\" outside a paragraph").arg(keyword)
                         : QStringLiteral("\"%1\" before the first paragraph").arg(keyword));
}

void TRvfReader::readTabs(const TItem &item, QTextBlockFormat &format) const {
    QList<QTextOption::Tab> tabs;
    QList<TTabLeader> leaders;
    for (const QString &part : stringValue(item).split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const QStringList pieces = part.split(QLatin1Char(':'));
        bool ok = false, typeOk = false, leaderOk = pieces.size() == 2;
        const qreal position = pieces[0].toDouble(&ok);
        const int type = rvfValueOf(cRvfTabTypes, pieces.value(1), &typeOk);
        const int leader =
            pieces.size() == 3 ? rvfValueOf(cRvfTabLeaders, pieces[2], &leaderOk) : 0;
        if (!ok || !typeOk || !leaderOk || position < 0 || position > 100000)
            fail(item.offset, QStringLiteral("\"tabs\" needs position:type or "
                                             "position:type:leader such as \"96:left "
                                             "200:right:dot\""));
        tabs.append(QTextOption::Tab(position, static_cast<QTextOption::TabType>(type)));
        leaders.append(static_cast<TTabLeader>(leader));
    }
    format.setTabPositions(tabs);
    setTabLeaders(format, leaders);
}

void TRvfReader::readParagraphBorder(const TItem &item, TParaBorders &borders) const {
    for (const TBorderSide side : cBorderSides) {
        const QString name = QStringLiteral("border-") + QLatin1String(cRvfBorderSides[side]);
        if (!item.name.startsWith(name))
            continue;
        TParaBorder &border = borders[std::size_t(side)];
        const QStringView rest = QStringView(item.name).mid(name.size());
        if (rest.isEmpty())
            border.style =
                static_cast<QTextFrameFormat::BorderStyle>(nameValue(item, cRvfBorderStyles));
        else if (rest == QLatin1String("-width"))
            border.widthPx = numberValue(item, 0, 1000);
        else if (rest == QLatin1String("-color"))
            border.color = colorValue(item);
        else if (rest == QLatin1String("-space"))
            border.spacePx = numberValue(item, 0, 1000);
        else
            break;
        return;
    }
    fail(item.offset, QStringLiteral("unknown attribute \"%1\"").arg(item.name));
}

void TRvfReader::readParagraph(const QList<TItem> &items, qint64 offset) {
    if (!FSection)
        fail(offset, QStringLiteral("\"paragraph\" after \"section\": a header or footer first"));
    if (!FLevels.isEmpty() && !FLevels.last().inCell)
        fail(offset, QStringLiteral("\"paragraph\" inside a table but before its first \"cell\""));
    QTextBlockFormat format;
    TParaBorders borders;
    int listId = 0;
    QTextListFormat listFormat;
    listFormat.setStyle(QTextListFormat::ListDisc);
    for (const TItem &item : items) {
        const QString &n = item.name;
        const bool v2 = FVersion >= 2;
        if (n == QLatin1String("align")) {
            format.setAlignment(alignmentValue(item));
        } else if (n == QLatin1String("left")) {
            format.setLeftMargin(rvfIndentValue(numberValue(item, -10000, 10000)));
        } else if (n == QLatin1String("right")) {
            format.setRightMargin(rvfIndentValue(numberValue(item, -10000, 10000)));
        } else if (n == QLatin1String("first")) {
            format.setTextIndent(rvfIndentValue(numberValue(item, -10000, 10000)));
        } else if (n == QLatin1String("before")) {
            format.setTopMargin(numberValue(item, 0, 10000));
        } else if (n == QLatin1String("after")) {
            format.setBottomMargin(numberValue(item, 0, 10000));
        } else if (v2 && n == QLatin1String("line-height")) {
            format.setLineHeight(numberValue(item, 0, 10000), format.lineHeightType());
        } else if (v2 && n == QLatin1String("line-height-type")) {
            format.setLineHeight(format.lineHeight(), nameValue(item, cRvfLineHeightTypes));
        } else if (FVersion >= 3 && n == QLatin1String("section") &&
                   FSection == FDocument->text()) {
            const int section = intValue(item, 1, 4096);
            format.setProperty(SectionStartProperty, section);
            if (section > FSectionMark) {
                FSectionMark = section;
                FSectionMarkOffset = item.offset;
            }
        } else if (v2 && n == QLatin1String("break-before")) {
            flag(item);
            format.setPageBreakPolicy(format.pageBreakPolicy() |
                                      QTextFormat::PageBreak_AlwaysBefore);
        } else if (v2 && n == QLatin1String("break-after")) {
            flag(item);
            format.setPageBreakPolicy(format.pageBreakPolicy() |
                                      QTextFormat::PageBreak_AlwaysAfter);
        } else if (FVersion >= 3 &&
                   (n == QLatin1String("keep-next") || n == QLatin1String("widow-control"))) {
            flag(item);
            format.setProperty(n.startsWith(u'k') ? KeepWithNextProperty : WidowControlProperty,
                               true);
        } else if (FVersion >= 3 && n == QLatin1String("contextual-space")) {
            format.setProperty(ContextualSpaceProperty,
                               intValue(item, 0, std::numeric_limits<int>::max()));
        } else if (v2 && n == QLatin1String("background")) {
            format.setBackground(colorValue(item));
        } else if (v2 && n == QLatin1String("tabs")) {
            readTabs(item, format);
        } else if (v2 && n.startsWith(QLatin1String("border-"))) {
            readParagraphBorder(item, borders);
        } else if (v2 && n == QLatin1String("list")) {
            listId = intValue(item, 1, 1000000);
        } else if (v2 && n == QLatin1String("list-style")) {
            listFormat.setStyle(
                static_cast<QTextListFormat::Style>(nameValue(item, cRvfListStyles)));
        } else if (v2 && n == QLatin1String("list-indent")) {
            listFormat.setIndent(intValue(item, 0, 100));
        } else if (v2 && n == QLatin1String("list-prefix")) {
            listFormat.setNumberPrefix(stringValue(item));
        } else if (v2 && n == QLatin1String("list-suffix")) {
            listFormat.setNumberSuffix(stringValue(item));
        } else {
            fail(item.offset, n.isEmpty() ? QStringLiteral("\"paragraph\" takes no string")
                                          : QStringLiteral("unknown attribute \"%1\"").arg(n));
        }
    }
    setParaBorders(format, borders);
    if (FFreshBlock)
        FCursor.setBlockFormat(format);
    else
        FCursor.insertBlock(format, QTextCharFormat());
    FFreshBlock = false;
    FInParagraph = true;
    FAnyParagraph = true;
    if (listId != 0) {
        auto found = FLists.constFind(listId);
        if (found == FLists.cend())
            FLists.insert(listId, FCursor.createList(listFormat));
        else
            (*found)->add(FCursor.block());
    }
}

void TRvfReader::readImage(const QList<TItem> &items, qint64 offset) {
    if (FAnyParagraph || FSawHeader || FSawFooter)
        fail(offset, QStringLiteral("\"image\" must come before the first paragraph"));
    if (items.isEmpty() || !items[0].name.isEmpty() || items[0].value.isEmpty())
        fail(offset, QStringLiteral("\"image\" needs its name as a quoted string first"));
    const QString name = items[0].value;
    if (FImageNames.contains(name))
        fail(items[0].offset, QStringLiteral("the image \"%1\" is defined twice").arg(name));
    TImage image;
    bool sawData = false;
    for (int k = 1; k < items.size(); ++k) {
        const TItem &item = items[k];
        const QString &n = item.name;
        if (n == QLatin1String("type")) {
            if (item.quoted || (item.value != QLatin1String("image/png") &&
                                item.value != QLatin1String("image/jpeg")))
                fail(item.offset, QStringLiteral("\"type\" needs image/png or image/jpeg"));
            image.mimeType = item.value.toLatin1();
        } else if (n == QLatin1String("width")) {
            image.pixelSize.setWidth(intValue(item, 0, 100000));
        } else if (n == QLatin1String("height")) {
            image.pixelSize.setHeight(intValue(item, 0, 100000));
        } else if (n == QLatin1String("display-width")) {
            image.displaySizePt.setWidth(numberValue(item, 0, 100000));
        } else if (n == QLatin1String("display-height")) {
            image.displaySizePt.setHeight(numberValue(item, 0, 100000));
        } else if (n == QLatin1String("data")) {
            const QString text = stringValue(item);
            if (text.size() > cMaxImageBytes / 3 * 4 + 4)
                fail(item.offset, QStringLiteral("the image is larger than %1 MB")
                                      .arg(cMaxImageBytes / (1024 * 1024)));
            const auto decoded = QByteArray::fromBase64Encoding(
                text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
            if (!decoded || text.contains(QLatin1Char('=')) != text.endsWith(QLatin1Char('=')))
                fail(item.offset, QStringLiteral("\"data\" is not valid base64"));
            image.bytes = *decoded;
            sawData = true;
        } else {
            fail(item.offset, n.isEmpty() ? QStringLiteral("unexpected extra string")
                                          : QStringLiteral("unknown attribute \"%1\"").arg(n));
        }
    }
    if (!sawData || image.mimeType.isEmpty())
        fail(offset, QStringLiteral("\"image\" needs type= and data="));
    // A picture given twice is decoded and counted once.
    QString documentName = FDocument->imageNameOf(image);
    if (documentName.isEmpty()) {
        const QSize pixels = imagePixelSize(image.bytes);
        if (pixels.isValid())
            charge(FPicturePixels, qint64(pixels.width()) * pixels.height(), cMaxPicturePixels,
                   "picture pixels", offset);
        documentName = FDocument->addImage(image);
    }
    FImageNames.insert(name, documentName);
}

void TRvfReader::readPicture(const QList<TItem> &items, qint64 offset) {
    needParagraph(QStringLiteral("picture"), offset);
    if (items.isEmpty() || !items[0].name.isEmpty())
        fail(offset, QStringLiteral("\"picture\" needs an image name as a quoted string first"));
    const auto found = FImageNames.constFind(items[0].value);
    if (found == FImageNames.cend())
        fail(items[0].offset,
             QStringLiteral("the picture names the unknown image \"%1\"").arg(items[0].value));
    QTextImageFormat format;
    format.setName(*found);
    for (int k = 1; k < items.size(); ++k) {
        const TItem &item = items[k];
        if (item.name == QLatin1String("width"))
            format.setWidth(numberValue(item, 0, 100000));
        else if (item.name == QLatin1String("height"))
            format.setHeight(numberValue(item, 0, 100000));
        else
            fail(item.offset, item.name.isEmpty()
                                  ? QStringLiteral("unexpected extra string")
                                  : QStringLiteral("unknown attribute \"%1\"").arg(item.name));
    }
    if (FSection != FDocument->text()) {
        // Headers and footers are documents of their own; they need the
        // picture too, the one the text decoded.
        const QUrl url(*found);
        if (!FSection->resource(QTextDocument::ImageResource, url).isValid())
            FSection->addResource(QTextDocument::ImageResource, url,
                                  FDocument->text()->resource(QTextDocument::ImageResource, url));
    }
    FCursor.insertImage(format);
}

void TRvfReader::readTable(const QList<TItem> &items, qint64 offset) {
    needParagraph(QStringLiteral("table"), offset);
    int rows = 0, columns = 0;
    QTextTableFormat format;
    format.setBorder(0);
    format.setCellPadding(0);
    format.setCellSpacing(0);
    for (const TItem &item : items) {
        const QString &n = item.name;
        if (n == QLatin1String("rows")) {
            rows = intValue(item, 1, 10000);
        } else if (n == QLatin1String("columns")) {
            columns = intValue(item, 1, 1000);
        } else if (n == QLatin1String("border")) {
            format.setBorder(numberValue(item, 0, 1000));
        } else if (n == QLatin1String("border-color")) {
            format.setBorderBrush(colorValue(item));
        } else if (n == QLatin1String("border-style")) {
            format.setBorderStyle(
                static_cast<QTextFrameFormat::BorderStyle>(nameValue(item, cRvfBorderStyles)));
        } else if (n == QLatin1String("padding")) {
            format.setCellPadding(numberValue(item, 0, 1000));
        } else if (n == QLatin1String("spacing")) {
            format.setCellSpacing(numberValue(item, 0, 1000));
        } else if (n == QLatin1String("align")) {
            format.setAlignment(alignmentValue(item));
        } else if (FVersion >= 3 && n == QLatin1String("left")) {
            format.setLeftMargin(numberValue(item, -10000, 10000));
        } else if (n == QLatin1String("collapse")) {
            flag(item);
            format.setBorderCollapse(true);
        } else if (n == QLatin1String("header-rows")) {
            format.setHeaderRowCount(intValue(item, 0, 10000));
        } else if (n == QLatin1String("width")) {
            format.setWidth(lengthValue(item.quoted ? QString() : item.value, item));
        } else if (n == QLatin1String("background")) {
            format.setBackground(colorValue(item));
        } else if (n == QLatin1String("widths")) {
            QList<QTextLength> widths;
            for (const QString &part :
                 stringValue(item).split(QLatin1Char(' '), Qt::SkipEmptyParts))
                widths.append(lengthValue(part, item));
            format.setColumnWidthConstraints(widths);
        } else {
            fail(item.offset, n.isEmpty() ? QStringLiteral("\"table\" takes no string")
                                          : QStringLiteral("unknown attribute \"%1\"").arg(n));
        }
    }
    if (rows == 0 || columns == 0)
        fail(offset, QStringLiteral("\"table\" needs rows= and columns="));
    if (FLevels.size() >= cMaxTableDepth)
        fail(offset, overBudget("tables inside each other", cMaxTableDepth));
    charge(FTableCells, qint64(rows) * columns, cMaxTableCells, "table cells", offset);
    QTextTable *table = FCursor.insertTable(rows, columns, format);
    FLevels.append({table, false});
    FInParagraph = false;
}

void TRvfReader::readCell(const QList<TItem> &items, qint64 offset) {
    if (FLevels.isEmpty())
        fail(offset, QStringLiteral("\"cell\" outside a table"));
    QTextTable *table = FLevels.last().table;
    int row = -1, column = -1, rowSpan = 1, columnSpan = 1;
    QTextTableCellFormat format;
    for (const TItem &item : items) {
        const QString &n = item.name;
        if (n == QLatin1String("row")) {
            row = intValue(item, 0, table->rows() - 1);
        } else if (n == QLatin1String("column")) {
            column = intValue(item, 0, table->columns() - 1);
        } else if (n == QLatin1String("rowspan")) {
            rowSpan = intValue(item, 1, 10000);
        } else if (n == QLatin1String("colspan")) {
            columnSpan = intValue(item, 1, 1000);
        } else if (n == QLatin1String("background")) {
            format.setBackground(colorValue(item));
        } else if (n == QLatin1String("valign")) {
            if (item.value == QLatin1String("middle") && !item.quoted)
                format.setVerticalAlignment(QTextCharFormat::AlignMiddle);
            else if (item.value == QLatin1String("bottom") && !item.quoted)
                format.setVerticalAlignment(QTextCharFormat::AlignBottom);
            else
                fail(item.offset, QStringLiteral("\"valign\" needs middle or bottom"));
        } else if (FVersion >= 3 && n == QLatin1String("row-height")) {
            format.setProperty(RowHeightProperty, numberValue(item, -10000, 10000));
        } else if (FVersion >= 3 &&
                   (n == QLatin1String("row-keep") || n == QLatin1String("row-keep-next"))) {
            flag(item);
            format.setProperty(n == QLatin1String("row-keep") ? RowKeepTogetherProperty
                                                              : RowKeepWithNextProperty,
                               true);
        } else if (!cellSideValue(format, item)) {
            fail(item.offset, n.isEmpty() ? QStringLiteral("\"cell\" takes no string")
                                          : QStringLiteral("unknown attribute \"%1\"").arg(n));
        }
    }
    if (row < 0 || column < 0)
        fail(offset, QStringLiteral("\"cell\" needs row= and column="));
    if (row + rowSpan > table->rows() || column + columnSpan > table->columns())
        fail(offset, QStringLiteral("the cell at row %1, column %2 reaches beyond the table")
                         .arg(row)
                         .arg(column));
    QTextTableCell cell = table->cellAt(row, column);
    if (cell.row() != row || cell.column() != column)
        fail(offset, QStringLiteral("the cell at row %1, column %2 lies inside a merged cell")
                         .arg(row)
                         .arg(column));
    if (rowSpan > 1 || columnSpan > 1) {
        for (int r = row; r < row + rowSpan; ++r)
            for (int c = column; c < column + columnSpan; ++c) {
                const QTextTableCell covered = table->cellAt(r, c);
                if (covered.row() != r || covered.column() != c ||
                    covered.firstPosition() != covered.lastPosition())
                    fail(offset, QStringLiteral("the cell at row %1, column %2 overlaps "
                                                "another merged or filled cell")
                                     .arg(row)
                                     .arg(column));
            }
        // Qt goes over the whole table after a merge.
        charge(FMergeWork, qint64(table->rows()) * table->columns(), cMaxMergeWork,
               "cells visited merging cells", offset);
        table->mergeCells(row, column, rowSpan, columnSpan);
        cell = table->cellAt(row, column);
    }
    cell.setFormat(format);
    FCursor = cell.firstCursorPosition();
    FLevels.last().inCell = true;
    FFreshBlock = true;
    FInParagraph = false;
}

void TRvfReader::readPage(const QList<TItem> &items, TSectionSetup &section, bool ofSection) {
    TPageSetup &page = section.page;
    const bool v3 = FVersion >= 3;
    for (const TItem &item : items) {
        const QString &n = item.name;
        if (n == QLatin1String("width"))
            page.sizePt.setWidth(numberValue(item, 36, 14400));
        else if (n == QLatin1String("height"))
            page.sizePt.setHeight(numberValue(item, 36, 14400));
        else if (n == QLatin1String("left"))
            page.marginsPt.setLeft(numberValue(item, 0, 7200));
        else if (n == QLatin1String("top"))
            page.marginsPt.setTop(numberValue(item, 0, 7200));
        else if (n == QLatin1String("right"))
            page.marginsPt.setRight(numberValue(item, 0, 7200));
        else if (n == QLatin1String("bottom"))
            page.marginsPt.setBottom(numberValue(item, 0, 7200));
        else if (v3 && n == QLatin1String("header"))
            page.headerPt = numberValue(item, 0, 7200);
        else if (v3 && n == QLatin1String("footer"))
            page.footerPt = numberValue(item, 0, 7200);
        else if (v3 && n == QLatin1String("title-page")) {
            flag(item);
            section.titlePage = true;
        } else if (v3 && n == QLatin1String("page-start"))
            section.numbering.start = intValue(item, 0, cMaxPageNumber);
        else if (v3 && n == QLatin1String("page-restart")) {
            flag(item);
            section.numbering.restart = true;
        } else if (v3 && n == QLatin1String("page-format"))
            section.numbering.format = TPageNumberFormat(nameValue(item, cRvfPageNumberFormats));
        else if (ofSection && n == QLatin1String("start"))
            static_cast<TSection &>(section).start =
                TSectionStart(nameValue(item, cRvfSectionStarts));
        else
            fail(item.offset, n.isEmpty() ? QStringLiteral("\"page\" takes no string")
                                          : QStringLiteral("unknown attribute \"%1\"").arg(n));
    }
}

void TRvfReader::readSectionLine(const QList<TItem> &items, qint64 offset) {
    if (!FLevels.isEmpty())
        fail(offset, QStringLiteral("\"section\" inside a table (missing \"endtable\")"));
    if (FDocument->sections.size() >= 4096)
        fail(offset, QStringLiteral("more than 4096 sections"));
    FDocument->sections.emplace_back();
    readPage(items, FDocument->sections.back(), true);
    std::fill(std::begin(FSawFrame), std::end(FSawFrame), false);
    FSawHeader = FSawFooter = true; // the body is over
    FSection = nullptr;             // until its header or footer starts
    FInParagraph = false;
}

void TRvfReader::startSection(const QString &keyword, const QList<TItem> &items, qint64 offset) {
    const bool isHeader = keyword == QLatin1String("header");
    if (!FLevels.isEmpty())
        fail(offset, QStringLiteral("\"%1\" inside a table (missing \"endtable\")").arg(keyword));
    TPageKind kind = TPageKind::All;
    for (const TItem &item : items) {
        if (FVersion >= 3 &&
            (item.name == QLatin1String("first") || item.name == QLatin1String("left"))) {
            flag(item);
            kind = item.name == QLatin1String("first") ? TPageKind::First : TPageKind::Left;
        } else {
            fail(item.offset, QStringLiteral("\"%1\" takes only first or left").arg(keyword));
        }
    }
    if (FVersion >= 3) {
        bool &seen = FSawFrame[int(kind) * 2 + (isHeader ? 0 : 1)];
        if (seen)
            fail(offset,
                 QStringLiteral("a second \"%1\" of this kind in one section").arg(keyword));
        seen = true;
    } else if (FSawFooter || (isHeader && FSawHeader)) {
        fail(offset, QStringLiteral("\"%1\" is out of order: the body, then header, then footer, "
                                    "each once")
                         .arg(keyword));
    }
    (isHeader ? FSawHeader : FSawFooter) = true;
    auto &section =
        sectionSetup(*FDocument, int(FDocument->sections.size())).frame(kind, !isHeader);
    section = std::make_unique<QTextDocument>();
    FSection = section.get();
    FCursor = QTextCursor(FSection);
    FFreshBlock = true;
    FInParagraph = false;
    FAnyParagraph = false;
    FLists.clear();
}

void TRvfReader::readInfoLine(int which, const QList<TItem> &items, qint64 offset) {
    const QString keyword = QLatin1String(cRvfInfoLines[which]);
    if (FAnyParagraph || FSawHeader || FSawFooter)
        fail(offset, QStringLiteral("\"%1\" must come before the first paragraph").arg(keyword));
    if (std::exchange(FSawInfo[which], true))
        fail(offset, QStringLiteral("\"%1\" is given twice").arg(keyword));
    const QString value = onlyString(keyword, items, offset);
    if (which >= 2) {
        const QDateTime when = rvfDateTime(value);
        if (!when.isValid())
            fail(items[0].offset, QStringLiteral("\"%1\" needs a date and time as "
                                                 "yyyy-MM-ddTHH:mm:ss, not \"%2\"")
                                      .arg(keyword, value.left(24)));
        (which == 2 ? FDocument->created : FDocument->saved) = when;
        return;
    }
    if (value.size() > cMaxTitleChars)
        fail(items[0].offset,
             overBudget(which == 0 ? "characters in the title" : "characters in the author",
                        cMaxTitleChars));
    (which == 0 ? FDocument->title : FDocument->author) = value;
}

void TRvfReader::readLine(const QString &keyword, const QList<TItem> &items, qint64 offset) {
    const bool v2 = FVersion >= 2;
    for (int which = 0; which < int(std::size(cRvfInfoLines)); ++which)
        if (keyword == QLatin1String(cRvfInfoLines[which]) && (which < 2 || FVersion >= 3)) {
            readInfoLine(which, items, offset);
            return;
        }
    if (keyword == QLatin1String("paragraph")) {
        readParagraph(items, offset);
        return;
    }
    if (keyword == QLatin1String("text") || keyword == QLatin1String("field")) {
        needParagraph(keyword, offset);
        const bool isField = keyword == QLatin1String("field");
        const int positional = isField ? 2 : 1;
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
            if (text.contains(QChar::ParagraphSeparator) ||
                text.contains(QChar(cEmptyFieldMarker)) ||
                text.contains(QChar::ObjectReplacementCharacter) || text.contains(QChar(0xFDD0)) ||
                text.contains(QChar(0xFDD1)))
                fail(items[0].offset, QStringLiteral("\"text\" holds a reserved character"));
            charge(FTextChars, text.size(), cMaxTextChars, "characters of text", items[0].offset);
            FCursor.insertText(text, format);
        } else {
            if (items[0].value.isEmpty())
                fail(items[0].offset, QStringLiteral("a field needs a key"));
            charge(FTextChars, items[1].value.size(), cMaxTextChars, "characters of text",
                   items[1].offset);
            insertField(FCursor, items[0].value, items[1].value, format);
        }
        return;
    }
    if (v2 && keyword == QLatin1String("page")) {
        if (FSawPage || FAnyParagraph || FSawHeader || FSawFooter)
            fail(offset, QStringLiteral("\"page\" must come once, before the first paragraph"));
        FSawPage = true;
        readPage(items, *FDocument, false);
        return;
    }
    if (v2 && keyword == QLatin1String("image")) {
        readImage(items, offset);
        return;
    }
    if (v2 && keyword == QLatin1String("picture")) {
        readPicture(items, offset);
        return;
    }
    if (v2 && keyword == QLatin1String("table")) {
        readTable(items, offset);
        return;
    }
    if (v2 && keyword == QLatin1String("cell")) {
        readCell(items, offset);
        return;
    }
    if (v2 && keyword == QLatin1String("endtable")) {
        if (FLevels.isEmpty())
            fail(offset, QStringLiteral("\"endtable\" without a table"));
        if (!items.isEmpty())
            fail(offset, QStringLiteral("\"endtable\" takes nothing"));
        QTextTable *table = FLevels.takeLast().table;
        FCursor.setPosition(table->lastPosition() + 1);
        FFreshBlock = true;
        FInParagraph = false;
        return;
    }
    if (v2 && (keyword == QLatin1String("header") || keyword == QLatin1String("footer"))) {
        startSection(keyword, items, offset);
        return;
    }
    if (FVersion >= 3 && keyword == QLatin1String("section")) {
        readSectionLine(items, offset);
        return;
    }
    if (FVersion >= 3 && keyword == QLatin1String("facing-pages")) {
        if (FAnyParagraph || FSawHeader || FSawFooter || !items.isEmpty())
            fail(offset, QStringLiteral("\"facing-pages\" takes nothing and comes before the "
                                        "first paragraph"));
        FDocument->facingPages = true;
        return;
    }
    fail(offset, QStringLiteral("unknown line \"%1\"").arg(keyword));
}

std::unique_ptr<TDocument> TRvfReader::read() {
    if (FBytes.isEmpty())
        throw EZirurError(FFileName, QStringLiteral("the file is empty"));
    FSection = FDocument->text();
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

    qint64 offset = firstEnd < 0 ? FBytes.size() : firstEnd + 1;
    bool ended = false;
    while (offset < FBytes.size()) {
        qsizetype end = FBytes.indexOf('\n', offset);
        if (end < 0)
            fail(FBytes.size(), QStringLiteral("the last line has no line break (truncated?)"));
        if (ended)
            fail(offset, QStringLiteral("text after the \"end\" line"));
        const QByteArray raw = FBytes.mid(offset, end - offset);
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString line = utf8.decode(raw);
        if (utf8.hasError())
            fail(offset, QStringLiteral("the line is not valid UTF-8"));
        const qsizetype space = line.indexOf(QLatin1Char(' '));
        const QString keyword = space < 0 ? line : line.left(space);
        if (keyword.isEmpty())
            fail(offset, QStringLiteral("empty line or leading space"));
        if (keyword == QLatin1String("end")) {
            if (space >= 0)
                fail(offset, QStringLiteral("\"end\" takes nothing"));
            if (!FLevels.isEmpty())
                fail(offset, QStringLiteral("the file ends inside a table (missing \"endtable\")"));
            ended = true;
        } else {
            const QList<TItem> items =
                space < 0 ? QList<TItem>{}
                          : splitLine(line.mid(space + 1), offset + keyword.toUtf8().size() + 1);
            readLine(keyword, items, offset);
        }
        offset = end + 1;
    }
    if (!ended)
        fail(FBytes.size(), QStringLiteral("the file ends before its \"end\" line (truncated?)"));
    if (FSectionMark > int(FDocument->sections.size()))
        fail(FSectionMarkOffset, QStringLiteral("a paragraph starts section %1, but the file has "
                                                "%2 \"section\" line(s)")
                                     .arg(FSectionMark)
                                     .arg(FDocument->sections.size()));
    placeTabStops(*FDocument);
    return std::move(FDocument);
}

} // namespace

bool looksLikeRvf(const QByteArray &bytes) {
    return bytes.startsWith(cRvfMagic + ' ');
}

std::unique_ptr<TDocument> readRvf(const QByteArray &bytes, const QString &fileName) {
    TRvfReader reader(bytes, fileName);
    return reader.read();
}

} // namespace qv::zirur
