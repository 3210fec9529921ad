// One paragraph's lines as Word sets them: see ParagraphLayout.h.
#include "layout/ParagraphLayout.h"

#include "model/ComputedFields.h"
#include "model/TabStops.h"
#include "model/Units.h"
#include "model/ZDocument.h"

#include <QFontMetricsF>
#include <QRawFont>
#include <QTextDocument>
#include <QTextList>
#include <QtEndian>

#include <algorithm>
#include <cmath>

namespace qv::zirur::layout {

namespace {

// Paragraphs the cache holds at most: a few hundred pages of letters.
constexpr qsizetype cMaxCachedParagraphs = 20000;
// Qt's indent of one list or block level, 40 pixels.
constexpr TTwips cIndentLevel = 40 * units::cTwipsPerPixel;
// Where a list's marker hangs when the file did not place it.
constexpr TTwips cMarkerHang = 360;
// The least width a line gets, so that a paragraph squeezed by its indents
// still lays out (one character a line) instead of failing.
constexpr TTwips cMinLineWidth = 20;
// Word sets the baseline of an exact line at this part of its height.
constexpr qreal cExactBaseline = 0.8;

constexpr TTwips twipsFromPixels(qreal pixels) {
    return pixels * units::cTwipsPerPixel;
}
constexpr TTwips twipsFromLayoutUnits(qreal layoutUnits) {
    return layoutUnits * units::cTwipsPerLayoutUnit;
}

quint16 be16(const QByteArray &table, int offset) {
    if (offset < 0 || offset + 2 > table.size())
        return 0;
    return qFromBigEndian<quint16>(table.constData() + offset);
}

// The font a character format shows, at its size in twips.
QFont formatFont(const QTextCharFormat &format, const QFont &base) {
    return twipsFont(format.font().resolve(base));
}

// A run's metrics, by the font's own key: a paragraph's runs share a few.
const TLineMetrics &metricsOf(const QFont &font, QHash<QString, TLineMetrics> &known) {
    const QString key = font.key();
    auto found = known.find(key);
    if (found == known.end())
        found = known.insert(key, wordLineMetrics(font));
    return *found;
}

struct TStop {
    QTextOption::Tab tab;
    TTabLeader leader = TTabLeader::None;
};

// The block's stops in twips from the margin, the hanging indent one of
// them, sorted: Qt takes the first one past where the tab starts, and so
// does Word; default stops follow the last one (QTextOption's distance).
std::vector<TStop> tabStops(const QTextBlockFormat &format, TTwips left, TTwips first,
                            TTwips distance, TTwips width) {
    const QList<QTextOption::Tab> tabs = fileTabStops(format);
    const QList<TTabLeader> leaders = fileTabLeaders(format);
    std::vector<TStop> stops;
    for (qsizetype i = 0; i < tabs.size(); ++i) {
        QTextOption::Tab tab = tabs[i];
        tab.position = twipsFromPixels(tab.position);
        stops.push_back({tab, i < leaders.size() ? leaders[i] : TTabLeader::None});
    }
    const bool hangingSet = std::any_of(stops.cbegin(), stops.cend(), [left](const TStop &s) {
        return std::abs(s.tab.position - left) < 1;
    });
    if (first < 0 && left > 0 && !hangingSet)
        stops.push_back({QTextOption::Tab(left, QTextOption::LeftTab), TTabLeader::None});
    std::stable_sort(stops.begin(), stops.end(), [](const TStop &a, const TStop &b) {
        return a.tab.position < b.tab.position;
    });
    // Default stops from the margin past the last one set, to the area's
    // edge: Qt would count its own from each line's start.
    const TTwips last = tabs.isEmpty() ? 0 : stops.back().tab.position;
    for (TTwips at = (std::floor(last / distance) + 1) * distance; at <= width; at += distance)
        stops.push_back({QTextOption::Tab(at, QTextOption::LeftTab), TTabLeader::None});
    return stops;
}

// The left indent, the first line's (relative to it) and the right one, in twips.
struct TIndents {
    TTwips left = 0, first = 0, right = 0;
};

TIndents indentsOf(const QTextBlock &block, const QTextBlockFormat &format) {
    TIndents indents{twipsFromLayoutUnits(format.leftMargin()) + format.indent() * cIndentLevel,
                     twipsFromLayoutUnits(format.textIndent()),
                     twipsFromLayoutUnits(format.rightMargin())};
    if (const QTextList *list = block.textList()) {
        if (format.hasProperty(ListIndentsProperty)) {
            // The file's own indents (layout units), not Qt's per level.
            const QPointF own = format.property(ListIndentsProperty).toPointF();
            indents.left = twipsFromLayoutUnits(own.x());
            indents.first = twipsFromLayoutUnits(own.y());
        } else {
            indents.left += list->format().indent() * cIndentLevel;
            indents.first = -std::min(indents.left, cMarkerHang);
        }
    }
    return indents;
}

// The marker's look: the font and colour of the item's first character.
QTextCharFormat markerFormat(const QTextBlock &block) {
    const QTextCharFormat first =
        block.begin().atEnd() ? block.charFormat() : block.begin().fragment().charFormat();
    QTextCharFormat format;
    format.setFont(first.font());
    if (first.hasProperty(QTextFormat::ForegroundBrush))
        format.setForeground(first.foreground());
    return format;
}

QColor colorOf(const QTextCharFormat &format) {
    return format.hasProperty(QTextFormat::ForegroundBrush) ? format.foreground().color()
                                                            : QColor(Qt::black);
}

struct TRange {
    int start = 0, length = 0; // in the layout's text
    QFont font;
    QTextCharFormat format;
};

// Word's height of a line and where its baseline stands, from the tallest
// of its runs' fonts and the paragraph's rule.
void setLineHeight(TShapedLine &line, const TLineMetrics &m, const QTextBlockFormat &format) {
    const qreal value = format.lineHeight();
    TTwips height = m.single;
    switch (format.lineHeightType()) {
    case QTextBlockFormat::ProportionalHeight:
        height = m.single * value / 100.0;
        break;
    case QTextBlockFormat::MinimumHeight:
        height = std::max(m.single, twipsFromPixels(value));
        break;
    case QTextBlockFormat::LineDistanceHeight:
        height = m.single + twipsFromPixels(value);
        break;
    case QTextBlockFormat::FixedHeight:
        height = twipsFromPixels(value);
        line.height = height;
        line.baseline = height * cExactBaseline;
        return;
    default:
        break;
    }
    line.height = height;
    // The room beyond the font's ascent and descent goes above the text, as
    // Word puts it.
    line.baseline = height - m.descent;
}

// A block's runs as they show at a place: each computed field (its
// fragments of one instruction in a row) with its value there.
struct TShownRun {
    QString text;
    QTextCharFormat format;
};
std::vector<TShownRun> shownRuns(const QTextBlock &block, const TFieldPlace &place) {
    std::vector<TShownRun> runs;
    QString code, stored;
    const auto closeField = [&] {
        if (!code.isEmpty())
            runs.back().text = computedFieldText(
                code, runs.back().format.intProperty(FieldLanguageProperty), place, stored);
        code.clear();
    };
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        const QTextCharFormat format = fragment.charFormat();
        const QString fieldCode = format.stringProperty(FieldCodeProperty);
        if (!fieldCode.isEmpty() && fieldCode == code) {
            stored += fragment.text();
            continue;
        }
        closeField();
        runs.push_back({fragment.text(), format});
        code = fieldCode;
        stored = fragment.text();
    }
    closeField();
    return runs;
}

bool hasComputedField(const QTextBlock &block) {
    for (auto it = block.begin(); !it.atEnd(); ++it)
        if (it.fragment().charFormat().hasProperty(FieldCodeProperty))
            return true;
    return false;
}

} // namespace

QTextLine TParagraphLines::qtLine(const TShapedLine &line) const {
    return parts[size_t(line.part)].lineAt(line.partLine);
}

TTwips TParagraphLines::cursorToX(const TShapedLine &line, int index) const {
    return qtLine(line).cursorToX(index - partOffset[size_t(line.part)]);
}

int TParagraphLines::xToCursor(const TShapedLine &line, TTwips x) const {
    return qtLine(line).xToCursor(x) + partOffset[size_t(line.part)];
}

QFont twipsFont(const QFont &modelFont) {
    QFont font = modelFont;
    TTwips size = 12 * units::cTwipsPerPoint;
    if (modelFont.pointSizeF() > 0)
        size = modelFont.pointSizeF() * units::cTwipsPerPoint;
    else if (modelFont.pixelSize() > 0)
        size = twipsFromPixels(modelFont.pixelSize());
    font.setPixelSize(std::max(1, int(std::lround(size))));
    // Outlines unhinted: the twips a glyph advances are the design's.
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

TLineMetrics wordLineMetrics(const QFont &font) {
    const QFontMetricsF qt(font);
    TLineMetrics m{qt.ascent(), qt.descent(), qt.ascent() + qt.descent() + qt.leading()};
    const QRawFont raw = QRawFont::fromFont(font);
    const QByteArray hhea = raw.isValid() ? raw.fontTable("hhea") : QByteArray();
    if (hhea.size() < 10 || raw.unitsPerEm() <= 0)
        return m;
    const QByteArray os2 = raw.fontTable("OS/2");
    const qreal scale = font.pixelSize() / raw.unitsPerEm();
    const qreal ascent = static_cast<qint16>(be16(hhea, 4));
    const qreal descent = -static_cast<qint16>(be16(hhea, 6));
    const qreal gap = std::max<qreal>(0, static_cast<qint16>(be16(hhea, 8)));
    const qreal winAscent = be16(os2, 74), winDescent = be16(os2, 76);
    if (winAscent + winDescent <= 0)
        return {ascent * scale, descent * scale, (ascent + descent + gap) * scale};
    const qreal external = std::max<qreal>(0, gap - (winAscent + winDescent - ascent - descent));
    return {winAscent * scale, winDescent * scale, (winAscent + winDescent + external) * scale};
}

QString listMarker(const QTextBlock &block) {
    const QTextList *list = block.textList();
    if (!list)
        return {};
    switch (list->format().style()) {
    case QTextListFormat::ListDisc:
        return QStringLiteral("\u2022");
    case QTextListFormat::ListCircle:
        return QStringLiteral("\u25E6");
    case QTextListFormat::ListSquare:
        return QStringLiteral("\u25AA");
    default:
        return list->itemText(block);
    }
}

std::shared_ptr<const TParagraphLines> layoutParagraph(const QTextBlock &block, TTwips width,
                                                       const TFieldPlace *place) {
    auto result = std::make_shared<TParagraphLines>();
    TParagraphLines &p = *result;
    const QTextDocument *document = block.document();
    const QFont base = document->defaultFont();
    const QTextBlockFormat format = block.blockFormat();
    const TIndents indents = indentsOf(block, format);

    // The text, a list's marker and a tab before it, and its runs.
    const QString marker = listMarker(block);
    std::vector<TRange> ranges;
    QString text;
    if (!marker.isEmpty()) {
        text = marker + QLatin1Char('\t');
        p.markerLength = int(text.size());
        const QTextCharFormat look = markerFormat(block);
        ranges.push_back({0, p.markerLength, formatFont(look, base), look});
    }
    if (!place) {
        text += block.text();
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat look = fragment.charFormat();
            ranges.push_back({p.markerLength + fragment.position() - block.position(),
                              fragment.length(), formatFont(look, base), look});
        }
    } else {
        for (const TShownRun &run : shownRuns(block, *place)) {
            ranges.push_back(
                {int(text.size()), int(run.text.size()), formatFont(run.format, base), run.format});
            text += run.text;
        }
    }
    const QFont blockFont = formatFont(block.charFormat(), base);
    p.shown = text;

    QTextOption option(format.alignment());
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setTextDirection(format.layoutDirection() == Qt::RightToLeft ? Qt::RightToLeft
                                                                        : Qt::LeftToRight);
    const qreal distance = document->defaultTextOption().tabStopDistance();
    option.setTabStopDistance(distance > 0 ? twipsFromPixels(distance)
                                           : twipsFromPixels(80)); // Qt's own
    const std::vector<TStop> stops =
        tabStops(format, indents.left, indents.first, option.tabStopDistance(), width);

    // Qt counts a line's stops from where the line starts, with one set of
    // stops for all lines of a layout. A first line that starts elsewhere
    // than the others and holds a tab is therefore laid out on its own.
    const auto shape = [&](QTextLayout &layout, int offset, TTwips lineStart) {
        layout.setText(text.mid(offset));
        layout.setFont(blockFont);
        QList<QTextLayout::FormatRange> formats;
        formats.reserve(qsizetype(ranges.size()));
        for (const TRange &range : ranges) {
            const int from = std::max(range.start, offset);
            const int to = range.start + range.length;
            if (from >= to)
                continue;
            QTextCharFormat look = range.format;
            look.setFont(range.font, QTextCharFormat::FontPropertiesAll);
            formats.append({from - offset, to - from, look});
        }
        layout.setFormats(formats);
        QList<QTextOption::Tab> tabs;
        for (const TStop &stop : stops) {
            QTextOption::Tab tab = stop.tab;
            tab.position -= lineStart;
            if (tab.position > 0)
                tabs.append(tab);
        }
        QTextOption shifted = option;
        shifted.setTabs(tabs);
        layout.setTextOption(shifted);
        layout.setCacheEnabled(true);
    };
    const bool firstApart = indents.first != 0 && text.contains(QLatin1Char('\t'));
    QHash<QString, TLineMetrics> known;
    TTwips top = 0;
    for (int part = 0; part < 2; ++part) {
        const int offset = part == 0 ? 0 : p.partOffset[1];
        if (part == 1 && (!firstApart || offset >= text.size()))
            break;
        QTextLayout &layout = p.parts[size_t(part)];
        shape(layout, offset, indents.left + (firstApart && part == 0 ? indents.first : 0));
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            const bool firstLine = p.lines.empty();
            const TTwips x = indents.left + (firstLine ? indents.first : 0);
            line.setPosition(QPointF(x, 0));
            line.setLineWidth(std::max(cMinLineWidth, width - x - indents.right));
            TShapedLine shaped;
            shaped.part = part;
            shaped.partLine = line.lineNumber();
            shaped.top = top;
            shaped.start = offset + line.textStart();
            shaped.length = line.textLength();
            TLineMetrics tallest;
            const int end = shaped.start + shaped.length;
            for (const TRange &range : ranges) {
                if (range.start >= end || range.start + range.length <= shaped.start)
                    continue;
                const TLineMetrics &m = metricsOf(range.font, known);
                tallest.ascent = std::max(tallest.ascent, m.ascent);
                tallest.descent = std::max(tallest.descent, m.descent);
                tallest.single = std::max(tallest.single, m.single);
            }
            if (tallest.single <= 0)
                tallest = metricsOf(blockFont, known); // an empty paragraph's line
            tallest.single = std::max(tallest.single, tallest.ascent + tallest.descent);
            setLineHeight(shaped, tallest, format);
            shaped.baseline += top;
            line.setPosition(QPointF(x, shaped.baseline - line.ascent()));
            top += shaped.height;
            p.lines.push_back(std::move(shaped));
            if (firstApart && part == 0) {
                p.partOffset[1] = end;
                break;
            }
        }
        layout.endLayout();
    }

    // Runs, leaders and underlines, now that every line has its place.
    for (size_t n = 0; n < p.lines.size(); ++n) {
        TShapedLine &shaped = p.lines[n];
        const int end = shaped.start + shaped.length;
        for (const TRange &range : ranges) {
            const int from = std::max(range.start, shaped.start);
            const int to = std::min(range.start + range.length, end);
            if (from >= to)
                continue;
            const TTwips x0 = p.cursorToX(shaped, from), x1 = p.cursorToX(shaped, to);
            TTextRun run{p.blockOffset(from), range.start < p.markerLength ? 0 : to - from,
                         range.font,          colorOf(range.format),
                         std::min(x0, x1),    std::abs(x1 - x0)};
            if (range.format.fontUnderline()) {
                const QFontMetricsF m(range.font);
                shaped.decorations.push_back(
                    {TDecorKind::Underline,
                     QRectF(run.x, shaped.baseline + m.underlinePos(), run.width, m.lineWidth()),
                     TTabLeader::None, run.color});
            }
            shaped.runs.push_back(std::move(run));
        }
        for (int i = shaped.start; i < end; ++i) {
            if (text.at(i) != QLatin1Char('\t'))
                continue;
            const TTwips x0 = p.cursorToX(shaped, i), x1 = p.cursorToX(shaped, i + 1);
            const auto stop = std::find_if(stops.cbegin(), stops.cend(), [x0](const TStop &s) {
                return s.tab.position > x0 + 0.5;
            });
            if (stop == stops.cend() || stop->leader == TTabLeader::None || x1 <= x0)
                continue;
            shaped.decorations.push_back({TDecorKind::Leader,
                                          QRectF(x0, shaped.top, x1 - x0, shaped.height),
                                          stop->leader, QColor()});
        }
    }

    p.left = indents.left;
    p.right = indents.right;
    p.spaceBefore = twipsFromPixels(format.topMargin());
    p.spaceAfter = twipsFromPixels(format.bottomMargin());
    p.borders = paraBorders(format);
    for (TParaBorder &border : p.borders) {
        border.widthPx = twipsFromPixels(border.widthPx);
        border.spacePx = twipsFromPixels(border.spacePx);
    }
    const auto room = [&p](TBorderSide side) {
        const TParaBorder &b = p.borders[side];
        return b.present() ? b.widthPx + b.spacePx : 0.0;
    };
    p.roomTop = room(BorderTop);
    p.roomBottom = room(BorderBottom);
    if (format.background().style() != Qt::NoBrush)
        p.shading = format.background().color();
    p.keepWithNext = format.boolProperty(KeepWithNextProperty);
    p.widowControl = format.boolProperty(WidowControlProperty);
    p.pageBreakBefore = format.pageBreakPolicy() & QTextFormat::PageBreak_AlwaysBefore;
    if (format.hasProperty(ContextualSpaceProperty))
        p.contextualStyle = format.intProperty(ContextualSpaceProperty);
    return result;
}

size_t qHash(const TParagraphKey &key, size_t seed) {
    return qHashMulti(seed, quintptr(key.document), key.text, key.formats, key.blockFormat,
                      key.marker, key.width, key.fieldPlace);
}

std::shared_ptr<const TParagraphLines> TParagraphCache::lines(const QTextBlock &block, TTwips width,
                                                              const TFieldPlace *place) {
    // A paragraph without computed fields shows the same on every page.
    if (place && !hasComputedField(block))
        place = nullptr;
    TParagraphKey key{block.document(),  block.text(), {}, block.blockFormatIndex(),
                      listMarker(block), width,        {}};
    if (place)
        key.fieldPlace = {place->page, place->pages, place->sectionPages, int(place->pageFormat)};
    key.formats.append(block.charFormatIndex());
    for (auto it = block.begin(); !it.atEnd(); ++it)
        key.formats.append({it.fragment().charFormatIndex(), it.fragment().length()});
    const auto found = FLines.constFind(key);
    if (found != FLines.cend())
        return *found;
    if (FLines.size() >= cMaxCachedParagraphs)
        FLines.clear();
    ++FLaidOut;
    auto lines = layoutParagraph(block, width, place);
    FLines.insert(std::move(key), lines);
    return lines;
}

} // namespace qv::zirur::layout
