// Writes a document as RTF (see RtfWriter.h).
#include "rtf/RtfWriter.h"

#include "model/CellSides.h"
#include "model/DocumentWalk.h"
#include "model/ListNumbers.h"
#include "model/ParagraphDecor.h"
#include "model/TabStops.h"
#include "model/Units.h"

#include <QColor>
#include <QFont>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextList>
#include <QTextTable>
#include <QUrl>

#include <cmath>
#include <utility>

namespace qv::zirur {

namespace {

using units::twipsFromLayoutUnits;
using units::twipsFromPixels;
using units::twipsFromPoints;

QByteArray n(int value) {
    return QByteArray::number(value);
}

const char *leaderWord(TTabLeader leader) {
    static const char *const cWords[cTabLeaderCount] = {"",       "\\tldot", "\\tlhyph", "\\tlul",
                                                        "\\tlth", "\\tleq",  "\\tlmdot"};
    return cWords[int(leader)];
}

const char *borderStyleWord(QTextFrameFormat::BorderStyle style) {
    switch (style) {
    case QTextFrameFormat::BorderStyle_Dotted:
        return "\\brdrdot";
    case QTextFrameFormat::BorderStyle_Dashed:
        return "\\brdrdash";
    case QTextFrameFormat::BorderStyle_Double:
        return "\\brdrdb";
    case QTextFrameFormat::BorderStyle_Groove:
        return "\\brdrengrave";
    case QTextFrameFormat::BorderStyle_Ridge:
        return "\\brdremboss";
    case QTextFrameFormat::BorderStyle_Inset:
        return "\\brdrinset";
    case QTextFrameFormat::BorderStyle_Outset:
        return "\\brdroutset";
    default:
        return "\\brdrs";
    }
}

// A table the walk is inside.
struct TRtfTable {
    QTextTable *table;
    qreal width;           // twips
    QByteArray definition; // of the current row
    int cellEnd = -1;      // the position the current cell ends at
};

// The walk's visitor: appends the RTF of each item to the section in hand.
class TRtfWriter : public TDocumentVisitor {
public:
    explicit TRtfWriter(const TDocument &document)
        : FDocument(document) {}

    QByteArray write();

    // Only paragraphs and tables go into a cell: a frame standing directly
    // in one is left out.
    bool enterFrame(QTextFrame *frame) { return !qobject_cast<QTextTable *>(frame->parentFrame()); }
    void enterTable(QTextTable *table) {
        // A nested table gets an even share of its outer table's width.
        const qreal width =
            FTables.isEmpty() ? FTextWidth : FTables.last().width / FTables.last().table->columns();
        FTables.append({table, width, {}, -1});
    }
    void leaveTable(QTextTable *) { FTables.removeLast(); }
    void enterRow(QTextTable *table, int row);
    void leaveRow(QTextTable *table, int row);
    void enterCell(const QTextTableCell &cell) { FTables.last().cellEnd = cell.lastPosition(); }
    void coveredCell(QTextTable *table, int row, int column);
    void block(const QTextBlock &block);
    // A paragraph's runs; a link stays open over neighbouring runs of one target.
    void picture(const QTextImageFormat &format);
    void field(const TFieldRange &range, const QTextCharFormat &format);
    void text(const QTextFragment &fragment, const QTextCharFormat &format);

private:
    int fontIndex(const QString &family) {
        const QString name = family.isEmpty() ? QStringLiteral("Times New Roman") : family;
        const qsizetype at = FFonts.indexOf(name);
        if (at >= 0)
            return int(at);
        FFonts.append(name);
        return int(FFonts.size() - 1);
    }
    int colorIndex(const QColor &color) {
        const QRgb rgb = color.rgb() & 0xFFFFFF;
        const qsizetype at = FColors.indexOf(rgb);
        if (at >= 0)
            return int(at + 1);
        FColors.append(rgb);
        return int(FColors.size());
    }

    QByteArray escaped(const QString &text) const;
    QByteArray charFormat(const QTextCharFormat &format);
    QByteArray blockFormat(const QTextBlock &block, int depth);
    // Borders and shading.
    QByteArray paragraphDecor(const QTextBlockFormat &format);
    void writeBlock(const QTextBlock &block, int depth, const char *end);
    void closeLink();
    QByteArray rowDefinition(QTextTable *table, int row, qreal width);
    static QByteArray cellPadding(const QTextTableCellFormat &cf, qreal gap);
    QByteArray section(const QTextDocument &text);
    QByteArray sectionWords(const TSectionSetup &setup, bool later);
    QByteArray frames(const TSectionSetup &setup);
    // What ends a cell's last paragraph: \cell, or \nestcell in a nested table.
    const char *cellEnd() const { return FTables.size() == 1 ? "\\cell" : "\\nestcell"; }

    const TDocument &FDocument;
    QStringList FFonts;
    QList<QRgb> FColors;
    QHash<QTextList *, int> FLists;
    QByteArray FListTable, FOverrides;
    qreal FTextWidth = 0; // twips
    QByteArray FOut;      // the section being written
    const QTextDocument *FSection = nullptr;
    QByteArray FOpenInstruction; // of the link or computed field the runs are in
    bool FLinkOpen = false;
    // What each later section's \\sect is followed by: its words and its
    // headers and footers, written before the body.
    QList<QByteArray> FSectionHeads;
    QList<TRtfTable> FTables;
};

// RTF text: braces and backslashes escaped, beyond ASCII as \uN.
QByteArray TRtfWriter::escaped(const QString &value) const {
    QByteArray out;
    for (qsizetype i = 0; i < value.size(); ++i) {
        const char16_t c = value[i].unicode();
        if (c == u'\\' || c == u'{' || c == u'}') {
            out += '\\';
            out += char(c);
        } else if (c == u'\t') {
            out += "\\tab ";
        } else if (c == 0x2028) {
            out += "\\line ";
        } else if (c == 0x00A0) {
            out += "\\~";
        } else if (c == cEmptyFieldMarker || c < 0x20) {
            continue;
        } else if (c < 0x80) {
            out += char(c);
        } else {
            // \uN (signed 16 bit) with a one-byte ANSI fallback (\uc1).
            out += "\\u" + QByteArray::number(static_cast<qint16>(c));
            // Latin-1 letters are the same bytes in code page 1252.
            if (c >= 0xA0 && c <= 0xFF)
                out += "\\'" + QByteArray::number(c, 16);
            else
                out += '?';
        }
    }
    return out;
}

QByteArray TRtfWriter::charFormat(const QTextCharFormat &format) {
    QByteArray out;
    const QStringList families = format.fontFamilies().toStringList();
    if (!families.isEmpty() && !families.first().isEmpty())
        out += "\\f" + n(fontIndex(families.first()));
    if (format.hasProperty(QTextFormat::FontPointSize))
        out += "\\fs" + n(units::halfPointsFromPoints(format.fontPointSize()));
    if (format.hasProperty(QTextFormat::FontWeight) && format.fontWeight() > QFont::Normal)
        out += "\\b";
    if (format.fontItalic())
        out += "\\i";
    if (format.fontUnderline())
        out += "\\ul";
    if (format.fontStrikeOut())
        out += "\\strike";
    if (format.hasProperty(QTextFormat::ForegroundBrush) &&
        format.foreground().style() != Qt::NoBrush)
        out += "\\cf" + n(colorIndex(format.foreground().color()));
    if (format.hasProperty(QTextFormat::BackgroundBrush) &&
        format.background().style() != Qt::NoBrush) {
        const int color = colorIndex(format.background().color());
        out += "\\highlight" + n(color) + "\\chcbpat" + n(color);
    }
    if (format.verticalAlignment() == QTextCharFormat::AlignSuperScript)
        out += "\\super";
    else if (format.verticalAlignment() == QTextCharFormat::AlignSubScript)
        out += "\\sub";
    return out;
}

QByteArray TRtfWriter::paragraphDecor(const QTextBlockFormat &f) {
    QByteArray out;
    const TParaBorders borders = paraBorders(f);
    static const char *const cSideWords[] = {"\\brdrt", "\\brdrl", "\\brdrb", "\\brdrr"};
    for (const TBorderSide side : cBorderSides) {
        const TParaBorder &b = borders[std::size_t(side)];
        if (!b.present())
            continue;
        out += QByteArray(cSideWords[side]) + borderStyleWord(b.style) + "\\brdrw" +
               n(std::max(1, twipsFromPixels(b.widthPx)));
        if (b.color.isValid())
            out += "\\brdrcf" + n(colorIndex(b.color));
        if (b.spacePx > 0)
            out += "\\brsp" + n(twipsFromPixels(b.spacePx));
    }
    if (f.hasProperty(QTextFormat::BackgroundBrush) && f.background().style() != Qt::NoBrush)
        out += "\\cbpat" + n(colorIndex(f.background().color()));
    return out;
}

QByteArray TRtfWriter::blockFormat(const QTextBlock &block, int depth) {
    const QTextBlockFormat f = block.blockFormat();
    QByteArray out = "\\pard\\plain";
    if (depth > 0) {
        out += "\\intbl";
        if (depth > 1)
            out += "\\itap" + n(depth);
    }
    const Qt::Alignment a = f.alignment();
    if (a & Qt::AlignHCenter)
        out += "\\qc";
    else if (a & Qt::AlignJustify)
        out += "\\qj";
    else if (a & (Qt::AlignRight | Qt::AlignTrailing))
        out += "\\qr";
    else
        out += "\\ql";
    QTextList *list = block.textList();
    const qreal left = f.leftMargin();
    const qreal first = f.textIndent();
    if (left != 0)
        out += "\\li" + n(twipsFromLayoutUnits(left));
    if (f.rightMargin() != 0)
        out += "\\ri" + n(twipsFromLayoutUnits(f.rightMargin()));
    if (first != 0)
        out += "\\fi" + n(twipsFromLayoutUnits(first));
    if (f.topMargin() != 0)
        out += "\\sb" + n(twipsFromPixels(f.topMargin()));
    if (f.bottomMargin() != 0)
        out += "\\sa" + n(twipsFromPixels(f.bottomMargin()));
    switch (f.lineHeightType()) {
    case QTextBlockFormat::ProportionalHeight:
        out += "\\sl" + n(static_cast<int>(std::lround(f.lineHeight() * 2.4))) + "\\slmult1";
        break;
    case QTextBlockFormat::FixedHeight:
        out += "\\sl-" + n(twipsFromPixels(f.lineHeight())) + "\\slmult0";
        break;
    case QTextBlockFormat::MinimumHeight:
        out += "\\sl" + n(twipsFromPixels(f.lineHeight())) + "\\slmult0";
        break;
    default:
        break;
    }
    if (f.pageBreakPolicy() & QTextFormat::PageBreak_AlwaysBefore)
        out += "\\pagebb";
    if (f.boolProperty(KeepWithNextProperty))
        out += "\\keepn";
    if (f.boolProperty(WidowControlProperty))
        out += "\\widctlpar";
    if (f.hasProperty(ContextualSpaceProperty))
        out += "\\s" + n(f.intProperty(ContextualSpaceProperty)) + "\\contextualspace";
    const QList<TTabLeader> leaders = fileTabLeaders(f);
    const QList<QTextOption::Tab> tabs = fileTabStops(f);
    for (qsizetype t = 0; t < tabs.size(); ++t) {
        const QTextOption::Tab &tab = tabs[t];
        out += leaderWord(leaders[t]);
        if (tab.type == QTextOption::RightTab)
            out += "\\tqr";
        else if (tab.type == QTextOption::CenterTab)
            out += "\\tqc";
        else if (tab.type == QTextOption::DelimiterTab)
            out += "\\tqdec";
        out += "\\tx" + n(twipsFromPixels(tab.position));
    }
    out += paragraphDecor(f);
    if (list) {
        auto found = FLists.constFind(list);
        if (found == FLists.cend()) {
            const int id = int(FLists.size()) + 1;
            found = FLists.insert(list, id);
            const QTextListFormat lf = list->format();
            int nfc = 23;
            switch (lf.style()) {
            case QTextListFormat::ListDecimal:
                nfc = 0;
                break;
            case QTextListFormat::ListUpperRoman:
                nfc = 1;
                break;
            case QTextListFormat::ListLowerRoman:
                nfc = 2;
                break;
            case QTextListFormat::ListUpperAlpha:
                nfc = 3;
                break;
            case QTextListFormat::ListLowerAlpha:
                nfc = 4;
                break;
            default:
                break;
            }
            QByteArray levelText;
            if (nfc == 23) {
                const char16_t bullet = lf.style() == QTextListFormat::ListCircle   ? u'\u25E6'
                                        : lf.style() == QTextListFormat::ListSquare ? u'\u25AA'
                                                                                    : u'\u2022';
                levelText = "{\\leveltext\\'01\\u" + n(bullet) + " ?;}{\\levelnumbers;}";
            } else {
                const QByteArray prefix = escaped(lf.numberPrefix());
                const QByteArray suffix =
                    escaped(lf.hasProperty(QTextFormat::ListNumberSuffix) ? lf.numberSuffix()
                                                                          : QStringLiteral("."));
                const int length = int(
                    lf.numberPrefix().size() + 1 +
                    (lf.hasProperty(QTextFormat::ListNumberSuffix) ? lf.numberSuffix().size() : 1));
                levelText =
                    "{\\leveltext\\'" + QByteArray::number(length, 16).rightJustified(2, '0') +
                    prefix + "\\'00" + suffix + ";}{\\levelnumbers\\'" +
                    QByteArray::number(lf.numberPrefix().size() + 1, 16).rightJustified(2, '0') +
                    ";}";
            }
            FListTable +=
                "{\\list\\listtemplateid" + n(id) + "{\\listlevel\\levelnfc" + n(nfc) +
                "\\levelnfcn" + n(nfc) + "\\leveljc0\\levelstartat" +
                n(lf.hasProperty(ListStartProperty) ? lf.intProperty(ListStartProperty) : 1) +
                "\\levelfollow0" + levelText + "\\fi-270\\li" +
                n(twipsFromPixels(lf.indent() * block.document()->indentWidth())) + "}\\listid" +
                n(id) + "}\n";
            FOverrides +=
                "{\\listoverride\\listid" + n(id) + "\\listoverridecount0\\ls" + n(id) + "}\n";
        }
        out += "\\ls" + n(*found) + "\\ilvl0";
    }
    return out;
}

void TRtfWriter::picture(const QTextImageFormat &format) {
    closeLink();
    const auto found = FDocument.images.constFind(format.name());
    if (found == FDocument.images.cend())
        return;
    const TImage &image = *found;
    const bool jpeg = image.mimeType == "image/jpeg";
    qreal widthPt = image.displaySizePt.width();
    qreal heightPt = image.displaySizePt.height();
    if (format.hasProperty(QTextFormat::ImageWidth))
        widthPt = format.width() * 72 / 96;
    if (format.hasProperty(QTextFormat::ImageHeight))
        heightPt = format.height() * 72 / 96;
    FOut += QByteArray("{\\pict") + (jpeg ? "\\jpegblip" : "\\pngblip") + "\\picw" +
            n(image.pixelSize.width()) + "\\pich" + n(image.pixelSize.height()) + "\\picwgoal" +
            n(twipsFromPoints(widthPt)) + "\\pichgoal" + n(twipsFromPoints(heightPt)) + "\n";
    const QByteArray hex = image.bytes.toHex();
    for (qsizetype i = 0; i < hex.size(); i += 128)
        FOut += hex.mid(i, 128) + '\n';
    FOut += '}';
}

void TRtfWriter::writeBlock(const QTextBlock &block, int depth, const char *end) {
    FOut += blockFormat(block, depth) + ' ';
    if (QTextList *list = block.textList()) {
        // What a reader without list support shows.
        const QTextListFormat lf = list->format();
        QString marker = listItemText(*list, block);
        if (lf.style() == QTextListFormat::ListDisc || lf.style() == QTextListFormat::ListCircle ||
            lf.style() == QTextListFormat::ListSquare || marker.isEmpty())
            marker = QString(QChar(0x2022));
        FOut += "{\\listtext\\pard\\plain " + escaped(marker) + "\\tab}";
    }
    walkRuns(block, *this);
    closeLink();
    FOut += end;
    FOut += '\n';
}

void TRtfWriter::closeLink() {
    if (FLinkOpen)
        FOut += "}}";
    FLinkOpen = false;
    FOpenInstruction.clear();
}

void TRtfWriter::field(const TFieldRange &range, const QTextCharFormat &format) {
    closeLink();
    QString key = format.stringProperty(FieldKeyProperty);
    key.remove(QLatin1Char('"'));
    const QByteArray instruction =
        key.contains(QLatin1Char(' ')) ? "\"" + escaped(key) + "\"" : escaped(key);
    FOut += "{\\field{\\*\\fldinst MERGEFIELD " + instruction + "}{\\fldrslt {" +
            charFormat(withoutField(format)) + ' ' + escaped(fieldText(*FSection, range)) + "}}}";
}

void TRtfWriter::text(const QTextFragment &fragment, const QTextCharFormat &format) {
    const QString href = format.isAnchor() ? format.anchorHref() : QString();
    QByteArray instruction;
    if (!href.isEmpty()) {
        // Quotes would end the instruction's argument; percent-encoding keeps the link.
        QString target = href;
        target.replace(QLatin1Char('"'), QStringLiteral("%22"));
        instruction = "HYPERLINK \"" + escaped(target) + '"';
    } else if (format.hasProperty(FieldCodeProperty)) {
        // Its language goes with the instruction, where readers look for it.
        instruction = "{" +
                      (format.hasProperty(FieldLanguageProperty)
                           ? "\\lang" + n(format.intProperty(FieldLanguageProperty)) + ' '
                           : QByteArray(" ")) +
                      escaped(format.stringProperty(FieldCodeProperty)) + '}';
    }
    if (instruction != FOpenInstruction)
        closeLink();
    if (!instruction.isEmpty() && !FLinkOpen) {
        FOut += "{\\field{\\*\\fldinst " + instruction + "}{\\fldrslt ";
        FLinkOpen = true;
        FOpenInstruction = instruction;
    }
    FOut += '{' + charFormat(format) + ' ' + escaped(fragment.text()) + '}';
}

QByteArray TRtfWriter::rowDefinition(QTextTable *table, int row, qreal width) {
    const QTextTableFormat tf = table->format();
    // The table's left margin is \trleft; the cell boundaries count from the page margin.
    const int left = twipsFromPixels(tf.leftMargin());
    QByteArray out =
        "\\trowd\\trgaph" + n(twipsFromPixels(tf.cellPadding())) + "\\trleft" + n(left);
    if (tf.headerRowCount() > row)
        out += "\\trhdr";
    const QTextCharFormat first = table->cellAt(row, 0).format(); // the row's properties
    const QVariant height = first.property(RowHeightProperty);
    if (height.isValid())
        out += "\\trrh" + n(twipsFromPixels(height.toReal()));
    if (first.boolProperty(RowKeepTogetherProperty))
        out += "\\trkeep";
    if (first.boolProperty(RowKeepWithNextProperty))
        out += "\\trkeepfollow";
    const int columns = table->columns();
    // Column edges: fixed widths where given, the rest shared evenly.
    QList<qreal> widths(columns, 0);
    const QList<QTextLength> constraints = tf.columnWidthConstraints();
    qreal fixed = 0;
    int open = 0;
    for (int c = 0; c < columns; ++c) {
        const QTextLength l = c < constraints.size() ? constraints[c] : QTextLength();
        if (l.type() == QTextLength::FixedLength)
            widths[c] = twipsFromPixels(l.rawValue());
        else if (l.type() == QTextLength::PercentageLength)
            widths[c] = width * l.rawValue() / 100;
        else
            ++open;
        fixed += widths[c];
    }
    for (int c = 0; c < columns; ++c)
        if (widths[c] == 0)
            widths[c] = std::max<qreal>(360, (width - fixed) / std::max(1, open));
    qreal edge = left;
    for (int c = 0; c < columns; ++c) {
        edge += widths[c];
        const QTextTableCell cell = table->cellAt(row, c);
        const QTextTableCellFormat cf = cell.format().toTableCellFormat();
        if (cell.rowSpan() > 1 && cell.row() == row)
            out += "\\clvmgf";
        else if (cell.row() != row)
            out += "\\clvmrg";
        if (cell.columnSpan() > 1 && cell.column() == c)
            out += "\\clmgf";
        else if (cell.column() != c)
            out += "\\clmrg";
        if (cf.verticalAlignment() == QTextCharFormat::AlignMiddle)
            out += "\\clvertalc";
        else if (cf.verticalAlignment() == QTextCharFormat::AlignBottom)
            out += "\\clvertalb";
        for (const TCellSide &s : cCellSides) {
            const qreal borderWidth =
                cf.hasProperty(s.width) ? cf.doubleProperty(s.width) : tf.border();
            if (borderWidth <= 0 || tf.borderStyle() == QTextFrameFormat::BorderStyle_None)
                continue;
            // \clbrdrt, \clbrdrl, ...: the side's initial.
            out += QByteArray("\\clbrdr") + s.name[0] + "\\brdrs\\brdrw" +
                   n(twipsFromPixels(borderWidth));
            const QBrush brush =
                cf.hasProperty(s.brush) ? cf.brushProperty(s.brush) : tf.borderBrush();
            if (brush.style() != Qt::NoBrush)
                out += "\\brdrcf" + n(colorIndex(brush.color()));
        }
        if (cf.hasProperty(QTextFormat::BackgroundBrush) && cf.background().style() != Qt::NoBrush)
            out += "\\clcbpat" + n(colorIndex(cf.background().color()));
        out += cellPadding(cf, tf.cellPadding());
        out += "\\cellx" + n(static_cast<int>(std::lround(edge))) + '\n';
    }
    return out;
}

// The sides whose padding differs from what \trgaph gives a reader (the
// gap left and right, none above and below). Qt pads a side without its
// own with the table's padding. In Word's words \clpadl is the top
// padding and \clpadt the left.
QByteArray TRtfWriter::cellPadding(const QTextTableCellFormat &cf, qreal gap) {
    static const char *const cWords[] = {"\\clpadfl3\\clpadl", "\\clpadft3\\clpadt",
                                         "\\clpadfb3\\clpadb", "\\clpadfr3\\clpadr"};
    QByteArray out;
    for (std::size_t i = 0; i < std::size(cCellSides); ++i) {
        const TCellSide &s = cCellSides[i];
        const int twips =
            twipsFromPixels(cf.hasProperty(s.padding) ? cf.doubleProperty(s.padding) : gap);
        const int read = i % 2 == 0 ? 0 : twipsFromPixels(gap);
        if (twips != read)
            out += cWords[i] + n(twips);
    }
    return out;
}

void TRtfWriter::enterRow(QTextTable *table, int row) {
    TRtfTable &t = FTables.last();
    t.definition = rowDefinition(table, row, t.width);
    // Outer rows give their definition up front, nested rows after their cells.
    if (FTables.size() == 1)
        FOut += t.definition;
}

void TRtfWriter::leaveRow(QTextTable *, int) {
    if (FTables.size() == 1)
        FOut += "\\row\n";
    else
        FOut += "{\\*\\nesttableprops " + FTables.last().definition +
                "\\nestrow}{\\nonesttables\\par}\n";
}

void TRtfWriter::coveredCell(QTextTable *, int, int) {
    // Covered by a merged cell: an empty cell keeps the count right.
    const int depth = int(FTables.size());
    FOut += "\\pard\\plain\\intbl" + (depth > 1 ? "\\itap" + n(depth) : QByteArray()) + ' ' +
            cellEnd() + '\n';
}

void TRtfWriter::block(const QTextBlock &block) {
    const int section = block.blockFormat().intProperty(SectionStartProperty);
    if (FTables.isEmpty() && FSection == FDocument.text() && section > 0 &&
        section <= FSectionHeads.size()) {
        // \\sect ends the paragraph before, as \\par would.
        if (FOut.endsWith("\\par\n"))
            FOut.chop(5);
        FOut += "\\sect\\sectd" + FSectionHeads[section - 1];
    }
    if (FTables.isEmpty()) {
        writeBlock(block, 0, "\\par");
        return;
    }
    const bool endsCell = block.position() + block.length() - 1 == FTables.last().cellEnd;
    writeBlock(block, int(FTables.size()), endsCell ? cellEnd() : "\\par");
}

QByteArray TRtfWriter::section(const QTextDocument &doc) {
    FOut.clear();
    FSection = &doc;
    walkDocument(doc, *this);
    QByteArray out = std::exchange(FOut, QByteArray());
    // The last paragraph needs no mark: a reader would start an empty one after it.
    if (out.endsWith("\\par\n"))
        out.chop(5);
    return out;
}

// A section's start, page and title page; the first section's page is the
// document's (\\paperw ...), so it only has the rest.
QByteArray TRtfWriter::sectionWords(const TSectionSetup &setup, bool later) {
    const TPageSetup &p = setup.page;
    QByteArray out;
    if (later) {
        static const char *const starts[] = {"\\sbkpage", "\\sbknone", "\\sbkeven", "\\sbkodd"};
        out += starts[int(static_cast<const TSection &>(setup).start)];
        out += "\\pgwsxn" + n(twipsFromPoints(p.sizePt.width())) + "\\pghsxn" +
               n(twipsFromPoints(p.sizePt.height())) + "\\marglsxn" +
               n(twipsFromPoints(p.marginsPt.left())) + "\\margrsxn" +
               n(twipsFromPoints(p.marginsPt.right())) + "\\margtsxn" +
               n(twipsFromPoints(p.marginsPt.top())) + "\\margbsxn" +
               n(twipsFromPoints(p.marginsPt.bottom()));
        if (p.sizePt.width() > p.sizePt.height())
            out += "\\lndscpsxn";
    }
    out +=
        "\\headery" + n(twipsFromPoints(p.headerPt)) + "\\footery" + n(twipsFromPoints(p.footerPt));
    if (setup.titlePage)
        out += "\\titlepg";
    const TPageNumbering &numbering = setup.numbering;
    if (numbering != TPageNumbering()) {
        static const char *const formats[] = {"\\pgndec", "\\pgnucrm", "\\pgnlcrm", "\\pgnucltr",
                                              "\\pgnlcltr"};
        out += "\\pgnstarts" + n(numbering.start) +
               (numbering.restart ? "\\pgnrestart" : "\\pgncont") + formats[int(numbering.format)];
    }
    return out + '\n';
}

// An info date (\\creatim, \\revtim) as its group; nothing for none.
QByteArray infoTime(const char *word, const QDateTime &when) {
    if (!when.isValid())
        return {};
    const QDate date = when.date();
    const QTime time = when.time();
    return QByteArray("{\\") + word + "\\yr" + n(date.year()) + "\\mo" + n(date.month()) + "\\dy" +
           n(date.day()) + "\\hr" + n(time.hour()) + "\\min" + n(time.minute()) + "\\sec" +
           n(time.second()) + '}';
}

QByteArray TRtfWriter::frames(const TSectionSetup &setup) {
    static const std::pair<TPageKind, const char *> kinds[] = {
        {TPageKind::All, ""}, {TPageKind::First, "f"}, {TPageKind::Left, "l"}};
    QByteArray out;
    for (const auto &[kind, letter] : kinds)
        for (const bool isFooter : {false, true})
            if (const QTextDocument *frame = setup.frame(kind, isFooter);
                frame && !frame->isEmpty())
                out += QByteArray(isFooter ? "{\\footer" : "{\\header") + letter + ' ' +
                       section(*frame) + "}\n";
    return out;
}

QByteArray TRtfWriter::write() {
    const TPageSetup &p = FDocument.page;
    FTextWidth = twipsFromPoints(p.sizePt.width() - p.marginsPt.left() - p.marginsPt.right());
    fontIndex(QStringLiteral("Times New Roman"));
    QByteArray body = sectionWords(FDocument, false) + frames(FDocument);
    for (const TSection &later : FDocument.sections)
        FSectionHeads.append(sectionWords(later, true) + frames(later));
    body += section(*FDocument.text());

    QByteArray out = "{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1\n{\\fonttbl";
    for (qsizetype i = 0; i < FFonts.size(); ++i)
        out += "{\\f" + n(int(i)) + "\\fnil\\fcharset0 " + escaped(FFonts[i]) + ";}";
    out += "}\n{\\colortbl;";
    for (const QRgb rgb : FColors)
        out += "\\red" + n(qRed(rgb)) + "\\green" + n(qGreen(rgb)) + "\\blue" + n(qBlue(rgb)) + ';';
    out += "}\n";
    if (!FListTable.isEmpty())
        out +=
            "{\\*\\listtable\n" + FListTable + "}\n{\\*\\listoverridetable\n" + FOverrides + "}\n";
    out += "{\\info";
    if (!FDocument.title.isEmpty())
        out += "{\\title " + escaped(FDocument.title) + '}';
    if (!FDocument.author.isEmpty())
        out += "{\\author " + escaped(FDocument.author) + '}';
    out += infoTime("creatim", FDocument.created) + infoTime("revtim", FDocument.saved);
    out += "}\n\\paperw" + n(twipsFromPoints(p.sizePt.width())) + "\\paperh" +
           n(twipsFromPoints(p.sizePt.height())) + "\\margl" +
           n(twipsFromPoints(p.marginsPt.left())) + "\\margr" +
           n(twipsFromPoints(p.marginsPt.right())) + "\\margt" +
           n(twipsFromPoints(p.marginsPt.top())) + "\\margb" +
           n(twipsFromPoints(p.marginsPt.bottom())) + (FDocument.facingPages ? "\\facingp" : "") +
           (FDocument.justifyBeforeLineBreaks ? "" : "\\expshrtn") + "\n";
    out += body;
    out += "}\n";
    return out;
}

} // namespace

QByteArray writeRtf(const TDocument &document) {
    return TRtfWriter(document).write();
}

} // namespace qv::zirur
