// Table rows kept whole on a page on the print copy: see PdfKeptRows.h.
#include "export/PdfKeptRows.h"

#include "export/PdfLineLayout.h"
#include "export/PdfTableBorders.h"
#include "model/CellSides.h"

#include <QAbstractTextDocumentLayout>
#include <QRectF>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextFrame>
#include <QTextLayout>
#include <QTextTable>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace qv::zirur::pdf {

namespace {

// Device units by which a line may miss the page edge it starts or ends at
// (Qt keeps positions to 1/64 unit).
constexpr qreal cPageEdgeSlack = 0.5;

// Where the lines of a row lie: the top of its highest line, and the pages
// its first and last lines are on (device units, pages from 0).
struct TRowExtent {
    qreal top = std::numeric_limits<qreal>::max();
    int firstPage = std::numeric_limits<int>::max();
    int lastPage = -1;

    bool empty() const { return lastPage < 0; }
    bool split() const { return !empty() && firstPage < lastPage; }
};

int pageAt(qreal y, qreal pageHeight) {
    return int(std::floor(y / pageHeight));
}

// The lines of the cells that start in `row` (and of tables inside them).
TRowExtent rowExtent(const QTextTable &table, int row, qreal pageHeight) {
    const QTextDocument &document = *table.document();
    const QAbstractTextDocumentLayout &layout = *document.documentLayout();
    TRowExtent extent;
    for (int column = 0; column < table.columns(); ++column) {
        const QTextTableCell cell = table.cellAt(row, column);
        if (!cell.isValid() || cell.row() != row || cell.column() != column)
            continue;
        const int end = cell.lastPosition();
        for (QTextBlock block = document.findBlock(cell.firstPosition());
             block.isValid() && block.position() <= end; block = block.next()) {
            const QTextLayout *lines = block.layout();
            if (!lines || lines->lineCount() == 0)
                continue;
            const qreal top = layout.blockBoundingRect(block).top();
            for (int i = 0; i < lines->lineCount(); ++i) {
                const QTextLine line = lines->lineAt(i);
                const qreal y = top + line.y();

                extent.top = std::min(extent.top, y);
                extent.firstPage =
                    std::min(extent.firstPage, pageAt(y + cPageEdgeSlack, pageHeight));
                extent.lastPage = std::max(extent.lastPage,
                                           pageAt(y + line.height() - cPageEdgeSlack, pageHeight));
            }
        }
    }
    return extent;
}

bool hasRowFlag(const QTextTable &table, int row, int property) {
    return givenFormat(table, table.cellAt(row, 0)).boolProperty(property);
}

// Whether a cell reaches from the row above into `row`: the two then move
// together or not at all.
bool joinedToRowAbove(const QTextTable &table, int row) {
    for (int column = 0; column < table.columns(); ++column)
        if (table.cellAt(row, column) == table.cellAt(row - 1, column))
            return true;
    return false;
}

// The page the content before the row ends on: the row above's, or for the
// first row the paragraph's before the table; -1 when there is none.
int pageBefore(const QTextTable &table, int row, qreal pageHeight) {
    if (row > 0)
        return rowExtent(table, row - 1, pageHeight).lastPage;
    const QTextBlock before = table.document()->findBlock(table.firstPosition()).previous();
    if (!before.isValid())
        return -1;
    const qreal bottom = table.document()->documentLayout()->blockBoundingRect(before).bottom();
    return pageAt(bottom - cPageEdgeSlack, pageHeight);
}

// Whether the row must start a new page to stay whole, or to stay with the
// next row.
bool mustMove(const QTextTable &table, int row, const TRowExtent &extent, qreal pageHeight) {
    if (hasRowFlag(table, row, RowKeepTogetherProperty) && extent.split())
        return true;
    if (row + 1 >= table.rows() || !hasRowFlag(table, row, RowKeepWithNextProperty))
        return false;
    const TRowExtent next = rowExtent(table, row + 1, pageHeight);
    return !next.empty() && next.firstPage > extent.lastPage;
}

// How high the row's text is, its cells' paddings left out, as it would be
// on one page: the distance from each cell's first line to its last, with
// the room Qt skips at a page break taken out (device units).
qreal rowTextHeight(const QTextTable &table, int row) {
    const QTextDocument &document = *table.document();
    const QAbstractTextDocumentLayout &layout = *document.documentLayout();
    const qreal pageHeight = document.pageSize().height();
    qreal tallest = 0;
    for (int column = 0; column < table.columns(); ++column) {
        const QTextTableCell cell = table.cellAt(row, column);
        if (!cell.isValid() || cell.row() != row || cell.column() != column)
            continue;
        qreal height = 0, lastTop = 0, lastHeight = 0;
        bool first = true;
        const int end = cell.lastPosition();
        for (QTextBlock block = document.findBlock(cell.firstPosition());
             block.isValid() && block.position() <= end; block = block.next()) {
            const QTextLayout *lines = block.layout();
            const qreal top = lines ? layout.blockBoundingRect(block).top() : 0;
            for (int i = 0; lines && i < lines->lineCount(); ++i) {
                const QTextLine line = lines->lineAt(i);
                const qreal y = top + line.y();
                if (!first)
                    height += pageAt(y + cPageEdgeSlack, pageHeight) ==
                                      pageAt(lastTop + cPageEdgeSlack, pageHeight)
                                  ? y - lastTop
                                  : lastHeight;
                first = false;
                lastTop = y;
                lastHeight = line.height();
            }
        }
        tallest = std::max(tallest, height + lastHeight);
    }
    return tallest;
}

// Starts the table on a new page.
void breakBefore(QTextTable &table) {
    QTextTableFormat format = table.format();
    format.setPageBreakPolicy(format.pageBreakPolicy() | QTextFormat::PageBreak_AlwaysBefore);
    table.setFormat(format);
}

// The content of a cell, paragraphs and tables inside it, with formats.
QTextDocumentFragment cellContent(const QTextTableCell &cell) {
    QTextCursor range = cell.firstCursorPosition();
    range.setPosition(cell.lastCursorPosition().position(), QTextCursor::KeepAnchor);
    return range.selection();
}

// Copies the rows of `table` from `row` on into `tail` (as many rows and
// columns, empty): each cell's format, span and content.
void copyRows(const QTextTable &table, int row, QTextTable &tail) {
    for (int r = row; r < table.rows(); ++r)
        for (int column = 0; column < table.columns(); ++column) {
            const QTextTableCell cell = table.cellAt(r, column);
            if (cell.row() != r || cell.column() != column)
                continue;
            tail.mergeCells(r - row, column, cell.rowSpan(), cell.columnSpan());
            QTextTableCell target = tail.cellAt(r - row, column);
            target.setFormat(cell.format());
            QTextCursor into = target.firstCursorPosition();
            into.setBlockFormat(cell.firstCursorPosition().blockFormat());
            into.insertFragment(cellContent(cell));
        }
}

// Parts the table before `row` (not its first): the rows from there on
// become a table of their own that starts the next page, with the table's
// formats and its space below; the paragraph Qt needs between two tables
// takes no room.
void partBefore(QTextTable &table, int row) {
    QTextDocument &document = *table.document();
    QTextCursor edit(&document);
    edit.beginEditBlock();
    const QTextTableFormat format = table.format();
    QTextTableFormat head = format;
    head.setBottomMargin(0);
    QTextTableFormat own = format;
    own.setTopMargin(0);
    own.setPageBreakPolicy(own.pageBreakPolicy() | QTextFormat::PageBreak_AlwaysBefore);
    // A table is inserted in a paragraph of its own, before the rest of it.
    edit.setPosition(table.lastPosition() + 1);
    const QTextBlockFormat after = edit.blockFormat();
    const QTextCharFormat afterChars = edit.charFormat();
    QTextBlockFormat none;
    none.setLineHeight(0, QTextBlockFormat::FixedHeight);
    edit.insertBlock(none, afterChars);
    edit.movePosition(QTextCursor::PreviousBlock);
    edit.setBlockFormat(none);
    QTextTable *tail = edit.insertTable(table.rows() - row, table.columns(), own);
    copyRows(table, row, *tail);
    table.removeRows(row, table.rows() - row);
    table.setFormat(head);
    edit.endEditBlock();
    // Qt files the new table among the frames when the edit ends. Right
    // after it Qt leaves an empty paragraph, and the text of the one that
    // followed the table in a paragraph after: joined, with its format, they
    // are that paragraph as it was.
    QTextCursor join(&document);
    join.setPosition(tail->lastPosition() + 1);
    join.deleteChar();
    join.setBlockFormat(after);
    // Qt does not lay out again what follows a table inserted this way.
    const int from = table.lastPosition() + 1;
    document.markContentsDirty(from, document.characterCount() - from);
}

// Whether the first row shows nothing above its text: no top border and no
// background, so room there looks as room above the table.
bool openAtTop(const QTextTable &table) {
    if (givenFormat(table).border() > 0 && !givenFormat(table).borderCollapse())
        return false;
    for (int column = 0; column < table.columns(); ++column) {
        const QTextTableCellFormat format = givenFormat(table, table.cellAt(0, column));
        if (format.background().style() != Qt::NoBrush ||
            (format.doubleProperty(QTextFormat::TableCellTopBorder) > 0 &&
             format.intProperty(QTextFormat::TableCellTopBorderStyle) !=
                 QTextFrameFormat::BorderStyle_None))
            return false;
    }
    return true;
}

} // namespace

bool TKeptRows::freePageBottoms(QTextTable &table, qreal pageHeight) {
    const qreal margin = table.format().topMargin();
    if (margin <= 0 || !openAtTop(table))
        return false;
    const QRectF frame = table.document()->documentLayout()->frameBoundingRect(&table);
    if (pageAt(frame.top() + cPageEdgeSlack, pageHeight) ==
        pageAt(frame.bottom() - cPageEdgeSlack, pageHeight))
        return false;
    giveBordersBack(table); // the engine's form is for a table on one page
    layOutFully(*table.document());
    QTextCursor edit(table.document());
    edit.beginEditBlock();
    for (int column = 0; column < table.columns(); ++column) {
        QTextTableCell cell = table.cellAt(0, column);
        if (column > 0 && table.cellAt(0, column - 1) == cell)
            continue;
        QTextTableCellFormat format = cell.format().toTableCellFormat();
        format.setTopPadding((format.hasProperty(QTextFormat::TableCellTopPadding)
                                  ? format.topPadding()
                                  : table.format().cellPadding()) +
                             margin);
        cell.setFormat(format);
    }
    QTextTableFormat format = table.format();
    format.setTopMargin(0);
    table.setFormat(format);
    edit.endEditBlock();
    return true;
}

QTextTable *TKeptRows::tableStartingAt(const QTextBlock &block) {
    const QTextDocument *document = block.document();
    auto *table = qobject_cast<QTextTable *>(document->frameAt(block.position()));
    if (!table || table->parentFrame() != document->rootFrame() ||
        block.position() != table->firstPosition())
        return nullptr;
    return table;
}

bool TKeptRows::moveSplitRow(QTextTable &table, qreal pageHeight, qint64 &cellsToCopy) {
    for (int row = 0; row < table.rows(); ++row) {
        if (!hasRowFlag(table, row, RowKeepTogetherProperty) &&
            !hasRowFlag(table, row, RowKeepWithNextProperty))
            continue;
        const TRowExtent extent = rowExtent(table, row, pageHeight);
        if (extent.empty() || !mustMove(table, row, extent, pageHeight))
            continue;
        // A row that starts a page already, or is taller than one, stays
        // as Qt breaks it; so do rows joined to the row above by a merged
        // cell, and rows after header rows (Qt repeats those on each page
        // of one table).
        if (pageBefore(table, row, pageHeight) < extent.firstPage ||
            rowTextHeight(table, row) > pageHeight ||
            (row > 0 && (joinedToRowAbove(table, row) || table.format().headerRowCount() > 0)))
            continue;
        const qint64 tailCells = row == 0 ? 0 : qint64(table.rows() - row) * table.columns();
        if (tailCells > cellsToCopy)
            return false;
        cellsToCopy -= tailCells;
        giveBordersBack(table); // the engine's form is for a table on one page
        layOutFully(*table.document());
        if (row == 0)
            breakBefore(table);
        else
            partBefore(table, row);
        return true;
    }
    return false;
}

} // namespace qv::zirur::pdf
