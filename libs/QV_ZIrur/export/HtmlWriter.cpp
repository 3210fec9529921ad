// Writes a document as standalone HTML (see HtmlWriter.h).
#include "export/HtmlWriter.h"

#include "export/HtmlParagraphDecor.h"
#include "export/PdfLineLayout.h"
#include "export/PdfTabStops.h"
#include "export/PdfTableLayout.h"
#include "model/CellFormat.h"
#include "model/CellSides.h"
#include "model/DocumentWalk.h"
#include "model/LayoutDevice.h"
#include "model/ListNumbers.h"
#include "model/Units.h"

#include <QColor>
#include <QFont>
#include <QFontMetricsF>
#include <QHash>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextList>
#include <QTextTable>
#include <QUrl>

#include <algorithm>
#include <bit>
#include <cmath>
#include <optional>

namespace qv::zirur {

namespace {

// What a character of text or of an attribute value becomes: null to keep
// it, else its replacement (empty: dropped). Control characters other than
// tab have no place in HTML text.
inline const char *escapeOf(char16_t c) {
    switch (c) {
    case u'&':
        return "&amp;";
    case u'<':
        return "&lt;";
    case u'>':
        return "&gt;";
    case u'"':
        return "&quot;";
    case u'\'':
        return "&#39;";
    default:
        return c < 0x20 && c != u'\t' ? "" : nullptr;
    }
}

// Appends the text with each character `replace` gives a replacement for
// replaced; the stretches between are copied whole, as most text has nothing
// to replace.
template <typename Replace>
inline void appendReplaced(QString &out, QStringView text, Replace replace) {
    qsizetype kept = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char *replacement = replace(text[i].unicode());
        if (!replacement)
            continue;
        out.append(text.sliced(kept, i - kept));
        out.append(QLatin1String(replacement));
        kept = i + 1;
    }
    out.append(text.sliced(kept));
}

void appendEscaped(QString &out, QStringView text) {
    // Every character escaped lies at or below '>'.
    appendReplaced(out, text, [](char16_t c) { return c > u'>' ? nullptr : escapeOf(c); });
}

// Text as paragraph content: escaped, line breaks as <br>, the marker of an
// empty field left out.
void appendTextHtml(QString &out, QStringView text) {
    appendReplaced(out, text, [](char16_t c) -> const char * {
        if (c > u'>')
            return c == QChar::LineSeparator ? "<br>" : c == cEmptyFieldMarker ? "" : nullptr;
        return escapeOf(c);
    });
}

// A length in CSS pixels. A letter's styles repeat a few lengths (paddings,
// widths, margins) many times, so their text is kept, per thread and by the
// value's bits (-0 is written apart from 0).
QString px(qreal value) {
    thread_local QHash<quint64, QString> known;
    const auto bits = std::bit_cast<quint64>(value);
    const auto found = known.constFind(bits);
    if (found != known.cend())
        return *found;
    if (known.size() >= 256) // any document's lengths, kept in bounds
        known.clear();
    return *known.insert(bits, QString::number(value, 'g', 6) + QStringLiteral("px"));
}

// A length in points, the PDF's unit.
QString pt(qreal value) {
    return QString::number(value, 'g', 6) + QStringLiteral("pt");
}

// The style to append one more declaration to: after a ';' unless it is the first.
inline QString &declare(QString &style) {
    if (!style.isEmpty())
        style += QLatin1Char(';');
    return style;
}

// A font family as a CSS string; the attribute escaping comes on top.
void appendCssString(QString &out, const QString &text) {
    out += QLatin1Char('\'');
    for (const QChar c : text) {
        if (c == QLatin1Char('\'') || c == QLatin1Char('\\'))
            out += QLatin1Char('\\');
        if (c.unicode() < 0x20)
            continue;
        out += c;
    }
    out += QLatin1Char('\'');
}

// `room`: the width (px) the paragraph's indents are inside (the text's, or
// the cell's content's), which they are written as shares of, so they
// shrink with the window; 0 where it is not known: pixels.
QString paragraphStyle(const QTextBlockFormat &format, qreal room) {
    QStringList style;
    const Qt::Alignment a = format.alignment();
    if (a & Qt::AlignHCenter)
        style << QStringLiteral("text-align:center");
    else if (a & Qt::AlignJustify)
        style << QStringLiteral("text-align:justify");
    else if (a & (Qt::AlignRight | Qt::AlignTrailing))
        style << QStringLiteral("text-align:right");
    else
        style << QStringLiteral("text-align:left");
    // Indents are kept in layout units (see Units.h).
    const auto indent = [&](qreal layoutUnits) {
        const qreal pixels = units::pixelsFromLayoutUnits(layoutUnits);
        return room > 0 && pixels != 0 ? percentCss(pixels, room) : px(pixels);
    };
    style << QStringLiteral("margin:%1 %2 %3 %4")
                 .arg(pt(format.topMargin() * 72 / 96), indent(format.rightMargin()),
                      pt(format.bottomMargin() * 72 / 96), indent(format.leftMargin()));
    if (format.textIndent() != 0)
        style << QStringLiteral("text-indent:") + indent(format.textIndent());
    // Tabs and runs of spaces are kept as typed; only paragraphs get this, so
    // the line breaks between elements stay invisible.
    style << QStringLiteral("white-space:pre-wrap");
    return style.join(QLatin1Char(';'));
}

// What a character format's CSS is made of. A letter's fields give their
// runs formats of their own (each field has its number) that look like the
// text around them: the CSS is made once per look, not per format.
struct TCharLook {
    QStringList families;
    std::optional<qreal> pointSize;
    bool bold = false, italic = false, underline = false, strikeOut = false;
    QString color, background; // #rrggbb, or empty for none
    int verticalAlignment = 0;

    explicit TCharLook(const QTextCharFormat &format)
        : families(format.fontFamilies().toStringList())
        , bold(format.hasProperty(QTextFormat::FontWeight) && format.fontWeight() > QFont::Normal)
        , italic(format.fontItalic())
        , underline(format.fontUnderline())
        , strikeOut(format.fontStrikeOut())
        , verticalAlignment(format.verticalAlignment()) {
        if (format.hasProperty(QTextFormat::FontPointSize))
            pointSize = format.fontPointSize();
        if (format.hasProperty(QTextFormat::ForegroundBrush) &&
            format.foreground().style() != Qt::NoBrush)
            color = format.foreground().color().name(QColor::HexRgb);
        if (format.hasProperty(QTextFormat::BackgroundBrush) &&
            format.background().style() != Qt::NoBrush)
            background = format.background().color().name(QColor::HexRgb);
    }
    bool operator==(const TCharLook &) const = default;
};

size_t qHash(const TCharLook &look, size_t seed = 0) {
    return qHashMulti(seed, look.families, look.pointSize.value_or(-1), look.bold, look.italic,
                      look.underline, look.strikeOut, look.color, look.background,
                      look.verticalAlignment);
}

// The generic family each installed twin (model/FontFamilies) stands for.
const char *genericFamilyOf(const QString &family) {
    static const QHash<QString, const char *> generic = {
        {QStringLiteral("Liberation Serif"), "serif"},
        {QStringLiteral("Caladea"), "serif"},
        {QStringLiteral("Liberation Sans"), "sans-serif"},
        {QStringLiteral("Carlito"), "sans-serif"},
        {QStringLiteral("WenQuanYi Micro Hei"), "sans-serif"},
        {QStringLiteral("Liberation Mono"), "monospace"}};
    return generic.value(family, nullptr);
}

// The font stack of a format's families: the twins first, which the PDF
// takes where the named font is missing and which have its widths where it
// is not, then the named fonts, then the generic family of the first twin,
// so a reader with none of them still gets the right kind of face.
QString fontFamilyCss(const QStringList &families) {
    QStringList twins, named;
    const char *generic = nullptr;
    for (const QString &family : families) {
        if (family.isEmpty())
            continue;
        const char *kind = genericFamilyOf(family);
        (kind ? twins : named).append(family);
        if (!generic)
            generic = kind;
    }
    QString css;
    for (const QString &family : twins + named) {
        css += css.isEmpty() ? QLatin1String("font-family:") : QLatin1String(",");
        appendCssString(css, family);
    }
    if (generic && !css.isEmpty())
        css += QLatin1Char(',') + QLatin1String(generic);
    return css;
}

// How far Qt (and so the PDF) raises a superscript run (pt), or, negative,
// lowers a subscript one: half the height of its font at the size it is
// set in above the baseline, a sixth of it below. CSS's super and sub
// raise and lower by other amounts.
qreal baselineShift(const TCharLook &look, qreal size) {
    static const TLayoutDevice device(units::cLayoutDpi);
    QFont font;
    font.setFamilies(look.families);
    font.setPointSizeF(size);
    font.setBold(look.bold);
    font.setItalic(look.italic);
    font.setHintingPreference(QFont::PreferNoHinting);
    const QFontMetricsF metrics(font, &device);
    const qreal height = (metrics.ascent() + metrics.descent()) * 72 / units::cLayoutDpi;
    return look.verticalAlignment == QTextCharFormat::AlignSuperScript ? height / 2 : -height / 6;
}

QString charStyle(const TCharLook &look) {
    QString style = fontFamilyCss(look.families);
    const bool raisedOrLowered = look.verticalAlignment == QTextCharFormat::AlignSuperScript ||
                                 look.verticalAlignment == QTextCharFormat::AlignSubScript;
    // Qt (and so the PDF) sets a superscript or subscript in two thirds of
    // the size, taken in whole points: 10 pt becomes 6 pt.
    const std::optional<qreal> size =
        look.pointSize && raisedOrLowered
            ? std::optional<qreal>(qreal(std::lround(*look.pointSize) * 2 / 3))
            : look.pointSize;
    if (size)
        declare(style) += QLatin1String("font-size:") + pt(*size);
    if (look.bold)
        declare(style) += QLatin1String("font-weight:bold");
    if (look.italic)
        declare(style) += QLatin1String("font-style:italic");
    if (look.underline || look.strikeOut)
        declare(style) +=
            QLatin1String(!look.strikeOut   ? "text-decoration:underline"
                          : !look.underline ? "text-decoration:line-through"
                                            : "text-decoration:underline line-through");
    if (!look.color.isEmpty())
        declare(style) += QLatin1String("color:") + look.color;
    if (!look.background.isEmpty())
        declare(style) += QLatin1String("background-color:") + look.background;
    if (raisedOrLowered && size && *size > 0)
        declare(style) += QLatin1String("vertical-align:") + pt(baselineShift(look, *size));
    else if (look.verticalAlignment == QTextCharFormat::AlignSuperScript)
        declare(style) += QLatin1String("vertical-align:super");
    else if (look.verticalAlignment == QTextCharFormat::AlignSubScript)
        declare(style) += QLatin1String("vertical-align:sub");
    return style;
}

QString textHtml(const QString &text) {
    QString out;
    out.reserve(text.size());
    appendTextHtml(out, text);
    return out;
}

// Only links a mail reader may follow safely.
bool safeHref(const QString &href) {
    const QUrl url(href.trimmed());
    if (!url.isValid())
        return false;
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https") ||
           scheme == QLatin1String("mailto") || scheme == QLatin1String("ftp");
}

QString colorCss(const QBrush &brush) {
    return brush.color().name(QColor::HexRgb);
}

// The paragraph at its source's indents, as a marked item shows it.
QTextBlockFormat markedFormat(QTextBlockFormat format) {
    const QPointF indents = format.property(ListIndentsProperty).toPointF();
    format.setIndent(0);
    format.setLeftMargin(indents.x());
    format.setTextIndent(indents.y());
    return format;
}

// What the cells of a table take from the table's own format.
struct THtmlTable {
    const QTextTable *table = nullptr;
    QTextTableFormat format;
    QList<QTextLength> widths;
    QString borderColor;
    QString cellBorder; // "1px solid #000000", or empty for none
    int row = 0;        // the row the walk is in; each cell entered starts there
    // The sum of the column widths (px), when every column has a fixed one;
    // else 0. Widths are then written as shares of it, so the table
    // shrinks with the window.
    qreal total = 0;
    // At the page's width (px): how wide it is (0: not known), and how far
    // its left edge lies from the page's right edge.
    qreal width = 0, reach = 0;
};

// A cell the walk is inside, at the page's width (px): how wide its content
// is, which the lengths inside it are shares of (0: not known, they are
// pixels then), and how far its content's left edge lies from the page's
// right edge, which a table nested in it reaches at most.
struct THtmlCell {
    bool clipped = false; // its content sits in a box of the row's exact height
    qreal room = 0, reach = 0;
};

// The walk's visitor: appends the elements of each item to the output.
class THtmlWriter : public TDocumentVisitor {
public:
    THtmlWriter(const TDocument &document, QString &out)
        : FDocument(document)
        , FOut(out)
        , FTextWidth((document.page.sizePt.width() - document.page.marginsPt.left() -
                      document.page.marginsPt.right()) *
                     96 / 72)
        , FRightMargin(document.page.marginsPt.right() * 96 / 72) {}

    void writeSection(const QTextDocument &text) {
        // Format numbers belong to one text: header, body and footer each have theirs.
        FCharCss.clear();
        FParagraphCss.clear();
        FSingleLines.clear();
        FAfter = 0;
        walkDocument(text, *this);
        closeList();
        closeBox();
    }

    bool enterFrame(QTextFrame *frame) {
        // A frame ends an open list, except one standing directly in a cell.
        if (!qobject_cast<QTextTable *>(frame->parentFrame()))
            closeList();
        return true;
    }
    void enterTable(QTextTable *table);
    void leaveTable(QTextTable *) {
        FAfter = 0;
        closeBox();
        FTables.removeLast();
        FCellCss.clear(); // they were the inner table's
        FOut += QStringLiteral("</table>\n");
    }
    void enterRow(QTextTable *table, int row);
    void leaveRow(QTextTable *, int) { FOut += QStringLiteral("</tr>\n"); }
    void enterCell(const QTextTableCell &cell);
    void leaveCell(const QTextTableCell &) {
        FAfter = 0;
        closeList();
        closeBox();
        if (FCells.takeLast().clipped)
            FOut += QStringLiteral("</div>");
        FOut += isHeaderCell() ? QStringLiteral("</th>") : QStringLiteral("</td>");
    }
    void block(const QTextBlock &block);

private:
    // The cell entered last of the innermost table: asking the cell for
    // its row would look it up in its table again.
    bool isHeaderCell() const {
        return FTables.last().row < FTables.last().format.headerRowCount();
    }
    QString cellStyle(const QTextTableCell &cell, const QTextTableCellFormat &cf,
                      int columnSpan) const;
    qreal cellPadding(const QTextTableCellFormat &format, const TCellSide &side) const {
        return format.hasProperty(side.padding) ? format.doubleProperty(side.padding)
                                                : FTables.last().format.cellPadding();
    }
    // How much of the cell's width a side's border takes (px): half of it
    // where the neighbours' borders collapse into one line.
    qreal cellBorderShare(const QTextTableCellFormat &format, const TCellSide &side) const;
    THtmlCell cellPlace(const QTextTableCellFormat &format, int column, int columnSpan) const;
    void openList(QTextList *list, const QTextBlock &block);
    void closeList() {
        if (!FList)
            return;
        FOut += FOrdered ? QStringLiteral("</ol>\n") : QStringLiteral("</ul>\n");
        FList = nullptr;
    }
    void writeRuns(const QTextBlock &block);
    void writeMarker(const QTextBlock &block);
    QString lineHeightCss(const QTextBlock &block) const;
    // The runs between two positions of the block; empty text writes nothing.
    QString runsHtml(const QTextBlock &block, int from, int to) const;
    // A run of bordered paragraphs shares one <div>.
    void openBox(const QTextBlockFormat &format);
    void closeBox() {
        if (!FBox)
            return;
        FAfter = 0;
        FOut += QStringLiteral("</div>\n");
        FBox.reset();
    }
    QString imageHtml(const QTextImageFormat &format) const;
    // The CSS of a format, made once per format of the text: a letter's
    // fragments share a handful of formats. It comes escaped for the
    // attribute, as it goes there as it is.
    const QString &charCss(const QTextFragment &fragment) const;
    const QString &paragraphCss(const QTextBlock &block) const;
    // The width (px) lengths are shares of: the text's outside tables, the
    // cell's content's inside one; 0 where that is not known.
    qreal room() const { return FCells.isEmpty() ? FTextWidth : FCells.last().room; }
    // How far the left edge of what holds the text lies from the page's
    // right edge (px); 0 where not known.
    qreal reach() const {
        return FCells.isEmpty() ? FTextWidth + FRightMargin : FCells.last().reach;
    }

    const TDocument &FDocument;
    QString &FOut;
    const qreal FTextWidth;    // px, the page's: what a table outside tables has
    const qreal FRightMargin;  // px, the page's
    QList<THtmlTable> FTables; // the tables the walk is inside, innermost last
    QTextList *FList = nullptr;
    bool FOrdered = false;
    std::optional<QTextBlockFormat> FBox;                        // of the box's first paragraph
    mutable QHash<int, QString> FCharCss;                        // by format index, escaped
    mutable QHash<std::pair<int, qreal>, QString> FParagraphCss; // by format index and room
    mutable QHash<int, qreal> FSingleLines;       // Word's single line, by char format index
    mutable QHash<TCharLook, QString> FLookCss;   // for every text, escaped
    QHash<std::pair<int, int>, QString> FCellCss; // of the innermost table, escaped
    QList<THtmlCell> FCells;                      // the cells the walk is inside, innermost last
    QString FRun; // the text of one fragment, reused to spare allocations
    // The space after the paragraph before (px), where the next one's space
    // before adds to it: in the same flow, with no table or box between.
    qreal FAfter = 0;
};

const QString &THtmlWriter::charCss(const QTextFragment &fragment) const {
    auto found = FCharCss.find(fragment.charFormatIndex());
    if (found == FCharCss.end()) {
        const TCharLook look(fragment.charFormat());
        auto css = FLookCss.find(look);
        if (css == FLookCss.end())
            css = FLookCss.insert(look, htmlEscape(charStyle(look)));
        found = FCharCss.insert(fragment.charFormatIndex(), *css);
    }
    return *found;
}

const QString &THtmlWriter::paragraphCss(const QTextBlock &block) const {
    // Indents are shares of the room, which differs from cell to cell.
    const std::pair<int, qreal> key{block.blockFormatIndex(), room()};
    auto found = FParagraphCss.find(key);
    if (found == FParagraphCss.end())
        found = FParagraphCss.insert(key, htmlEscape(paragraphStyle(block.blockFormat(), room())));
    return *found;
}

void THtmlWriter::enterTable(QTextTable *table) {
    closeList();
    closeBox();
    FAfter = 0;
    THtmlTable t;
    t.table = table;
    t.format = table->format();
    const QTextTableFormat &f = t.format;
    t.widths = f.columnWidthConstraints();
    QStringList style;
    style << (f.borderCollapse() ? QStringLiteral("border-collapse:collapse")
                                 : QStringLiteral("border-collapse:separate;border-spacing:") +
                                       px(f.cellSpacing()));
    t.borderColor = f.hasProperty(QTextFormat::FrameBorderBrush) ? colorCss(f.borderBrush())
                                                                 : QStringLiteral("#000000");
    if (f.border() > 0 && f.borderStyle() != QTextFrameFormat::BorderStyle_None)
        t.cellBorder = px(f.border()) + QLatin1Char(' ') +
                       QLatin1String(borderStyleCss(f.borderStyle())) + QLatin1Char(' ') +
                       t.borderColor;
    if (!t.cellBorder.isEmpty())
        style << QStringLiteral("border:") + t.cellBorder;
    const bool fixed = !t.widths.isEmpty() &&
                       std::all_of(t.widths.cbegin(), t.widths.cend(),
                                   [](auto &w) { return w.type() == QTextLength::FixedLength; });
    if (fixed) {
        for (const QTextLength &w : t.widths)
            t.total += w.rawValue();
        if (!f.borderCollapse())
            t.total += f.cellSpacing() * qreal(t.widths.size() + 1);
    }
    // A table is a share of what holds it (the text, or the cell it is
    // nested in), so it shrinks with the window.
    const qreal room = this->room();
    const auto length = [&](qreal value) {
        return room > 0 ? percentCss(value, room) : px(value);
    };
    // A table wider than the page reaches its right edge at most, its
    // columns in proportion: nothing scrolls sideways, at any window width.
    // A nested table wider than its cell passes the cell's edge, as in the
    // PDF, but not the page's.
    const bool centred = f.alignment() & Qt::AlignHCenter;
    const qreal edge = reach() - (centred ? 0 : f.leftMargin());
    if (t.total > 0) {
        t.width = room > 0 && edge > 0 ? std::min(t.total, edge) : t.total;
        style << QStringLiteral("width:") + length(t.width) + QStringLiteral(";table-layout:fixed");
    } else if (f.width().type() == QTextLength::FixedLength) {
        t.width = f.width().rawValue();
        style << QStringLiteral("width:") + length(t.width);
    } else if (f.width().type() == QTextLength::PercentageLength) {
        t.width = room * f.width().rawValue() / 100;
        style << QStringLiteral("width:%1%").arg(f.width().rawValue());
    }
    if (room > 0 && t.width > 0)
        t.reach = reach() - (centred ? std::max<qreal>(0, (room - t.width) / 2) : f.leftMargin());
    if (f.hasProperty(QTextFormat::BackgroundBrush) && f.background().style() != Qt::NoBrush)
        style << QStringLiteral("background-color:") + colorCss(f.background());
    if (f.alignment() & Qt::AlignHCenter)
        style << QStringLiteral("margin-left:auto;margin-right:auto");
    else if (f.leftMargin() != 0) // \trleft
        style << QStringLiteral("margin-left:") + length(f.leftMargin());
    FOut += QStringLiteral("<table style=\"") + htmlEscape(style.join(QLatin1Char(';'))) +
            QStringLiteral("\">\n");
    // The columns' widths for a fixed layout, whatever the first row spans.
    if (t.total > 0) {
        FOut += QStringLiteral("<colgroup>");
        for (const QTextLength &w : t.widths)
            FOut +=
                QStringLiteral("<col style=\"width:%1\">").arg(percentCss(w.rawValue(), t.total));
        FOut += QStringLiteral("</colgroup>\n");
    }
    FTables.append(t);
    FCellCss.clear();
}

QString THtmlWriter::cellStyle(const QTextTableCell &cell, const QTextTableCellFormat &cf,
                               int columnSpan) const {
    const THtmlTable &t = FTables.last();
    const QTextTableFormat &f = t.format;
    QString style;
    if (!t.cellBorder.isEmpty())
        style += QLatin1String("border:") + t.cellBorder;
    QString padding;
    for (const TCellSide *side : cCssCellSides) {
        const TCellSide &s = *side;
        if (cf.hasProperty(s.width) || cf.hasProperty(s.brush) || cf.hasProperty(s.style)) {
            const qreal w = cf.hasProperty(s.width) ? cf.doubleProperty(s.width) : f.border();
            const int st = cf.hasProperty(s.style) ? cf.intProperty(s.style) : f.borderStyle();
            const QString color =
                cf.hasProperty(s.brush) ? colorCss(cf.brushProperty(s.brush)) : t.borderColor;
            declare(style) +=
                QStringLiteral("border-%1:%2 %3 %4")
                    .arg(QLatin1String(s.name), px(w), QLatin1String(borderStyleCss(st)), color);
        }
        if (!padding.isEmpty())
            padding += QLatin1Char(' ');
        padding += px(cellPadding(cf, s));
    }
    declare(style) += QLatin1String("padding:") + padding;
    if (cf.hasProperty(QTextFormat::BackgroundBrush) && cf.background().style() != Qt::NoBrush)
        declare(style) += QLatin1String("background-color:") + colorCss(cf.background());
    if (cf.verticalAlignment() == QTextCharFormat::AlignMiddle)
        declare(style) += QLatin1String("vertical-align:middle");
    else if (cf.verticalAlignment() == QTextCharFormat::AlignBottom)
        declare(style) += QLatin1String("vertical-align:bottom");
    else
        declare(style) += QLatin1String("vertical-align:top");
    // The cell's width takes in its padding and borders, as a column's does in Qt.
    const int c = cell.column();
    if (t.total > 0) {
        qreal width = 0;
        for (int k = c; k < std::min<qsizetype>(c + columnSpan, t.widths.size()); ++k)
            width += t.widths[k].rawValue();
        declare(style) +=
            QLatin1String("box-sizing:border-box;width:") + percentCss(width, t.total);
    } else if (c < t.widths.size() && columnSpan == 1 &&
               t.widths[c].type() == QTextLength::FixedLength) {
        declare(style) += QLatin1String("width:") + px(t.widths[c].rawValue());
    }
    return style;
}

qreal THtmlWriter::cellBorderShare(const QTextTableCellFormat &format,
                                   const TCellSide &side) const {
    const THtmlTable &t = FTables.last();
    qreal width = 0;
    if (format.hasProperty(side.width) || format.hasProperty(side.style)) {
        const int style = format.hasProperty(side.style) ? format.intProperty(side.style)
                                                         : t.format.borderStyle();
        if (style != QTextFrameFormat::BorderStyle_None)
            width = format.hasProperty(side.width) ? format.doubleProperty(side.width)
                                                   : t.format.border();
    } else if (!t.cellBorder.isEmpty()) {
        width = t.format.border();
    }
    return t.format.borderCollapse() ? width / 2 : width;
}

// Where the cell's content lies at the page's width, told from its table's
// width and column widths (when they are all fixed): the column widths are
// shares of the table's, the cell's padding and borders are pixels.
THtmlCell THtmlWriter::cellPlace(const QTextTableCellFormat &format, int column,
                                 int columnSpan) const {
    const THtmlTable &t = FTables.last();
    THtmlCell place;
    if (t.total <= 0 || t.width <= 0)
        return place;
    const qreal scale = t.width / t.total;
    const qreal spacing = t.format.borderCollapse() ? 0 : t.format.cellSpacing();
    qreal before = spacing * qreal(column + 1), span = spacing * qreal(columnSpan - 1);
    for (int k = 0; k < std::min<qsizetype>(column + columnSpan, t.widths.size()); ++k)
        (k < column ? before : span) += t.widths[k].rawValue();
    const qreal left = cellPadding(format, cCellSides[1]) + cellBorderShare(format, cCellSides[1]);
    const qreal right = cellPadding(format, cCellSides[3]) + cellBorderShare(format, cCellSides[3]);
    place.room = std::max<qreal>(0, span * scale - left - right);
    if (t.reach > 0)
        place.reach = std::max<qreal>(0, t.reach - before * scale - left);
    return place;
}

// A row's set height (RowHeightProperty, on each of its cells) is the
// least height of the <tr>, its cells' padding included, as a table row's
// height is in CSS and in Word.
void THtmlWriter::enterRow(QTextTable *table, int row) {
    FTables.last().row = row;
    const QVariant height = cellFormat(*table, table->cellAt(row, 0)).property(RowHeightProperty);
    FOut += height.isValid()
                ? QStringLiteral("<tr style=\"height:%1\">").arg(px(std::abs(height.toReal())))
                : QStringLiteral("<tr>");
}

void THtmlWriter::enterCell(const QTextTableCell &cell) {
    FAfter = 0;
    // The spans are read from the format too (asking the cell for them
    // copies its format each time).
    const QTextTableCellFormat format = cellFormat(*FTables.last().table, cell);
    const int columnSpan = format.tableCellColumnSpan();
    const int rowSpan = format.tableCellRowSpan();
    FOut += isHeaderCell() ? QStringLiteral("<th") : QStringLiteral("<td");
    if (columnSpan > 1)
        FOut += QStringLiteral(" colspan=\"%1\"").arg(columnSpan);
    if (rowSpan > 1)
        FOut += QStringLiteral(" rowspan=\"%1\"").arg(rowSpan);
    // Cells of a table share few formats: each style is made once per
    // format and column (the column may give the cell its width).
    const std::pair<int, int> key{cell.tableCellFormatIndex(),
                                  columnSpan == 1 ? cell.column() : -1};
    auto found = FCellCss.find(key);
    if (found == FCellCss.end())
        found = FCellCss.insert(key, htmlEscape(cellStyle(cell, format, columnSpan)));
    FOut += QLatin1String(" style=\"");
    FOut += *found;
    FOut += QLatin1String("\">");
    // A cell of a row of exact height holds its content in a box that high:
    // what does not fit is cut off where the mail client honours overflow (a
    // cell itself only grows). max-height, not height, keeps the cell's
    // vertical alignment for content that fits.
    THtmlCell place = cellPlace(format, cell.column(), columnSpan);
    place.clipped = rowSpan == 1 && format.doubleProperty(RowHeightProperty) < 0;
    FCells.append(place);
    if (place.clipped) {
        const qreal room = -format.doubleProperty(RowHeightProperty) -
                           cellPadding(format, cCellSides[0]) - cellPadding(format, cCellSides[2]);
        FOut += QStringLiteral("<div style=\"max-height:%1;overflow:hidden\">")
                    .arg(px(std::max<qreal>(0, room)));
    }
}

void THtmlWriter::openList(QTextList *list, const QTextBlock &block) {
    const QTextListFormat lf = list->format();
    const QTextListFormat::Style s = lf.style();
    FOrdered = s == QTextListFormat::ListDecimal || s == QTextListFormat::ListLowerAlpha ||
               s == QTextListFormat::ListUpperAlpha || s == QTextListFormat::ListLowerRoman ||
               s == QTextListFormat::ListUpperRoman;
    static const QHash<int, QString> types = {
        {QTextListFormat::ListDisc, QStringLiteral("disc")},
        {QTextListFormat::ListCircle, QStringLiteral("circle")},
        {QTextListFormat::ListSquare, QStringLiteral("square")},
        {QTextListFormat::ListDecimal, QStringLiteral("decimal")},
        {QTextListFormat::ListLowerAlpha, QStringLiteral("lower-alpha")},
        {QTextListFormat::ListUpperAlpha, QStringLiteral("upper-alpha")},
        {QTextListFormat::ListLowerRoman, QStringLiteral("lower-roman")},
        {QTextListFormat::ListUpperRoman, QStringLiteral("upper-roman")}};
    const QString style = QStringLiteral("list-style-type:%1;margin:0 0 0 %2;padding:0")
                              .arg(types.value(s, QStringLiteral("disc")),
                                   px(lf.indent() * block.document()->indentWidth()));
    FOut += FOrdered ? QStringLiteral("<ol") : QStringLiteral("<ul");
    const int number = listItemNumber(*list, block);
    if (FOrdered && number != 1)
        FOut += QStringLiteral(" start=\"%1\"").arg(number);
    FOut += QStringLiteral(" style=\"") + htmlEscape(style) + QStringLiteral("\">\n");
    FList = list;
}

void THtmlWriter::block(const QTextBlock &block) {
    // The empty paragraph a table starting or ending a cell (or the text)
    // comes with has no line in the PDF, so none here.
    if (pdf::hiddenBesideTable(block))
        return;
    // An item that keeps its source's indents shows its marker as text where
    // the PDF sets it (export/PdfTabStops): a paragraph, not a list item.
    QTextList *list = block.textList();
    if (list && block.blockFormat().hasProperty(ListIndentsProperty) &&
        !block.text().contains(QLatin1Char('\t')))
        list = nullptr;
    const QTextBlockFormat format = block.blockFormat();
    // List items are never boxed: a box and a list do not nest into each other.
    const bool bordered = hasParaBorders(format) && !list;
    if (FBox &&
        (!bordered || paraBorders(*FBox) != paraBorders(format) ||
         FBox->leftMargin() != format.leftMargin() || FBox->rightMargin() != format.rightMargin()))
        closeBox();
    if (list != FList) {
        closeList();
        if (list)
            openList(list, block);
    }
    if (bordered && !FBox)
        openBox(format);
    const QLatin1String tag(list ? "li" : "p");
    QString extra; // what this paragraph adds to its format's style
    if (FBox)      // the box has the indents and the shading
        extra += QStringLiteral(";margin-left:0;margin-right:0");
    else if (format.hasProperty(QTextFormat::BackgroundBrush) &&
             format.background().style() != Qt::NoBrush)
        extra += QStringLiteral(";background-color:") + colorCss(format.background());
    if (format.pageBreakPolicy() & QTextFormat::PageBreak_AlwaysBefore)
        extra += QStringLiteral(";break-before:page");
    extra += lineHeightCss(block);
    // The space after the paragraph before and this one's space before add
    // up, as in the PDF; CSS margins would keep the larger.
    if (FAfter > 0)
        extra += QStringLiteral(";margin-top:") + pt((format.topMargin() + FAfter) * 72 / 96);
    FAfter = format.bottomMargin();
    if (!list && wantsTabTable(block)) {
        FOut += tabTable(block, paragraphStyle(format, room()) + extra, room(), FBox.has_value(),
                         [&](int from, int to) { return runsHtml(block, from, to); });
        return;
    }
    if (!list && block.textList()) {
        FOut += QStringLiteral("<p style=\"");
        FOut += htmlEscape(paragraphStyle(markedFormat(format), room()) + extra);
        FOut += QStringLiteral("\">");
        writeMarker(block);
        writeRuns(block);
        FOut += QStringLiteral("</p>\n");
        return;
    }
    FOut += QLatin1Char('<');
    FOut += tag;
    FOut += QLatin1String(" style=\"");
    FOut += paragraphCss(block);
    appendEscaped(FOut, extra);
    FOut += QStringLiteral("\">");
    writeRuns(block);
    FOut += QLatin1String("</");
    FOut += tag;
    FOut += QLatin1String(">\n");
}

void THtmlWriter::openBox(const QTextBlockFormat &format) {
    FOut +=
        QStringLiteral("<div style=\"") + htmlEscape(boxStyle(format)) + QStringLiteral("\">\n");
    FBox = format;
    FAfter = 0;
}

// The marker in a column that reaches the first stop beyond it: the
// hanging indent, or a default stop.
void THtmlWriter::writeMarker(const QTextBlock &block) {
    const QTextBlockFormat format = markedFormat(block.blockFormat());
    const QTextCharFormat look =
        block.begin().atEnd() ? block.charFormat() : block.begin().fragment().charFormat();
    const QString marker = pdf::markerText(*block.textList(), block);
    const qreal left = units::pixelsFromLayoutUnits(format.leftMargin());
    const qreal start = left + units::pixelsFromLayoutUnits(format.textIndent());
    const qreal width = textAdvance(marker, look.font());
    qreal column = left - start;
    if (column <= width) {
        qreal distance = block.document()->defaultTextOption().tabStopDistance();
        if (distance <= 0)
            distance = 48;
        column = (std::floor((start + width) / distance) + 1) * distance - start;
    }
    // A share of the paragraph's own width, which an inline box's is of.
    const qreal inside = room() - left - units::pixelsFromLayoutUnits(format.rightMargin());
    const QString columnCss = inside > 0 ? percentCss(column, inside) : px(column);
    const TCharLook markerLook(look);
    FOut += QStringLiteral("<span style=\"display:inline-block;text-indent:0;width:") + columnCss +
            QLatin1Char(';') + htmlEscape(charStyle(markerLook)) + QStringLiteral("\">") +
            htmlEscape(marker) + QStringLiteral("</span>");
}

// The block's line height in points, as the PDF sets it: Word's single line
// of its tallest font, as the paragraph's spacing scales it; empty for a
// paragraph holding a picture, whose line the picture sets.
QString THtmlWriter::lineHeightCss(const QTextBlock &block) const {
    const QTextBlockFormat format = block.blockFormat();
    const qreal set = format.lineHeight() * 72 / 96; // pt, where it is a length
    if (format.lineHeightType() == QTextBlockFormat::FixedHeight)
        return QStringLiteral(";line-height:") + pt(set);
    static const TLayoutDevice device(units::cLayoutDpi);
    // Making a font from a format is what costs: once per format of the text.
    const auto singleOf = [&](int index, const QTextCharFormat &look) {
        auto found = FSingleLines.constFind(index);
        if (found == FSingleLines.cend())
            found = FSingleLines.insert(
                index,
                pdf::wordSingleLine(look.font().resolve(block.document()->defaultFont()), &device));
        return *found;
    };
    qreal single = 0; // device units
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        const QTextCharFormat look = fragment.charFormat();
        if (look.isImageFormat())
            return {};
        single = std::max(single, singleOf(fragment.charFormatIndex(), look));
    }
    if (single <= 0)
        single = singleOf(block.charFormatIndex(), block.charFormat());
    single = single * 72 / units::cLayoutDpi;
    switch (format.lineHeightType()) {
    case QTextBlockFormat::ProportionalHeight:
        single = single * format.lineHeight() / 100;
        break;
    case QTextBlockFormat::MinimumHeight:
        single = std::max(single, set);
        break;
    case QTextBlockFormat::LineDistanceHeight:
        single += set;
        break;
    default:
        break;
    }
    return QStringLiteral(";line-height:") + pt(single);
}

QString THtmlWriter::runsHtml(const QTextBlock &block, int from, int to) const {
    QString out;
    if (to <= from)
        return out;
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        const int start = std::max(from, fragment.position() - block.position());
        const int end = std::min(to, fragment.position() - block.position() + fragment.length());
        if (end <= start)
            continue;
        const QTextCharFormat format = fragment.charFormat();
        const QString inner = format.isImageFormat()
                                  ? imageHtml(format.toImageFormat())
                                  : textHtml(block.text().mid(start, end - start));
        const QString css = format.isImageFormat() ? QString() : charCss(fragment);
        QString run = css.isEmpty() ? inner
                                    : QStringLiteral("<span style=\"") + css +
                                          QStringLiteral("\">") + inner + QStringLiteral("</span>");
        if (format.isAnchor() && safeHref(format.anchorHref()))
            run = QStringLiteral("<a href=\"") + htmlEscape(format.anchorHref().trimmed()) +
                  QStringLiteral("\">") + run + QStringLiteral("</a>");
        out += run;
    }
    return out;
}

void THtmlWriter::writeRuns(const QTextBlock &block) {
    // Neighbouring fragments that look the same share one span; a link is
    // opened by the first run with its address and closed after the last.
    const QString text = block.text();
    const QString noCss;
    bool open = false; // a run is open: its span and link are not closed yet
    QString style, href;
    const auto closeRun = [&](bool closesLink) {
        if (!style.isEmpty())
            FOut += QStringLiteral("</span>");
        if (closesLink)
            FOut += QStringLiteral("</a>");
    };
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        const QTextCharFormat format = fragment.charFormat();
        FRun.resize(0);
        if (format.isImageFormat()) {
            for (int k = 0; k < fragment.length(); ++k)
                FRun += imageHtml(format.toImageFormat());
        } else {
            appendTextHtml(FRun, QStringView(text).sliced(fragment.position() - block.position(),
                                                          fragment.length()));
        }
        if (FRun.isEmpty())
            continue;
        const QString &css = format.isImageFormat() ? noCss : charCss(fragment);
        QString link = format.isAnchor() ? format.anchorHref() : QString();
        if (!link.isEmpty() && !safeHref(link))
            link.clear();
        if (!open || style != css || href != link) {
            if (open)
                closeRun(!href.isEmpty() && href != link);
            if (!link.isEmpty() && (!open || href != link))
                FOut += QStringLiteral("<a href=\"") + htmlEscape(link.trimmed()) +
                        QStringLiteral("\">");
            if (!css.isEmpty()) {
                FOut += QLatin1String("<span style=\"");
                FOut += css;
                FOut += QLatin1String("\">");
            }
            style = css;
            href = link;
            open = true;
        }
        FOut += FRun;
    }
    if (open)
        closeRun(!href.isEmpty());
    else // an empty paragraph keeps its line
        FOut += QStringLiteral("<br>");
}

QString THtmlWriter::imageHtml(const QTextImageFormat &format) const {
    const auto found = FDocument.images.constFind(format.name());
    if (found == FDocument.images.cend())
        return {};
    const TImage &image = *found;
    qreal width = image.displaySizePt.width() * 96 / 72;
    qreal height = image.displaySizePt.height() * 96 / 72;
    if (format.hasProperty(QTextFormat::ImageWidth))
        width = format.width();
    if (format.hasProperty(QTextFormat::ImageHeight))
        height = format.height();
    QString out = QStringLiteral("<img src=\"data:") +
                  htmlEscape(QString::fromLatin1(image.mimeType)) + QStringLiteral(";base64,") +
                  QString::fromLatin1(image.bytes.toBase64()) + QStringLiteral("\" alt=\"\"");
    // At its size, but never wider than what holds it, its height in
    // proportion: a narrow screen shrinks a wide picture.
    if (width > 0 && height > 0)
        out += QStringLiteral(" width=\"%1\" height=\"%2\" style=\"max-width:100%;height:auto\"")
                   .arg(std::lround(width))
                   .arg(std::lround(height));
    return out + QStringLiteral(">");
}

// The letter's own width: a box as wide as the page, centred, with the
// page's side margins as padding. The padding is a share of the box's width,
// so at the page's width the text has the page's text width and on a narrow
// screen the margins shrink with the text. The header stands at its
// distance from the page's top, the footer's end at its distance from the
// bottom.
QString pageOpening(const TDocument &document) {
    const TPageSetup &page = document.page;
    const qreal width = page.sizePt.width();
    const auto share = [&](qreal points) {
        return percentCss(points, width);
    };
    const bool header = pageFrame(document, 0, false, true, false);
    const bool footer = pageFrame(document, 0, true, true, false);
    QString style =
        QStringLiteral("padding:%1 %2 %3 %4")
            .arg(pt(header ? page.headerPt : page.marginsPt.top()), share(page.marginsPt.right()),
                 pt(footer ? page.footerPt : page.marginsPt.bottom()),
                 share(page.marginsPt.left()));
    // Text without a font of its own, and long words on a narrow screen.
    const QFont font = document.text()->defaultFont();
    declare(style) += fontFamilyCss(font.families());
    declare(style) += QLatin1String("font-size:") + pt(font.pointSizeF());
    declare(style) += QLatin1String("overflow-wrap:break-word");
    return QStringLiteral("<div style=\"max-width:%1;margin:0 auto\">\n<div style=\"%2\">\n")
        .arg(px(width * 96 / 72), htmlEscape(style));
}

} // namespace

QString htmlEscape(const QString &text) {
    QString out;
    out.reserve(text.size());
    appendEscaped(out, text);
    return out;
}

QByteArray writeHtml(const TDocument &document) {
    QString out;
    // A letter's HTML runs to nine to fifteen times its characters (styles,
    // tables): room made once spares the copies of a growing output.
    out.reserve(2048 + 12 * qsizetype(document.text()->characterCount()));
    out += QStringLiteral("<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n");
    out += QStringLiteral("<title>") + htmlEscape(document.title) + QStringLiteral("</title>\n");
    out += QStringLiteral("<meta name=\"author\" content=\"") + htmlEscape(document.author) +
           QStringLiteral("\">\n");
    out += QStringLiteral("<meta name=\"generator\" content=\"QV_ZIrur\">\n");
    out += QStringLiteral("<meta name=\"viewport\" content=\"width=device-width, "
                          "initial-scale=1\">\n</head>\n<body style=\"margin:0;padding:0\">\n");
    out += pageOpening(document);
    THtmlWriter writer(document, out);
    // The page is one long page: it has the first page's header and footer.
    if (const QTextDocument *header = pageFrame(document, 0, false, true, false)) {
        out += QStringLiteral("<header>\n");
        writer.writeSection(*header);
        out += QStringLiteral("</header>\n");
    }
    writer.writeSection(*document.text());
    if (const QTextDocument *footer = pageFrame(document, 0, true, true, false)) {
        out += QStringLiteral("<footer>\n");
        writer.writeSection(*footer);
        out += QStringLiteral("</footer>\n");
    }
    out += QStringLiteral("</div>\n</div>\n</body>\n</html>\n");
    return out.toUtf8();
}

} // namespace qv::zirur
