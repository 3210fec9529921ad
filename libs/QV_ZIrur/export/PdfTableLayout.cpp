// Word's table spacing and row heights on the print copy: see PdfTableLayout.h.
#include "export/PdfTableLayout.h"

#include "export/BoundedCache.h"
#include "export/PdfLineLayout.h"
#include "export/PdfTableBorders.h"
#include "model/CellFormat.h"
#include "model/CellSides.h"
#include "model/ZDocument.h"

#include <QAbstractTextDocumentLayout>
#include <QBrush>
#include <QHash>
#include <QPaintDevice>
#include <QPointer>
#include <QRectF>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextLayout>
#include <QTextTable>

#include <algorithm>
#include <cmath>
#include <vector>

namespace qv::zirur::pdf {

namespace {

// Growths closer than this are the same: what is left is rounding.
constexpr qreal cSameGrowth = 1e-9;

void collectTables(const QTextFrame *frame, std::vector<QTextTable *> &tables) {
    for (QTextFrame *child : frame->childFrames()) {
        if (auto *table = qobject_cast<QTextTable *>(child))
            tables.push_back(table);
        collectTables(child, tables);
    }
}

std::vector<QTextTable *> tablesOf(const QTextDocument &document) {
    std::vector<QTextTable *> tables;
    collectTables(document.rootFrame(), tables);
    return tables;
}

// Whether the cell found at `row` and `column` starts there rather than
// being a merged cell that covers the place. A cell's own row and column
// cost Qt a search each; its neighbours on the grid are a look-up.
bool startsAt(const QTextTable &table, const QTextTableCell &cell, int row, int column) {
    return cell.isValid() && (row == 0 || table.cellAt(row - 1, column) != cell) &&
           (column == 0 || table.cellAt(row, column - 1) != cell);
}

// Whether the cell that starts at `row` and `column` ends in that row.
bool inOneRow(const QTextTable &table, const QTextTableCell &cell, int row, int column) {
    return table.cellAt(row + 1, column) != cell;
}

// Calls `visit` with each cell once, with the row and column it starts in.
template <typename Visit> void forEachCell(QTextTable &table, Visit visit) {
    for (int row = 0; row < table.rows(); ++row)
        for (int column = 0; column < table.columns(); ++column) {
            const QTextTableCell cell = table.cellAt(row, column);
            if (startsAt(table, cell, row, column))
                visit(cell, row, column);
        }
}

// A cell of a table and the format it is to get, read once and set once
// (each read copies it, each change costs Qt a look-up in its formats).
struct TCellEdit {
    QTextTableCell cell;
    int row = 0, column = 0;
    QTextTableCellFormat format;
    bool changed = false;
};

qreal cellPadding(const QTextTableCellFormat &format, const QTextTable &table,
                  QTextFormat::Property side) {
    return format.hasProperty(side) ? format.doubleProperty(side) : table.format().cellPadding();
}

// A side's border width as Qt draws it (none: 0).
qreal borderWidth(const QTextTableCellFormat &format, const QTextTable &table,
                  const TCellSide &side) {
    if (format.hasProperty(side.style) &&
        format.intProperty(side.style) == QTextFrameFormat::BorderStyle_None)
        return 0;
    return format.hasProperty(side.width) ? format.doubleProperty(side.width)
                                          : table.format().border();
}

// The border between the cell, which starts at `row` and `column`, and the
// one above: the wider of the two. (A cell's row and column cost Qt a
// search each time they are asked for.)
qreal topEdge(const QTextTable &table, const QTextTableCell &cell, int row, int column) {
    qreal width = borderWidth(givenFormat(table, cell), table, cCellSides[0]);
    if (row > 0) {
        const QTextTableCell above = table.cellAt(row - 1, column);
        if (above.isValid())
            width = std::max(width, borderWidth(givenFormat(table, above), table, cCellSides[2]));
    }
    return width;
}

// A block that lies directly in `frame` (not in a table or frame inside it).
// The document says so without a cursor, which would register with it.
bool directlyIn(const QTextBlock &block, const QTextFrame *frame) {
    return block.isValid() && block.document()->frameAt(block.position()) == frame;
}

// The first and the last block of the cell's text.
QTextBlock firstBlock(const QTextTable &table, const QTextTableCell &cell) {
    return table.document()->findBlock(cell.firstPosition());
}

QTextBlock lastBlock(const QTextTable &table, const QTextTableCell &cell) {
    return table.document()->findBlock(cell.lastPosition());
}

void addPadding(QTextTableCellFormat &format, const QTextTable &table, QTextFormat::Property side,
                qreal extra) {
    format.setProperty(side, cellPadding(format, table, side) + extra);
}

// Word starts the text of a row's cells under the whole of the row's widest
// top border. Qt (border-collapse) moves the row down by half the widest and
// each cell's text by half of its own: the cells with a narrower border than
// the row's widest get the difference.
// `cells`: the table's, row by row.
void alignRowTops(const QTextTable &table, std::vector<TCellEdit> &cells) {
    std::vector<qreal> edges;
    for (std::size_t first = 0, end = 0; first < cells.size(); first = end) {
        qreal widest = 0;
        edges.clear();
        for (end = first; end < cells.size() && cells[end].row == cells[first].row; ++end) {
            const TCellEdit &cell = cells[end];
            edges.push_back(topEdge(table, cell.cell, cell.row, cell.column));
            widest = std::max(widest, edges.back());
        }
        for (std::size_t i = first; i < end; ++i) {
            const qreal edge = edges[i - first];
            if (widest - edge <= 0)
                continue;
            addPadding(cells[i].format, table, QTextFormat::TableCellTopPadding,
                       (widest - edge) / 2);
            cells[i].changed = true;
        }
    }
}

// Whether Qt lays the two blocks out one after the other, directly in
// `frame` (and in the same cell when the frame is a table).
bool sameFlow(const QTextFrame *frame, const QTextBlock &a, const QTextBlock &b) {
    if (!directlyIn(a, frame) || !directlyIn(b, frame))
        return false;
    const auto *table = qobject_cast<const QTextTable *>(frame);
    return !table || table->cellAt(a.position()) == table->cellAt(b.position());
}

// Whether the block is the first of a table that lies directly in `frame`.
bool startsTableIn(const QTextFrame *frame, const QTextBlock &block) {
    if (!block.isValid())
        return false;
    const auto *table =
        qobject_cast<const QTextTable *>(block.document()->frameAt(block.position()));
    return table && table->parentFrame() == frame && table->firstPosition() == block.position();
}

// Whether a table that lies directly in `frame` ends right before the block.
bool followsTableIn(const QTextFrame *frame, const QTextBlock &block) {
    const QTextBlock previous = block.previous();
    if (!previous.isValid())
        return false;
    const QTextFrame *inner = block.document()->frameAt(previous.position());
    while (inner && inner->parentFrame() != frame)
        inner = inner->parentFrame();
    return qobject_cast<const QTextTable *>(inner) && inner->lastPosition() + 1 == block.position();
}

// Qt hides an empty block right before a table (unless it has a background
// or a ruler) and right after it: one of each is there when a table starts
// or ends a document or cell.
bool qtHidesBefore(const QTextFrame *frame, const QTextBlock &block) {
    const QTextBlockFormat format = block.blockFormat();
    return block.length() == 1 && startsTableIn(frame, block.next()) &&
           !format.hasProperty(QTextFormat::BackgroundBrush) &&
           !format.hasProperty(QTextFormat::BlockTrailingHorizontalRulerWidth);
}

bool qtHidesAfter(const QTextFrame *frame, const QTextBlock &block) {
    return block.length() == 1 && directlyIn(block, frame) && followsTableIn(frame, block);
}

// An empty one with a paragraph on its other side in the same flow is the
// author's, and Word shows it as an empty line; so is one between two
// tables (RTF needs a paragraph there to part them), and so is the
// document's last paragraph after a table (Word's final paragraph mark,
// which a table that fills the page sends to the next).
bool authorsBefore(const QTextFrame *frame, const QTextBlock &block) {
    return sameFlow(frame, block.previous(), block);
}

bool authorsAfter(const QTextFrame *frame, const QTextBlock &block) {
    const bool last = !block.next().isValid() && frame == block.document()->rootFrame();
    return last || sameFlow(frame, block, block.next()) || startsTableIn(frame, block.next());
}

// Shows the author's empty paragraphs around the table that Qt hides.
// Before: a background without a brush keeps Qt from hiding it; after: a
// zero-width space, which the paint engine leaves out.
void showEmptyParagraphsAround(const QTextTable &table) {
    const QTextFrame *parent = table.parentFrame();
    const QTextBlock before = table.document()->findBlock(table.firstPosition()).previous();
    if (qtHidesBefore(parent, before) && authorsBefore(parent, before)) {
        QTextBlockFormat format = before.blockFormat();
        format.setBackground(QBrush(Qt::NoBrush));
        QTextCursor(before).setBlockFormat(format);
    }
    const QTextBlock after = table.document()->findBlock(table.lastPosition() + 1);
    if (qtHidesAfter(parent, after) && authorsAfter(parent, after))
        QTextCursor(after).insertText(QString(QChar(cEmptyFieldMarker)), after.charFormat());
}

// The space after the paragraph before the table and before the one after
// it, as the table's margins.
void neighbourSpacingToMargins(QTextTable &table) {
    const QTextDocument &document = *table.document();
    const QTextFrame *parent = table.parentFrame();
    const QTextBlock before = document.findBlock(table.firstPosition()).previous();
    const QTextBlock after = document.findBlock(table.lastPosition() + 1);
    QTextTableFormat format = table.format();
    bool changed = false;
    if (directlyIn(before, parent) && before.blockFormat().bottomMargin() > 0) {
        format.setTopMargin(format.topMargin() + before.blockFormat().bottomMargin());
        changed = true;
    }
    if (directlyIn(after, parent) && after.blockFormat().topMargin() > 0) {
        format.setBottomMargin(format.bottomMargin() + after.blockFormat().topMargin());
        changed = true;
    }
    if (changed)
        table.setFormat(format);
}

// Layout units per document unit (1/96 inch): the copy is laid out at the
// PDF's resolution.
qreal layoutScale(const QTextDocument &document) {
    const QAbstractTextDocumentLayout *layout = document.documentLayout();
    const QPaintDevice *device = layout ? layout->paintDevice() : nullptr;
    return device ? device->logicalDpiY() / 96.0 : 1.0;
}

// A row to grow (or, negative, to take back growth from), in the document's unit.
struct TRowGrowth {
    QTextTable *table = nullptr;
    int row = 0;
    qreal extra = 0;
};

// How high the laid-out text of the cell is (device units): from its first
// block's top to its last block's bottom. `laidOut`: whether the table has
// been laid out, which asking the layout for a block's rectangle in it
// does (Qt lays a table out whole).
qreal textHeight(const QTextTable &table, const QTextTableCell &cell,
                 const QAbstractTextDocumentLayout &layout, bool &laidOut) {
    const QTextBlock first = firstBlock(table, cell);
    const QTextBlock last = lastBlock(table, cell);
    // That rectangle costs a search for the cell's place; the blocks
    // directly in one cell share that place, so their own positions give
    // the same distance.
    if (first.isVisible() && last.isVisible() && directlyIn(first, &table) &&
        directlyIn(last, &table) && !table.document()->pageSize().isNull()) {
        if (!laidOut)
            layout.blockBoundingRect(first);
        laidOut = true;
        const QTextLayout &top = *first.layout();
        const QTextLayout &bottom = *last.layout();
        return bottom.position().y() + bottom.boundingRect().height() - top.position().y();
    }
    const QRectF top = layout.blockBoundingRect(first);
    return (last == first ? top : layout.blockBoundingRect(last)).bottom() - top.top();
}

// The height of the cell, which starts at `row` and `column` and spans one
// row, with its text `text` high (device units): its paddings and half its
// top and bottom borders added.
qreal cellHeight(const QTextTable &table, const QTextTableCell &cell, int row, int column,
                 qreal text, qreal scale) {
    const QTextTableCellFormat format = givenFormat(table, cell);
    const QTextTableCell below = table.cellAt(row + 1, column);
    const qreal bottomEdge = std::max(
        borderWidth(format, table, cCellSides[2]),
        below.isValid() ? borderWidth(givenFormat(table, below), table, cCellSides[0]) : 0);
    return text / scale + cellPadding(format, table, QTextFormat::TableCellTopPadding) +
           cellPadding(format, table, QTextFormat::TableCellBottomPadding) +
           (topEdge(table, cell, row, column) + bottomEdge) / 2;
}

// The row's set height, 0 when it has none.
qreal setHeight(const QTextTable &table, int row) {
    const QVariant set = cellFormat(table, table.cellAt(row, 0)).property(RowHeightProperty);
    return set.isValid() ? set.toReal() : 0;
}

// The cell's format as the copy needs it: without the row's set height (the
// preset keeps it), without side paddings equal to the table's, which Qt
// takes from the table anyway, and without border brushes Qt draws as it
// draws none (no brush, or plain black). Qt copies a cell's whole format
// each time it asks for it, dozens of times per cell while laying out and
// drawing the table's borders, so every property less counts.
bool trimCellFormat(QTextTableCellFormat &format, const QTextTable &table) {
    bool changed = format.hasProperty(RowHeightProperty);
    format.clearProperty(RowHeightProperty);
    const qreal padding = table.format().cellPadding();
    for (const auto side : {QTextFormat::TableCellLeftPadding, QTextFormat::TableCellRightPadding})
        if (format.hasProperty(side) && format.doubleProperty(side) == padding) {
            format.clearProperty(side);
            changed = true;
        }
    static const QBrush black(Qt::black);
    for (const TCellSide &side : cCellSides)
        if (format.hasProperty(side.brush)) {
            const QBrush brush = format.brushProperty(side.brush);
            if (brush.style() == Qt::NoBrush || brush == black) {
                format.clearProperty(side.brush);
                changed = true;
            }
        }
    return changed;
}

// Pads the cell for its row's growth where its alignment leaves the room.
void growCell(QTextTableCellFormat &format, const QTextTable &table, qreal extra) {
    const QTextCharFormat::VerticalAlignment align = format.verticalAlignment();
    const qreal above = align == QTextCharFormat::AlignMiddle   ? extra / 2
                        : align == QTextCharFormat::AlignBottom ? extra
                                                                : 0;
    addPadding(format, table, QTextFormat::TableCellTopPadding, above);
    addPadding(format, table, QTextFormat::TableCellBottomPadding, extra - above);
}

// What each row of the laid-out table needs to grow by in all (`given`
// included): its set height less its cells' tallest; 0 when it is high
// enough or its height is not set.
std::vector<qreal> rowGrowths(const QTextTable &table, const QAbstractTextDocumentLayout &layout,
                              qreal scale, const TPresetRows::TTable &given) {
    std::vector<qreal> growths(std::size_t(table.rows()), 0);
    bool laidOut = false;
    for (int row = 0; row < table.rows(); ++row) {
        const std::size_t at = std::size_t(row);
        const qreal set = at < given.setHeights.size() ? given.setHeights[at] : 0;
        if (set == 0)
            continue;
        qreal tallest = 0;
        for (int column = 0; column < table.columns(); ++column) {
            const QTextTableCell cell = table.cellAt(row, column);
            if (startsAt(table, cell, row, column) && inOneRow(table, cell, row, column))
                tallest =
                    std::max(tallest, cellHeight(table, cell, row, column,
                                                 textHeight(table, cell, layout, laidOut), scale));
        }
        const qreal growth =
            (at < given.growths.size() ? given.growths[at] : 0) + std::abs(set) - tallest;
        growths[at] = growth > 0.05 ? growth : 0;
    }
    return growths;
}

// The space before the cell's first paragraph and after its last as padding,
// with the row's preset growth.
void prepareCell(const QTextTable &table, TCellEdit &cell, qreal growth) {
    const QTextBlock first = firstBlock(table, cell.cell);
    const QTextBlock last = lastBlock(table, cell.cell);
    const qreal before = directlyIn(first, &table) ? first.blockFormat().topMargin() : 0;
    const qreal after = directlyIn(last, &table) ? last.blockFormat().bottomMargin() : 0;
    QTextTableCellFormat &format = cell.format;
    cell.changed |= trimCellFormat(format, table);
    if (before > 0 || after > 0) {
        addPadding(format, table, QTextFormat::TableCellTopPadding, std::max<qreal>(0, before));
        addPadding(format, table, QTextFormat::TableCellBottomPadding, std::max<qreal>(0, after));
        cell.changed = true;
    }
    if (growth != 0) {
        growCell(format, table, growth);
        cell.changed = true;
    }
}

// Grows the row by padding each cell where its alignment leaves the room.
void growRow(const TRowGrowth &growth) {
    QTextTable &table = *growth.table;
    giveBordersBack(table); // the engine's form is for the layout it was made for
    for (int column = 0; column < table.columns(); ++column) {
        QTextTableCell cell = table.cellAt(growth.row, column);
        if (!startsAt(table, cell, growth.row, column))
            continue;
        QTextTableCellFormat format = cellFormat(table, cell);
        growCell(format, table, growth.extra);
        cell.setFormat(format);
    }
}

template <typename T> void appendRaw(QByteArray &key, T value) {
    key.append(reinterpret_cast<const char *>(&value), sizeof value);
}

// The table's shape as the growth memory knows it: its place among the
// document's tables, its rows and columns, its column widths and each row's
// set height. Empty for a table without set heights.
QByteArray shapeKey(const QTextTable &table, int ordinal, const std::vector<qreal> &setHeights) {
    QByteArray key;
    bool anySet = false;
    appendRaw(key, ordinal);
    appendRaw(key, table.rows());
    appendRaw(key, table.columns());
    for (const qreal set : setHeights) {
        anySet = anySet || set != 0;
        appendRaw(key, set);
    }
    if (!anySet)
        return {};
    for (const QTextLength &width : table.format().columnWidthConstraints()) {
        appendRaw(key, int(width.type()));
        appendRaw(key, width.rawValue());
    }
    return key;
}

// The growth each table's rows needed, shared by all documents of the
// process; bounded, so memory stays flat over any number of records.
using TGrowthMemory = TBoundedCache<QByteArray, std::vector<qreal>>;

// Some thousands of tables' rows.
constexpr qsizetype cGrowthMemoryBytes = qsizetype(2) * 1024 * 1024;

TGrowthMemory &growthMemory() {
    static TGrowthMemory instance(cGrowthMemoryBytes);
    return instance;
}

std::vector<qreal> recalled(const QByteArray &key) {
    return growthMemory().find(key).value_or(std::vector<qreal>());
}

void remember(const QByteArray &key, std::vector<qreal> growths) {
    const qsizetype bytes =
        qsizetype(sizeof(growths) + growths.size() * sizeof(qreal)) + key.size();
    growthMemory().insert(key, std::move(growths), bytes);
}

} // namespace

bool hiddenBesideTable(const QTextBlock &block) {
    if (!block.isValid())
        return false;
    const QTextFrame *frame = block.document()->frameAt(block.position());
    if (qtHidesAfter(frame, block))
        return !authorsAfter(frame, block);
    return qtHidesBefore(frame, block) && !authorsBefore(frame, block);
}

void applyWordTableSpacing(QTextDocument &document, const TPresetRows &preset,
                           TCellMarkers *markers, int dpi) {
    const std::vector<QTextTable *> tables = tablesOf(document);
    const bool marking = markers && TCellMarkers::canMark(document);
    for (std::size_t i = 0; i < tables.size(); ++i) {
        QTextTable *table = tables[i];
        const std::vector<qreal> none;
        const std::vector<qreal> &growths =
            i < preset.tables.size() ? preset.tables[i].growths : none;
        std::vector<TCellEdit> cells;
        forEachCell(*table, [&](const QTextTableCell &cell, int row, int column) {
            cells.push_back({cell, row, column, cellFormat(*table, cell), false});
            const std::size_t at = std::size_t(row);
            prepareCell(*table, cells.back(), at < growths.size() ? growths[at] : 0);
        });
        alignRowTops(*table, cells);
        showEmptyParagraphsAround(*table);
        neighbourSpacingToMargins(*table);
        if (marking && table->parentFrame() == document.rootFrame()) {
            std::vector<QTextTableCellFormat> formats;
            for (const TCellEdit &cell : cells)
                formats.push_back(cell.format);
            if (markers->markTable(*table, formats, dpi))
                for (std::size_t k = 0; k < cells.size(); ++k) {
                    cells[k].format = std::move(formats[k]);
                    cells[k].changed = true;
                }
        }
        for (TCellEdit &cell : cells)
            if (cell.changed)
                cell.cell.setFormat(cell.format);
    }
}

TPresetRows presetRowHeights(const QTextDocument &document) {
    TPresetRows preset;
    const std::vector<QTextTable *> tables = tablesOf(document);
    for (std::size_t i = 0; i < tables.size(); ++i) {
        const QTextTable &table = *tables[i];
        TPresetRows::TTable entry;
        for (int row = 0; row < table.rows(); ++row)
            entry.setHeights.push_back(setHeight(table, row));
        entry.key = shapeKey(table, int(i), entry.setHeights);
        if (!entry.key.isEmpty())
            entry.growths = recalled(entry.key);
        preset.tables.push_back(std::move(entry));
    }
    return preset;
}

void applyRowHeights(QTextDocument &document, const TPresetRows &preset) {
    layOutFully(document); // every row is measured before any changes
    const QAbstractTextDocumentLayout *layout = document.documentLayout();
    const qreal scale = layoutScale(document);
    const std::vector<QTextTable *> tables = tablesOf(document);
    // All rows are measured before any grows. Qt lays the document out again
    // after each cell's change: in one edit block it does so once, from the
    // first grown row on.
    std::vector<TRowGrowth> changes;
    for (std::size_t i = 0; i < tables.size() && i < preset.tables.size(); ++i) {
        const TPresetRows::TTable &given = preset.tables[i];
        if (given.key.isEmpty())
            continue;
        std::vector<qreal> growths = rowGrowths(*tables[i], *layout, scale, given);
        for (std::size_t row = 0; row < growths.size(); ++row) {
            const qreal before = row < given.growths.size() ? given.growths[row] : 0;
            if (std::abs(growths[row] - before) > cSameGrowth)
                changes.push_back({tables[i], int(row), growths[row] - before});
        }
        remember(given.key, std::move(growths));
    }
    if (changes.empty())
        return;
    QTextCursor edit(&document);
    edit.beginEditBlock();
    for (const TRowGrowth &change : changes)
        growRow(change);
    edit.endEditBlock();
}

namespace {

// Where the cell's text stops being shown: the start of its first line
// that ends below `limit` (document units, as the layout places them), or
// the line break or paragraph mark before that line; -1 when every line
// fits. A table nested in the cell is not looked into.
int firstCutPosition(const QTextDocument &document, const QTextTable &table,
                     const QTextTableCell &cell, qreal limit) {
    const QAbstractTextDocumentLayout &layout = *document.documentLayout();
    const int first = cell.firstCursorPosition().position();
    const int end = cell.lastCursorPosition().position();
    for (QTextBlock block = cell.firstCursorPosition().block();
         block.isValid() && block.position() <= end; block = block.next()) {
        if (!directlyIn(block, &table))
            continue;
        const qreal top = layout.blockBoundingRect(block).top();
        const QTextLayout &lines = *block.layout();
        for (int i = 0; i < lines.lineCount(); ++i)
            if (top + lines.lineAt(i).rect().bottom() > limit + 0.5) {
                const int start = block.position() + lines.lineAt(i).textStart();
                const QChar before = document.characterAt(start - 1);
                const bool mark =
                    before == QChar::LineSeparator || before == QChar::ParagraphSeparator;
                return mark && start > first ? start - 1 : start;
            }
    }
    return -1;
}

// Cuts what the cells of an exact row hold below its height; returns
// whether there was any.
bool clipRow(QTextDocument &document, QTextTable &table, int row, qreal height, qreal scale) {
    const QAbstractTextDocumentLayout &layout = *document.documentLayout();
    std::vector<std::pair<QTextTableCell, qreal>> cells;
    for (int column = 0; column < table.columns(); ++column) {
        const QTextTableCell cell = table.cellAt(row, column);
        if (!startsAt(table, cell, row, column) || !inOneRow(table, cell, row, column))
            continue;
        // The content's top, and the room the row leaves it.
        const qreal top = layout.blockBoundingRect(firstBlock(table, cell)).top();
        const qreal content = layout.blockBoundingRect(lastBlock(table, cell)).bottom() - top;
        const qreal tall = cellHeight(table, cell, row, column, content, scale);
        if (tall <= height + 0.05)
            continue;
        cells.emplace_back(cell, top + content - (tall - height) * scale);
    }
    // All cells are measured before any changes: a change lays the text out
    // again. The text past the row's edge goes, from the last cell back.
    std::vector<std::pair<int, int>> cuts;
    for (const auto &[cell, limit] : cells) {
        const int from = firstCutPosition(document, table, cell, limit);
        if (from >= 0)
            cuts.emplace_back(from, cell.lastCursorPosition().position());
    }
    QTextCursor cut(&document);
    for (auto it = cuts.rbegin(); it != cuts.rend(); ++it) {
        cut.setPosition(it->first);
        cut.setPosition(it->second, QTextCursor::KeepAnchor);
        cut.removeSelectedText();
    }
    return !cuts.empty();
}

} // namespace

void clipExactRows(QTextDocument &document, const TPresetRows &preset) {
    layOutFully(document); // every row is measured before any cut
    const qreal scale = layoutScale(document);
    const std::vector<QTextTable *> tables = tablesOf(document);
    // A cut may take a table nested in the cell with it; the guards tell
    // which tables are left when the rows grow again.
    const std::vector<QPointer<QTextTable>> guarded(tables.begin(), tables.end());
    bool clipped = false;
    QTextCursor edit(&document);
    edit.beginEditBlock();
    for (std::size_t i = 0; i < tables.size() && i < preset.tables.size(); ++i) {
        const std::vector<qreal> &heights = preset.tables[i].setHeights;
        for (std::size_t row = 0; row < heights.size(); ++row)
            if (guarded[i] && heights[row] < 0)
                clipped |= clipRow(document, *guarded[i], int(row), -heights[row], scale);
    }
    edit.endEditBlock();
    if (!clipped)
        return;
    // The rows cut are now lower than their height: they grow to it, from
    // the growth applyRowHeights has just given them.
    TPresetRows now;
    for (QTextTable *table : tablesOf(document)) {
        const auto found = std::find(guarded.begin(), guarded.end(), table);
        TPresetRows::TTable entry;
        if (found != guarded.end()) {
            entry = preset.tables[std::size_t(found - guarded.begin())];
            if (!entry.key.isEmpty())
                entry.growths = recalled(entry.key);
        }
        now.tables.push_back(std::move(entry));
    }
    applyRowHeights(document, now);
}

namespace {

// The sum of the fixed widths of `count` columns from `first`; -1 when one
// of them is not fixed.
qreal fixedWidth(const QTextTableFormat &format, int first, int count) {
    const QList<QTextLength> widths = format.columnWidthConstraints();
    qreal sum = 0;
    for (int column = first; column < first + count; ++column) {
        if (column >= widths.size() || widths[column].type() != QTextLength::FixedLength)
            return -1;
        sum += widths[column].rawValue();
    }
    return sum;
}

// How much wider than its cell's text the nested table is (0 when it fits).
qreal overflow(const QTextTable &nested) {
    const auto *outer = qobject_cast<const QTextTable *>(nested.parentFrame());
    if (!outer)
        return 0;
    const QTextTableCell cell = outer->cellAt(nested.firstPosition());
    const QTextTableCellFormat format = cellFormat(*outer, cell);
    const qreal column = fixedWidth(outer->format(), cell.column(), format.tableCellColumnSpan());
    const QTextTableFormat own = nested.format();
    const qreal width = fixedWidth(own, 0, nested.columns());
    if (column < 0 || width < 0)
        return 0;
    const qreal room =
        column - cellPadding(format, *outer, QTextFormat::TableCellLeftPadding) -
        cellPadding(format, *outer, QTextFormat::TableCellRightPadding) -
        (borderWidth(format, *outer, cCellSides[1]) + borderWidth(format, *outer, cCellSides[3])) /
            2;
    return std::max<qreal>(0, own.leftMargin() + width + own.rightMargin() - room);
}

} // namespace

void letNestedTablesOverflow(QTextDocument &document) {
    for (QTextTable *table : tablesOf(document))
        if (const qreal extra = overflow(*table); extra > 0) {
            QTextTableFormat format = table->format();
            format.setRightMargin(format.rightMargin() - extra);
            table->setFormat(format);
        }
}

namespace {

// The least size of the cell's rectangle as Qt draws it: its first line's,
// when neither a padding, a border nor an indent is negative and the line
// height is not fixed (else none, an empty size). The line is no wider
// than the cell's content and no higher than its row.
QSizeF leastCellSize(const QTextTable &table, qreal tablePadding, const QTextTableCell &cell) {
    const QTextTableCellFormat format = givenFormat(table, cell);
    for (const TCellSide &side : cCellSides)
        if ((format.hasProperty(side.padding) ? format.doubleProperty(side.padding)
                                              : tablePadding) < 0 ||
            (format.hasProperty(side.width) && format.doubleProperty(side.width) < 0))
            return {};
    const QTextBlock first = firstBlock(table, cell);
    const QTextBlockFormat paragraph = first.blockFormat();
    const QTextLayout *lines = first.layout();
    const int spacing = paragraph.lineHeightType();
    if (paragraph.leftMargin() + std::min<qreal>(0, paragraph.textIndent()) < 0 ||
        paragraph.rightMargin() < 0 || !lines || lines->lineCount() == 0 ||
        !(spacing == QTextBlockFormat::SingleHeight || spacing == QTextBlockFormat::MinimumHeight ||
          (spacing == QTextBlockFormat::ProportionalHeight && paragraph.lineHeight() > 0)))
        return {};
    const QTextLine line = lines->lineAt(0);
    return {line.width(), line.height()};
}

} // namespace

bool cellsMeetClip(const QTextDocument &document, const QRectF &clip, qreal slack) {
    const QAbstractTextDocumentLayout &layout = *document.documentLayout();
    const qreal scale = layoutScale(document);
    for (QTextTable *table : tablesOf(document)) {
        const QTextTableFormat format = givenFormat(*table);
        if (format.border() < 0 || format.padding() < 0)
            return false;
        // Where the cells lie: within the table's frame, or past it by a
        // negative margin.
        const QRectF frame = layout.frameBoundingRect(table);
        const auto beyond = [scale](qreal margin) {
            return std::min<qreal>(0, margin) * scale;
        };
        const qreal left = frame.left() + beyond(format.leftMargin()) - slack;
        const qreal right = frame.right() - beyond(format.rightMargin()) + slack;
        const qreal top = frame.top() + beyond(format.topMargin()) - slack;
        const qreal bottom = frame.bottom() - beyond(format.bottomMargin()) + slack;
        if (top < clip.top() || bottom > clip.bottom())
            return false;
        bool meets = true;
        forEachCell(*table, [&](const QTextTableCell &cell, int, int) {
            if (!meets)
                return;
            // A cell at least this wide overlaps the clip wherever it lies
            // between left and right.
            const QSizeF least = leastCellSize(*table, format.cellPadding(), cell);
            meets = least.width() > 0 && least.height() > 0 &&
                    right - least.width() < clip.right() && left + least.width() > clip.left();
        });
        if (!meets)
            return false;
    }
    return true;
}

void clearRowHeightMemory() {
    growthMemory().clear();
}

} // namespace qv::zirur::pdf
