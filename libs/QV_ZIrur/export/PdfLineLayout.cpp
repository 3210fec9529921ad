// Word's line heights and page breaks on the print copy: see PdfLineLayout.h.
#include "export/PdfLineLayout.h"

#include "export/BoundedCache.h"
#include "export/PdfFonts.h"
#include "export/PdfKeptRows.h"
#include "model/ZDocument.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetricsF>
#include <QHash>
#include <QPaintDevice>
#include <QRawFont>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextLayout>
#include <QTextTable>

#include <algorithm>
#include <cmath>
#include <utility>

namespace qv::zirur::pdf {

namespace {

// Bound that keeps memory flat over any number of documents: some thousands
// of fonts' line heights.
constexpr qsizetype cMetricsCacheBytes = qsizetype(1024) * 1024;
// Page breaks moved per document at most; each lays the rest out again.
constexpr int cMaxMovedBreaks = 64;
// Table cells copied per document at most to move kept rows to a next page
// (a fourth of the cells a document may hold): each move copies and lays out
// again the rest of its table.
constexpr qint64 cMaxKeptRowCells = 4000;
// Lines a paragraph needs before a widow takes a line from it rather than
// the whole paragraph moving.
constexpr int cMinLinesToSplit = 4;
// Device units by which a line's top may miss the page's top edge it starts.
constexpr qreal cPageEdgeSlack = 0.5;

// A single line of a font, as Qt and as Word lay it out, in device units.
struct TLineHeights {
    qreal qt = 0, word = 0;
};

// What picks a font's face and size, with the device's resolution: read
// from the font, it costs far less than the font's text key, and holds no
// reference to the font's engines, which the cache would keep alive.
struct TMetricsKey {
    QStringList families;
    QString styleName;
    qreal pointSize = 0;
    int pixelSize = 0, weight = 0, style = 0, stretch = 0, hint = 0, strategy = 0, hinting = 0;
    int capitals = 0, dpi = 0;
    bool fixedPitch = false;

    TMetricsKey(const QFont &font, int deviceDpi)
        : families(font.families())
        , styleName(font.styleName())
        , pointSize(font.pointSizeF())
        , pixelSize(font.pixelSize())
        , weight(font.weight())
        , style(font.style())
        , stretch(font.stretch())
        , hint(font.styleHint())
        , strategy(font.styleStrategy())
        , hinting(font.hintingPreference())
        , capitals(font.capitalization())
        , dpi(deviceDpi)
        , fixedPitch(font.fixedPitch()) {}

    friend bool operator==(const TMetricsKey &, const TMetricsKey &) = default;
    friend size_t qHash(const TMetricsKey &k, size_t seed = 0) {
        return qHashMulti(seed, k.families, k.styleName, k.pointSize, k.pixelSize, k.weight,
                          k.style, k.stretch, k.hint, k.strategy, k.hinting, k.capitals, k.dpi,
                          k.fixedPitch);
    }
};

using TMetricsCache = TBoundedCache<TMetricsKey, TLineHeights>;

TMetricsCache &metricsCache() {
    static TMetricsCache instance(cMetricsCacheBytes);
    return instance;
}

// What a kept entry holds: the key, its family names and the heights.
qsizetype metricsBytes(const TMetricsKey &key) {
    qsizetype bytes =
        qsizetype(sizeof(TMetricsKey) + sizeof(TLineHeights)) + 2 * key.styleName.size();
    for (const QString &family : key.families)
        bytes += qsizetype(sizeof(QString)) + 2 * family.size();
    return bytes;
}

// Word's single line in font units: the Windows ascent and descent, plus
// the part of the typographic line gap they leave over (as Windows reports
// external leading). Fonts without Windows metrics use the hhea ones.
qreal wordLineUnits(const QRawFont &raw) {
    const QByteArray hhea = raw.fontTable("hhea");
    const QByteArray os2 = raw.fontTable("OS/2");
    const qreal ascent = static_cast<qint16>(be16(hhea, 4));
    const qreal descent = -static_cast<qint16>(be16(hhea, 6));
    const qreal gap = static_cast<qint16>(be16(hhea, 8));
    const qreal winAscent = be16(os2, 74);
    const qreal winDescent = be16(os2, 76);
    if (winAscent + winDescent <= 0)
        return ascent + descent + std::max<qreal>(0, gap);
    const qreal external = std::max<qreal>(0, gap - (winAscent + winDescent - ascent - descent));
    return winAscent + winDescent + external;
}

TLineHeights lineHeights(const QFont &font, const QPaintDevice *device) {
    TMetricsCache &cache = metricsCache();
    const TMetricsKey key(font, device->logicalDpiY());
    if (const auto found = cache.find(key))
        return *found;
    const QFontMetricsF metrics(font, device);
    TLineHeights heights{metrics.lineSpacing(), metrics.lineSpacing()};
    const QRawFont raw = QRawFont::fromFont(font);
    const qreal emUnits = raw.isValid() ? raw.unitsPerEm() : 0;
    const qreal emPixels =
        font.pointSizeF() > 0 ? font.pointSizeF() * device->logicalDpiY() / 72.0 : font.pixelSize();
    if (emUnits > 0 && emPixels > 0 && !raw.fontTable("hhea").isEmpty())
        heights.word = wordLineUnits(raw) * emPixels / emUnits;
    cache.insert(key, heights, metricsBytes(key));
    return heights;
}

// The line heights of each character format of one document, by the
// format's number: a letter's runs share a handful of formats, and making a
// font from a format and its key is what costs.
using TFormatHeights = QHash<int, TLineHeights>;

// The tallest font of the block by Qt's measure (an empty block's is its
// mark's); nothing when the block holds a picture, which sets its own height.
bool blockHeights(const QTextBlock &block, const QFont &base, const QPaintDevice *device,
                  TFormatHeights &known, TLineHeights &tallest) {
    bool any = false;
    const auto consider = [&](int index, const QTextCharFormat &format) {
        auto found = known.constFind(index);
        if (found == known.cend())
            found = known.insert(index, lineHeights(format.font().resolve(base), device));
        if (!any || found->qt > tallest.qt)
            tallest = *found;
        any = true;
    };
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        const QTextCharFormat format = fragment.charFormat();
        if (format.isImageFormat())
            return false;
        consider(fragment.charFormatIndex(), format);
    }
    if (!any)
        consider(block.charFormatIndex(), block.charFormat());
    return true;
}

// Sets the block's line spacing to Word's; false when Qt's already agrees.
// Single and multiple spacing become a proportion of Qt's own line: Qt
// measures each line by the fonts on it, and the fonts of one family keep
// the same proportion of Word's line to Qt's at every size, so a line of a
// smaller size than the block's tallest (a letterhead's second line) gets
// its own height. At-least and added spacing stay a distance from the
// tallest font's line. `scale`: device units per document unit.
bool setWordSpacing(QTextBlockFormat &format, const TLineHeights &h, qreal scale) {
    qreal target = h.word;
    bool proportional = true;
    switch (format.lineHeightType()) {
    case QTextBlockFormat::SingleHeight:
        break;
    case QTextBlockFormat::ProportionalHeight:
        target = h.word * format.lineHeight() / 100.0;
        break;
    case QTextBlockFormat::MinimumHeight: {
        // Qt and Word agree while the minimum is above both heights.
        const qreal minimum = format.lineHeight() * scale;
        if (minimum >= h.qt)
            return false;
        target = std::max(minimum, h.word);
        proportional = false;
        break;
    }
    case QTextBlockFormat::LineDistanceHeight:
        target = h.word + format.lineHeight() * scale;
        proportional = false;
        break;
    default:
        return false; // exact spacing is the same everywhere
    }
    if (std::abs(target - h.qt) < 0.5 || h.qt <= 0)
        return false;
    // LineDistanceHeight counts in the document's unit, as Qt's own spacing
    // does: device units scaled back to 96 dpi.
    if (proportional)
        format.setLineHeight(100.0 * target / h.qt, QTextBlockFormat::ProportionalHeight);
    else
        format.setLineHeight((target - h.qt) / scale, QTextBlockFormat::LineDistanceHeight);
    return true;
}

// The frame a block lies in; the document says so without a cursor, which
// would register with it.
QTextFrame *frameOf(const QTextBlock &block) {
    return block.document()->frameAt(block.position());
}

// Whether Qt lays the two blocks out one after the other (the same frame,
// and in a table the same cell of the innermost table around them).
bool sameFlow(const QTextBlock &a, const QTextBlock &b) {
    QTextFrame *frame = frameOf(a);
    if (frame != frameOf(b))
        return false;
    for (; frame; frame = frame->parentFrame())
        if (const auto *table = qobject_cast<const QTextTable *>(frame))
            return table->cellAt(a.position()) == table->cellAt(b.position());
    return true;
}

// Where the room a line takes on its page starts, from the block's top. Qt
// sets a line of exact height with its baseline at four fifths of that
// height and moves the line's own top by the difference.
qreal slotTop(const QTextBlock &block, int index) {
    const QTextLine line = block.layout()->lineAt(index);
    const QTextBlockFormat format = block.blockFormat();
    if (format.lineHeightType() != QTextBlockFormat::FixedHeight)
        return line.y();
    const QPaintDevice *device = block.document()->documentLayout()->paintDevice();
    const qreal scale = device ? device->logicalDpiY() / 96.0 : 1;
    return line.y() + line.ascent() + std::max<qreal>(line.leading(), 0) -
           format.lineHeight() * scale * 4 / 5;
}

// The page a line of the block is on, by its top. Qt keeps positions to
// 1/64 unit: a line that starts a page may start a hair above its top.
int pageOf(const QTextBlock &block, qreal blockTop, int line, qreal pageHeight) {
    return int(std::floor((blockTop + slotTop(block, line) + cPageEdgeSlack) / pageHeight));
}

// Whether the block must start on a new page to keep its lines with each
// other or with the next block, and can (it is not at a page's top already).
bool mustMove(const QTextBlock &block, const QAbstractTextDocumentLayout &layout,
              qreal pageHeight) {
    const QTextBlockFormat format = block.blockFormat();
    const bool keepNext = format.boolProperty(KeepWithNextProperty);
    const bool widows = format.boolProperty(WidowControlProperty);
    const QTextLayout *lines = block.layout();
    const int count = lines ? lines->lineCount() : 0;
    if ((!keepNext && !widows) || count == 0)
        return false;
    const qreal top = layout.blockBoundingRect(block).top();
    const int first = pageOf(block, top, 0, pageHeight);
    const qreal fromPageTop = top + slotTop(block, 0) - first * pageHeight;
    if (fromPageTop < 1)
        return false;
    const int last = pageOf(block, top, count - 1, pageHeight);
    if (widows && first != last) {
        int onFirst = 0;
        while (onFirst < count && pageOf(block, top, onFirst, pageHeight) == first)
            ++onFirst;
        // An orphan always; a widow when moving the paragraph is what Word
        // does too (it moves one line, which here would leave an orphan).
        // Longer paragraphs lose one line to the widow instead (widowSplit).
        if (onFirst == 1 || (count - onFirst == 1 && count <= 3))
            return true;
    }
    const QTextBlock next = block.next();
    if (!keepNext || !next.isValid() || !next.layout() || next.layout()->lineCount() == 0)
        return false;
    const qreal nextTop = layout.blockBoundingRect(next).top();
    return pageOf(next, nextTop, 0, pageHeight) > last;
}

// Where a paragraph of four lines or more whose last line would stand alone
// on a page must break instead, so that two lines go over, as Word breaks it:
// the start of the line before that last one, as a position in the block;
// -1 when there is no such widow.
int widowSplit(const QTextBlock &block, const QAbstractTextDocumentLayout &layout,
               qreal pageHeight) {
    const QTextLayout *lines = block.layout();
    const int count = lines ? lines->lineCount() : 0;
    if (count < cMinLinesToSplit || !block.blockFormat().boolProperty(WidowControlProperty))
        return -1;
    const qreal top = layout.blockBoundingRect(block).top();
    const int last = pageOf(block, top, count - 1, pageHeight);
    if (pageOf(block, top, count - 2, pageHeight) == last ||
        pageOf(block, top, count - 3, pageHeight) != pageOf(block, top, count - 2, pageHeight))
        return -1;
    return lines->lineAt(count - 2).textStart();
}

// Parts the paragraph at `at` (a position in it): the second part starts a
// page, with neither space above nor first-line indent; the first ends
// without space below. Only the print copy is parted, so only the last line
// of the first part loses justification.
void splitBefore(const QTextBlock &block, int at) {
    QTextCursor cursor(block);
    cursor.beginEditBlock(); // one change for Qt's layout
    QTextBlockFormat first = block.blockFormat();
    QTextBlockFormat second = first;
    first.setBottomMargin(0);
    first.clearProperty(KeepWithNextProperty); // the second part keeps with the next
    cursor.setBlockFormat(first);
    second.setTopMargin(0);
    second.setTextIndent(0);
    second.setPageBreakPolicy(second.pageBreakPolicy() | QTextFormat::PageBreak_AlwaysBefore);
    cursor.setPosition(block.position() + at);
    // A line ended by a line break would end the first part with an empty line.
    if (at > 0 && block.text().at(at - 1) == QChar::LineSeparator)
        cursor.deletePreviousChar();
    cursor.insertBlock(second, cursor.charFormat());
    cursor.endEditBlock();
}

// Where the content before the block ends: the last line of the paragraph
// before, or the bottom of the table it closes; -1 at the text's start
// (0 after the empty paragraph that keeps the space at the start).
qreal previousBottom(const QTextBlock &block, const QAbstractTextDocumentLayout &layout) {
    const QTextBlock previous = block.previous();
    if (!previous.isValid())
        return -1;
    QTextFrame *frame = frameOf(previous);
    QTextFrame *root = block.document()->rootFrame();
    if (frame != root) {
        while (frame->parentFrame() && frame->parentFrame() != root)
            frame = frame->parentFrame();
        return layout.frameBoundingRect(frame).bottom();
    }
    const QTextLayout *lines = previous.layout();
    if (!lines || lines->lineCount() == 0)
        return layout.blockBoundingRect(previous).bottom();
    const int last = lines->lineCount() - 1;
    const QTextBlockFormat format = previous.blockFormat();
    const QPaintDevice *device = layout.paintDevice();
    const qreal height = format.lineHeightType() == QTextBlockFormat::FixedHeight && device
                             ? format.lineHeight() * device->logicalDpiY() / 96.0
                             : lines->lineAt(last).height();
    return layout.blockBoundingRect(previous).top() + slotTop(previous, last) + height;
}

// Whether the block starts a page because the page before is full, with
// space above it that Qt carried over to the new page (its first line is
// not at the page's top). Word and LibreOffice drop that space there; they
// keep it after an explicit break, which Qt keeps too.
bool carriesSpaceOverBreak(const QTextBlock &block, const QAbstractTextDocumentLayout &layout,
                           qreal pageHeight) {
    const QTextBlockFormat format = block.blockFormat();
    const QTextLayout *lines = block.layout();
    if (format.topMargin() <= 0 ||
        (format.pageBreakPolicy() & QTextFormat::PageBreak_AlwaysBefore) || !lines ||
        lines->lineCount() == 0)
        return false;
    const qreal before = previousBottom(block, layout);
    const qreal top = layout.blockBoundingRect(block).top();
    const int first = pageOf(block, top, 0, pageHeight);
    // Content that fills its page exactly ends on the next page's top edge,
    // give or take Qt's rounding.
    if (before <= 0 || first <= int(std::floor((before - 1) / pageHeight)))
        return false;
    return top + slotTop(block, 0) - first * pageHeight >= 1;
}

// Moves the block to the next page, or back (`on` false); the space above
// goes while it starts a page that way, and comes back with `top`.
void setBreakBefore(const QTextBlock &block, bool on, qreal top) {
    QTextBlockFormat format = block.blockFormat();
    const QTextFormat::PageBreakFlags policy = format.pageBreakPolicy();
    format.setPageBreakPolicy(on ? policy | QTextFormat::PageBreak_AlwaysBefore
                                 : policy & ~QTextFormat::PageBreak_AlwaysBefore);
    format.setTopMargin(on ? 0 : top);
    QTextCursor(block).setBlockFormat(format);
}

// Qt leaves out the space before the first paragraph of a text; Word and
// LibreOffice keep it. A paragraph of no height in front of it gives Qt a
// paragraph before, whose (no) space below the space before then exceeds.
void keepSpaceAtStart(QTextDocument &document) {
    const QTextBlock first = document.begin();
    if (first.blockFormat().topMargin() <= 0 || frameOf(first) != document.rootFrame())
        return;
    QTextCursor cursor(first);
    cursor.insertBlock(first.blockFormat(), cursor.charFormat());
    QTextBlockFormat none;
    none.setLineHeight(0, QTextBlockFormat::FixedHeight);
    QTextCursor(document.begin()).setBlockFormat(none);
}

// Neighbours of one style that both drop their spacing between them
// (\contextualspace) lose the space after the first and before the second.
void dropContextualSpace(QTextDocument &document, QTextCursor &cursor) {
    for (QTextBlock block = document.begin().next(); block.isValid(); block = block.next()) {
        const QTextBlock before = block.previous();
        const QVariant style = block.blockFormat().property(ContextualSpaceProperty);
        if (!style.isValid() || before.blockFormat().property(ContextualSpaceProperty) != style ||
            !sameFlow(before, block))
            continue;
        QTextBlockFormat format = before.blockFormat();
        format.setBottomMargin(0);
        cursor.setPosition(before.position());
        cursor.setBlockFormat(format);
        format = block.blockFormat();
        format.setTopMargin(0);
        cursor.setPosition(block.position());
        cursor.setBlockFormat(format);
    }
}

} // namespace

void keepSlashedWordsWhole(QTextDocument &document) {
    QTextCursor cursor(&document);
    bool editing = false;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        const QString text = block.text();
        // Backwards: a joiner put in does not move the slashes before it.
        for (qsizetype at = text.lastIndexOf(u'/'); at > 0; at = text.lastIndexOf(u'/', at - 1)) {
            if (at + 1 >= text.size() || !text[at - 1].isLetterOrNumber() ||
                !text[at + 1].isLetter())
                continue;
            if (!editing)
                cursor.beginEditBlock();
            editing = true;
            cursor.setPosition(block.position() + int(at) + 1);
            // Fonts seldom have the joiner, and Qt would take its height from
            // the face it falls back to: at its smallest size it adds none.
            QTextCharFormat small = cursor.charFormat();
            small.setFontPointSize(1);
            cursor.insertText(QString(QChar(cPrintWordJoiner)), small);
        }
    }
    if (editing)
        cursor.endEditBlock();
}

qreal wordSingleLine(const QFont &font, const QPaintDevice *device) {
    return lineHeights(font, device).word;
}

void applyWordSpacing(QTextDocument &document, const QPaintDevice *device) {
    const QFont base = document.defaultFont();
    const qreal scale = device->logicalDpiY() / 96.0;
    QTextCursor cursor(&document);
    TFormatHeights known;
    cursor.beginEditBlock();
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        QTextBlockFormat format = block.blockFormat();
        TLineHeights heights;
        if (!blockHeights(block, base, device, known, heights) ||
            !setWordSpacing(format, heights, scale))
            continue;
        cursor.setPosition(block.position());
        cursor.setBlockFormat(format);
    }
    dropContextualSpace(document, cursor);
    // The space after moves into the next paragraph's space before, so that
    // Qt's larger of the two is their sum. Backwards: each block's own
    // space before is still unchanged when the one before it is read.
    for (QTextBlock block = document.lastBlock(); block.isValid(); block = block.previous()) {
        const QTextBlock before = block.previous();
        const qreal after = before.isValid() ? before.blockFormat().bottomMargin() : 0;
        if (after <= 0 || !sameFlow(before, block))
            continue;
        QTextBlockFormat format = block.blockFormat();
        format.setTopMargin(format.topMargin() + after);
        cursor.setPosition(block.position());
        cursor.setBlockFormat(format);
    }
    keepSpaceAtStart(document);
    cursor.endEditBlock();
}

void layOutFully(const QTextDocument &document) {
    if (const QAbstractTextDocumentLayout *layout = document.documentLayout())
        layout->documentSize();
}

void keepParagraphsTogether(QTextDocument &document) {
    const qreal pageHeight = document.pageSize().height();
    QAbstractTextDocumentLayout *layout = document.documentLayout();
    if (pageHeight <= 0 || !layout)
        return;
    QHash<int, qreal> forced; // blocks given a break here, by number: their space above
    qint64 keptRowCells = cMaxKeptRowCells;
    QTextBlock from = document.begin();
    for (int moved = 0; moved < cMaxMovedBreaks; ++moved) {
        // One move at a time: each changes where everything after it lands,
        // and Qt lays the rest out again before the next one is looked for.
        layOutFully(document);
        QTextBlock block = from;
        int split = -1;
        bool rowMoved = false;
        while (block.isValid()) {
            if (frameOf(block) == document.rootFrame()) {
                if (carriesSpaceOverBreak(block, *layout, pageHeight) ||
                    mustMove(block, *layout, pageHeight))
                    break;
                split = widowSplit(block, *layout, pageHeight);
                if (split >= 0)
                    break;
            } else if (QTextTable *table = TKeptRows::tableStartingAt(block);
                       table && (TKeptRows::freePageBottoms(*table, pageHeight) ||
                                 TKeptRows::moveSplitRow(*table, pageHeight, keptRowCells))) {
                rowMoved = true;
                break;
            }
            block = block.next();
        }
        if (!block.isValid())
            return;
        if (rowMoved) {
            // The paragraph before the table may keep with its first row.
            from = block.previous().isValid() ? block.previous() : block;
            continue;
        }
        if (split >= 0) {
            splitBefore(block, split);
            from = block;
            continue;
        }
        forced.insert(block.blockNumber(), block.blockFormat().topMargin());
        QTextCursor edit(&document);
        edit.beginEditBlock(); // one change for Qt's layout
        setBreakBefore(block, true, 0);
        // A chain moves as one: the break set before on the next block goes.
        const QTextBlock next = block.next();
        if (next.isValid() && forced.contains(next.blockNumber()))
            setBreakBefore(next, false, forced.take(next.blockNumber()));
        edit.endEditBlock();
        // The paragraph before may keep with this one: look at it again.
        from = block.previous().isValid() ? block.previous() : block;
    }
    layOutFully(document);
}

void justifyLinesBeforeBreaks(QTextDocument &document) {
    // Less than the room by this much (device units), so that no word moves
    // to the next line on a rounding.
    constexpr qreal cSlack = 1;
    struct TWiden {
        int from = 0, to = 0;
        qreal spacing = 0;
    };
    std::vector<TWiden> widen;
    bool laidOut = false;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        const QString text = block.text();
        if ((block.blockFormat().alignment() & Qt::AlignHorizontal_Mask) != Qt::AlignJustify ||
            !text.contains(QChar::LineSeparator))
            continue;
        // Lines are read whole before any format changes.
        if (!std::exchange(laidOut, true))
            layOutFully(document);
        const QTextLayout &lines = *block.layout();
        for (int i = 0; i + 1 < lines.lineCount(); ++i) {
            const QTextLine line = lines.lineAt(i);
            const int end = line.textStart() + line.textLength() - 1;
            if (end < 0 || text[end] != QChar::LineSeparator)
                continue;
            int last = end;
            while (last > line.textStart() && text[last - 1] == QLatin1Char(' '))
                --last;
            const auto spaces =
                std::count(text.begin() + line.textStart(), text.begin() + last, QLatin1Char(' '));
            const qreal room = line.width() - line.naturalTextWidth() - cSlack;
            if (spaces > 0 && room > 0)
                widen.push_back({block.position() + line.textStart(), block.position() + last,
                                 room / qreal(spaces)});
        }
    }
    QTextCursor cursor(&document);
    for (const TWiden &w : widen) {
        cursor.setPosition(w.from);
        cursor.setPosition(w.to, QTextCursor::KeepAnchor);
        QTextCharFormat spaced;
        spaced.setFontWordSpacing(w.spacing);
        cursor.mergeCharFormat(spaced);
    }
}

} // namespace qv::zirur::pdf
