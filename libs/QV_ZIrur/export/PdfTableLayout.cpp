// Word's table spacing and row heights on the print copy: see PdfTableLayout.h.
#include "export/PdfTableLayout.h"

#include "model/CellSides.h"
#include "model/ZDocument.h"

#include <QAbstractTextDocumentLayout>
#include <QPaintDevice>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>

#include <algorithm>
#include <cmath>
#include <vector>

namespace qv::zirur::pdf {

namespace {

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

// Calls `visit` with each cell once, at the row and column it starts in.
template <typename Visit> void forEachCell(QTextTable &table, Visit visit) {
    for (int row = 0; row < table.rows(); ++row)
        for (int column = 0; column < table.columns(); ++column) {
            const QTextTableCell cell = table.cellAt(row, column);
            if (cell.isValid() && cell.row() == row && cell.column() == column)
                visit(cell);
        }
}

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

// The border between the cell and the one above: the wider of the two.
qreal topEdge(const QTextTable &table, const QTextTableCell &cell) {
    qreal width = borderWidth(cell.format().toTableCellFormat(), table, cCellSides[0]);
    if (cell.row() > 0) {
        const QTextTableCell above = table.cellAt(cell.row() - 1, cell.column());
        if (above.isValid())
            width = std::max(width,
                             borderWidth(above.format().toTableCellFormat(), table, cCellSides[2]));
    }
    return width;
}

// A block that lies directly in `frame` (not in a table or frame inside it).
bool directlyIn(const QTextBlock &block, const QTextFrame *frame) {
    return block.isValid() && QTextCursor(block).currentFrame() == frame;
}

void addPadding(QTextTableCellFormat &format, const QTextTable &table, QTextFormat::Property side,
                qreal extra) {
    format.setProperty(side, cellPadding(format, table, side) + extra);
}

// The space before the cell's first paragraph and after its last, as padding.
void cellSpacingToPadding(QTextTable &table, QTextTableCell cell) {
    const QTextBlock first = cell.firstCursorPosition().block();
    const QTextBlock last = cell.lastCursorPosition().block();
    const qreal before = directlyIn(first, &table) ? first.blockFormat().topMargin() : 0;
    const qreal after = directlyIn(last, &table) ? last.blockFormat().bottomMargin() : 0;
    if (before <= 0 && after <= 0)
        return;
    QTextTableCellFormat format = cell.format().toTableCellFormat();
    addPadding(format, table, QTextFormat::TableCellTopPadding, std::max<qreal>(0, before));
    addPadding(format, table, QTextFormat::TableCellBottomPadding, std::max<qreal>(0, after));
    cell.setFormat(format);
}

// Word starts the text of a row's cells under the whole of the row's widest
// top border. Qt (border-collapse) moves the row down by half the widest and
// each cell's text by half of its own: the cells with a narrower border than
// the row's widest get the difference.
void alignRowTops(QTextTable &table) {
    for (int row = 0; row < table.rows(); ++row) {
        std::vector<std::pair<QTextTableCell, qreal>> cells;
        qreal widest = 0;
        for (int column = 0; column < table.columns(); ++column) {
            const QTextTableCell cell = table.cellAt(row, column);
            if (!cell.isValid() || cell.row() != row || cell.column() != column)
                continue;
            const qreal edge = topEdge(table, cell);
            widest = std::max(widest, edge);
            cells.emplace_back(cell, edge);
        }
        for (auto &[cell, edge] : cells) {
            if (widest - edge <= 0)
                continue;
            QTextTableCellFormat format = cell.format().toTableCellFormat();
            addPadding(format, table, QTextFormat::TableCellTopPadding, (widest - edge) / 2);
            cell.setFormat(format);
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

// Qt hides an empty block right before a table and right after it: one of
// each is there when a table starts or ends a document or cell. An empty
// one with a paragraph on its other side in the same flow is the author's,
// and Word shows it as an empty line. Before: a background without a brush
// keeps Qt from hiding it; after: a zero-width space, which the paint engine
// leaves out.
void showEmptyParagraphsAround(const QTextTable &table) {
    const QTextFrame *parent = table.parentFrame();
    const QTextBlock before = table.document()->findBlock(table.firstPosition()).previous();
    if (before.length() == 1 && sameFlow(parent, before.previous(), before) &&
        !before.blockFormat().hasProperty(QTextFormat::BackgroundBrush)) {
        QTextBlockFormat format = before.blockFormat();
        format.setBackground(QBrush(Qt::NoBrush));
        QTextCursor(before).setBlockFormat(format);
    }
    const QTextBlock after = table.document()->findBlock(table.lastPosition() + 1);
    if (after.length() == 1 && sameFlow(parent, after, after.next()))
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

// What a row needs to grow by: its set height less its cells' tallest, in
// the document's unit; 0 when it is high enough or its height is not set.
struct TRowGrowth {
    QTextTable *table = nullptr;
    int row = 0;
    qreal extra = 0;
};

qreal cellHeight(const QTextTable &table, const QTextTableCell &cell,
                 const QAbstractTextDocumentLayout &layout, qreal scale) {
    const QTextTableCellFormat format = cell.format().toTableCellFormat();
    const QRectF first = layout.blockBoundingRect(cell.firstCursorPosition().block());
    const QRectF last = layout.blockBoundingRect(cell.lastCursorPosition().block());
    const QTextTableCell below = table.cellAt(cell.row() + 1, cell.column());
    const qreal bottomEdge = std::max(
        borderWidth(format, table, cCellSides[2]),
        below.isValid() ? borderWidth(below.format().toTableCellFormat(), table, cCellSides[0])
                        : 0);
    return (last.bottom() - first.top()) / scale +
           cellPadding(format, table, QTextFormat::TableCellTopPadding) +
           cellPadding(format, table, QTextFormat::TableCellBottomPadding) +
           (topEdge(table, cell) + bottomEdge) / 2;
}

std::vector<TRowGrowth> measureRows(const QTextDocument &document, qreal scale) {
    std::vector<TRowGrowth> growths;
    const QAbstractTextDocumentLayout &layout = *document.documentLayout();
    for (QTextTable *table : tablesOf(document))
        for (int row = 0; row < table->rows(); ++row) {
            const QVariant set = table->cellAt(row, 0).format().property(RowHeightProperty);
            if (!set.isValid())
                continue;
            qreal tallest = 0;
            for (int column = 0; column < table->columns(); ++column) {
                const QTextTableCell cell = table->cellAt(row, column);
                if (cell.row() == row && cell.column() == column && cell.rowSpan() == 1)
                    tallest = std::max(tallest, cellHeight(*table, cell, layout, scale));
            }
            const qreal extra = std::abs(set.toReal()) - tallest;
            if (extra > 0.05)
                growths.push_back({table, row, extra});
        }
    return growths;
}

// Grows the row by padding each cell where its alignment leaves the room.
void growRow(const TRowGrowth &growth) {
    QTextTable &table = *growth.table;
    for (int column = 0; column < table.columns(); ++column) {
        QTextTableCell cell = table.cellAt(growth.row, column);
        if (!cell.isValid() || cell.row() != growth.row || cell.column() != column)
            continue;
        QTextTableCellFormat format = cell.format().toTableCellFormat();
        const QTextCharFormat::VerticalAlignment align = format.verticalAlignment();
        const qreal above = align == QTextCharFormat::AlignMiddle   ? growth.extra / 2
                            : align == QTextCharFormat::AlignBottom ? growth.extra
                                                                    : 0;
        addPadding(format, table, QTextFormat::TableCellTopPadding, above);
        addPadding(format, table, QTextFormat::TableCellBottomPadding, growth.extra - above);
        cell.setFormat(format);
    }
}

} // namespace

void applyWordTableSpacing(QTextDocument &document) {
    for (QTextTable *table : tablesOf(document)) {
        forEachCell(*table,
                    [&](const QTextTableCell &cell) { cellSpacingToPadding(*table, cell); });
        alignRowTops(*table);
        showEmptyParagraphsAround(*table);
        neighbourSpacingToMargins(*table);
    }
}

void applyRowHeights(QTextDocument &document) {
    const QAbstractTextDocumentLayout *layout = document.documentLayout();
    const QPaintDevice *device = layout ? layout->paintDevice() : nullptr;
    const qreal scale = device ? device->logicalDpiY() / 96.0 : 1.0;
    // All rows are measured before any grows. Qt lays the document out again
    // after each cell's change: in one edit block it does so once, from the
    // first grown row on.
    QTextCursor edit(&document);
    edit.beginEditBlock();
    for (const TRowGrowth &growth : measureRows(document, scale))
        growRow(growth);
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
        if (cell.row() != row || cell.column() != column || cell.rowSpan() != 1)
            continue;
        const qreal tall = cellHeight(table, cell, layout, scale);
        if (tall <= height + 0.05)
            continue;
        // The content's top, and the room the row leaves it.
        const qreal top = layout.blockBoundingRect(cell.firstCursorPosition().block()).top();
        const qreal content =
            layout.blockBoundingRect(cell.lastCursorPosition().block()).bottom() - top;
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

void clipExactRows(QTextDocument &document) {
    const QAbstractTextDocumentLayout *layout = document.documentLayout();
    const QPaintDevice *device = layout ? layout->paintDevice() : nullptr;
    const qreal scale = device ? device->logicalDpiY() / 96.0 : 1.0;
    bool clipped = false;
    QTextCursor edit(&document);
    edit.beginEditBlock();
    for (QTextTable *table : tablesOf(document))
        for (int row = 0; row < table->rows(); ++row) {
            const QVariant set = table->cellAt(row, 0).format().property(RowHeightProperty);
            if (set.isValid() && set.toReal() < 0)
                clipped |= clipRow(document, *table, row, -set.toReal(), scale);
        }
    edit.endEditBlock();
    // The rows clipped are now lower than their height: they grow to it.
    if (clipped)
        applyRowHeights(document);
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
    const QTextTableCellFormat format = cell.format().toTableCellFormat();
    const qreal column = fixedWidth(outer->format(), cell.column(), cell.columnSpan());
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

} // namespace qv::zirur::pdf
