// A table's rows at their column grid: see TableLayout.h.
#include "layout/TableLayout.h"

#include "layout/BlockFlow.h"
#include "model/CellFormat.h"
#include "model/CellSides.h"
#include "model/Units.h"

#include <QTextTable>

#include <algorithm>
#include <numeric>

namespace qv::zirur::layout {

namespace {

constexpr TTwips twipsFromPixels(qreal pixels) {
    return pixels * units::cTwipsPerPixel;
}

// The columns' left edges and the table's right edge, in the area's twips.
std::vector<TTwips> columnEdges(const QTextTableFormat &format, int columns, const QRectF &area) {
    const QList<QTextLength> constraints = format.columnWidthConstraints();
    const TTwips left = area.left() + twipsFromPixels(format.leftMargin());
    const TTwips available = area.right() - left;
    std::vector<TTwips> widths(size_t(columns), -1);
    TTwips fixed = 0;
    int variable = 0;
    for (int c = 0; c < columns; ++c) {
        const QTextLength length = c < constraints.size() ? constraints[c] : QTextLength();
        if (length.type() == QTextLength::FixedLength)
            widths[size_t(c)] = twipsFromPixels(length.rawValue());
        else if (length.type() == QTextLength::PercentageLength)
            widths[size_t(c)] = available * length.rawValue() / 100;
        if (widths[size_t(c)] >= 0)
            fixed += widths[size_t(c)];
        else
            ++variable;
    }
    // Columns without a width share what the others leave.
    const TTwips share = variable > 0 ? std::max<TTwips>(0, available - fixed) / variable : 0;
    std::vector<TTwips> edges{left};
    for (const TTwips width : widths)
        edges.push_back(edges.back() + (width >= 0 ? width : share));
    return edges;
}

TTwips padding(const QTextTableCellFormat &cell, QTextFormat::Property side,
               const QTextTableFormat &table) {
    return twipsFromPixels(cell.hasProperty(side) ? cell.doubleProperty(side)
                                                  : table.cellPadding());
}

// The cell's borders on the lines of its box, each centred on its line.
void addBorders(TCellBox &cell, const QTextTableCellFormat &format) {
    for (const TCellSide &side : cCellSides) {
        const TTwips width = twipsFromPixels(format.doubleProperty(side.width));
        const auto style = QTextFrameFormat::BorderStyle(format.intProperty(side.style));
        if (width <= 0 || style == QTextFrameFormat::BorderStyle_None)
            continue;
        const QRectF &r = cell.rect;
        QRectF line;
        TBorderSide which = BorderTop;
        if (side.width == QTextFormat::TableCellTopBorder) {
            line = QRectF(r.left(), r.top() - width / 2, r.width(), width);
        } else if (side.width == QTextFormat::TableCellBottomBorder) {
            line = QRectF(r.left(), r.bottom() - width / 2, r.width(), width);
            which = BorderBottom;
        } else if (side.width == QTextFormat::TableCellLeftBorder) {
            line = QRectF(r.left() - width / 2, r.top(), width, r.height());
            which = BorderLeft;
        } else {
            line = QRectF(r.right() - width / 2, r.top(), width, r.height());
            which = BorderRight;
        }
        const QBrush brush = format.brushProperty(side.brush);
        cell.decorations.push_back(
            {TDecorKind::Border, line, TTabLeader::None,
             brush.style() != Qt::NoBrush ? brush.color() : QColor(Qt::black), which, style});
    }
}

} // namespace

TTableRows layoutTableRows(const QTextTable &table, const QRectF &area, TParagraphCache &cache) {
    TTableRows result;
    const QTextTableFormat format = table.format();
    const int rows = table.rows(), columns = table.columns();
    const std::vector<TTwips> edges = columnEdges(format, columns, area);
    result.headerRows = std::clamp(format.headerRowCount(), 0, rows);
    result.rows.resize(size_t(rows));
    result.keepWithNext.assign(size_t(rows), false);
    // The content's height of each cell, by its last row: a cell spanning
    // rows makes only the last of them taller.
    std::vector<TTwips> content(size_t(rows), 0), set(size_t(rows), 0);
    struct TPlaced {
        int row = 0, lastRow = 0;
        TTwips height = 0;
    };
    std::vector<TPlaced> placed;
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            const QTextTableCell cell = table.cellAt(r, c);
            if (!cell.isValid() || cell.row() != r || cell.column() != c)
                continue;
            const QTextTableCellFormat look = cellFormat(table, cell);
            TCellBox box;
            box.row = r;
            box.column = c;
            box.rowSpan = cell.rowSpan();
            box.columnSpan = cell.columnSpan();
            const int last = std::min(columns, c + box.columnSpan);
            const TTwips left = edges[size_t(c)], right = edges[size_t(last)];
            const TTwips padTop = padding(look, QTextFormat::TableCellTopPadding, format);
            const TTwips padBottom = padding(look, QTextFormat::TableCellBottomPadding, format);
            const QRectF text(
                left + padding(look, QTextFormat::TableCellLeftPadding, format), 0,
                std::max<TTwips>(0, right - left -
                                        padding(look, QTextFormat::TableCellLeftPadding, format) -
                                        padding(look, QTextFormat::TableCellRightPadding, format)),
                0);
            TFlow flow{padTop, 0, -1, true};
            for (auto it = cell.begin(); !it.atEnd(); ++it) {
                if (const QTextFrame *nested = it.currentFrame()) {
                    result.unhandled.append(QStringLiteral("a table in a cell at position %1")
                                                .arg(nested->firstPosition()));
                    continue;
                }
                const QTextBlock block = it.currentBlock();
                const auto p = cache.lines(block, text.width());
                const auto [top, textTop] = placeBelow(flow, *p, true, false);
                box.blocks.push_back(
                    {makeFragment(block, p, 0, int(p->lines.size()), text, top, textTop)});
                endParagraph(flow, *p, textTop + p->linesHeight());
            }
            box.rect = QRectF(left, 0, right - left, flow.y + padBottom);
            if (look.hasProperty(QTextFormat::BackgroundBrush))
                box.decorations.push_back(
                    {TDecorKind::Shading, QRectF(), TTabLeader::None, look.background().color()});
            const int lastRow = std::min(rows, r + box.rowSpan) - 1;
            placed.push_back({r, lastRow, box.rect.height()});
            if (look.hasProperty(RowHeightProperty))
                set[size_t(r)] = twipsFromPixels(look.doubleProperty(RowHeightProperty));
            if (look.boolProperty(RowKeepWithNextProperty))
                result.keepWithNext[size_t(r)] = true;
            result.rows[size_t(r)].cells.push_back(std::move(box));
        }
    }
    for (const TPlaced &p : placed)
        if (p.row == p.lastRow)
            content[size_t(p.row)] = std::max(content[size_t(p.row)], p.height);
    std::vector<TTwips> heights(static_cast<size_t>(rows));
    const auto rowHeight = [&](int r) {
        const TTwips s = set[size_t(r)];
        return s < 0 ? -s : std::max(content[size_t(r)], s); // exact, or at least
    };
    for (int r = 0; r < rows; ++r)
        heights[size_t(r)] = rowHeight(r);
    for (const TPlaced &p : placed) {
        if (p.row == p.lastRow)
            continue;
        const TTwips spanned =
            std::accumulate(heights.begin() + p.row, heights.begin() + p.lastRow + 1, TTwips(0));
        if (p.height > spanned && set[size_t(p.lastRow)] >= 0)
            heights[size_t(p.lastRow)] += p.height - spanned;
    }
    // Rows and cells at their heights; a spanning cell reaches its last row.
    for (int r = 0; r < rows; ++r) {
        TRowBox &row = result.rows[size_t(r)];
        row.rect = QRectF(edges.front(), 0, edges.back() - edges.front(), heights[size_t(r)]);
        for (TCellBox &cell : row.cells) {
            const int lastRow = std::min(rows, r + cell.rowSpan) - 1;
            cell.rect.setHeight(
                std::accumulate(heights.begin() + r, heights.begin() + lastRow + 1, TTwips(0)));
            for (TDecoration &d : cell.decorations)
                if (d.kind == TDecorKind::Shading)
                    d.rect = cell.rect;
            const QTextTableCell source = table.cellAt(r, cell.column);
            addBorders(cell, cellFormat(table, source));
        }
    }
    return result;
}

TRowBox rowAt(const TRowBox &row, TTwips y) {
    TRowBox placed = row;
    moveDown(placed, y - row.rect.top());
    return placed;
}

} // namespace qv::zirur::layout
