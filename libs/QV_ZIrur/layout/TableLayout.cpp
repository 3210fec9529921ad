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
    std::vector<bool> whole(size_t(rows), false);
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
                stackParagraph(box.blocks, flow, block, p, text);
            }
            box.rect = QRectF(left, 0, right - left, flow.y + padBottom);
            box.paddingTop = padTop;
            box.paddingBottom = padBottom;
            if (look.hasProperty(QTextFormat::BackgroundBrush))
                box.decorations.push_back(
                    {TDecorKind::Shading, QRectF(), TTabLeader::None, look.background().color()});
            const int lastRow = std::min(rows, r + box.rowSpan) - 1;
            placed.push_back({r, lastRow, box.rect.height()});
            if (look.hasProperty(RowHeightProperty))
                set[size_t(r)] = twipsFromPixels(look.doubleProperty(RowHeightProperty));
            if (look.boolProperty(RowKeepWithNextProperty))
                result.keepWithNext[size_t(r)] = true;
            if (look.boolProperty(RowKeepTogetherProperty) || box.rowSpan > 1)
                whole[size_t(r)] = true;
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
    result.splittable.resize(size_t(rows));
    for (int r = 0; r < rows; ++r)
        result.splittable[size_t(r)] = !whole[size_t(r)] && set[size_t(r)] >= 0;
    for (const TPlaced &p : placed)
        for (int r = p.row; r <= p.lastRow; ++r)
            if (p.row != p.lastRow)
                result.splittable[size_t(r)] = false; // rows a cell spans stay together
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
            const TTwips filled = cell.rect.height();
            cell.rect.setHeight(
                std::accumulate(heights.begin() + r, heights.begin() + lastRow + 1, TTwips(0)));
            for (TDecoration &d : cell.decorations)
                if (d.kind == TDecorKind::Shading)
                    d.rect = cell.rect;
            const QTextTableCellFormat look = cellFormat(table, table.cellAt(r, cell.column));
            addBorders(cell, look);
            // Text set to the middle or the foot of a cell taller than it.
            const TTwips free = cell.rect.height() - filled;
            const auto align = look.verticalAlignment();
            const TTwips dy = align == QTextCharFormat::AlignMiddle   ? free / 2
                              : align == QTextCharFormat::AlignBottom ? free
                                                                      : 0;
            if (dy > 0)
                for (TBlockBox &block : cell.blocks)
                    moveDown(block, dy);
        }
    }
    return result;
}

namespace {

// A cell's shading and borders fitted to its box again, each border keeping
// its width.
void fitDecorations(TCellBox &cell) {
    const QRectF &r = cell.rect;
    for (TDecoration &d : cell.decorations) {
        if (d.kind == TDecorKind::Shading) {
            d.rect = r;
            continue;
        }
        const TTwips w =
            d.side == BorderTop || d.side == BorderBottom ? d.rect.height() : d.rect.width();
        switch (d.side) {
        case BorderTop:
            d.rect = QRectF(r.left(), r.top() - w / 2, r.width(), w);
            break;
        case BorderBottom:
            d.rect = QRectF(r.left(), r.bottom() - w / 2, r.width(), w);
            break;
        case BorderLeft:
            d.rect = QRectF(r.left() - w / 2, r.top(), w, r.height());
            break;
        case BorderRight:
            d.rect = QRectF(r.right() - w / 2, r.top(), w, r.height());
            break;
        }
    }
}

// The lines [from, to) of a fragment as one of its own.
TParagraphFragment linesOf(const TParagraphFragment &f, size_t from, size_t to) {
    TParagraphFragment part = f;
    part.lines.assign(f.lines.begin() + qsizetype(from), f.lines.begin() + qsizetype(to));
    part.continued = f.continued || from > 0;
    part.continues = f.continues || to < f.lines.size();
    const TTwips top = from > 0 ? part.lines.front().rect.top() : f.rect.top();
    const TTwips bottom = to < f.lines.size() ? part.lines.back().rect.bottom() : f.rect.bottom();
    part.rect = QRectF(f.rect.left(), top, f.rect.width(), bottom - top);
    if (from > 0 || to < f.lines.size())
        part.decorations.clear(); // a boxed paragraph parted in a cell: not drawn yet
    return part;
}

} // namespace

bool splitRow(const TRowBox &row, TTwips room, TRowBox &part, TRowBox &rest) {
    const TTwips cut = row.rect.top() + room;
    part = row;
    rest = row;
    bool anyLine = false;
    TTwips partHeight = 0, restHeight = 0;
    for (size_t c = 0; c < row.cells.size(); ++c) {
        const TCellBox &cell = row.cells[c];
        TCellBox &kept = part.cells[c];
        TCellBox &moved = rest.cells[c];
        kept.blocks.clear();
        moved.blocks.clear();
        TTwips keptBottom = cell.rect.top() + cell.paddingTop;
        for (const TBlockBox &box : cell.blocks) {
            const auto *f = std::get_if<TParagraphFragment>(&box.box);
            if (!f)
                continue; // cells hold paragraphs only (nested tables are left out)
            size_t fit = 0;
            while (fit < f->lines.size() && moved.blocks.empty() &&
                   f->lines[fit].rect.bottom() <= cut - cell.paddingBottom)
                ++fit;
            if (fit > 0) {
                kept.blocks.push_back({linesOf(*f, 0, fit)});
                keptBottom = f->lines[fit - 1].rect.bottom();
                anyLine = true;
            }
            if (fit < f->lines.size())
                moved.blocks.push_back({linesOf(*f, fit, f->lines.size())});
        }
        // The rest's text starts below the cell's top padding on the next page.
        TTwips restBottom = cell.paddingTop;
        if (!moved.blocks.empty()) {
            const auto &first = std::get<TParagraphFragment>(moved.blocks.front().box);
            const TTwips dy = cell.paddingTop -
                              (first.continued ? first.lines.front().rect.top() : first.rect.top());
            for (TBlockBox &box : moved.blocks)
                moveDown(box, dy);
            const auto &last = std::get<TParagraphFragment>(moved.blocks.back().box);
            restBottom = last.rect.bottom();
        }
        partHeight = std::max(partHeight, keptBottom + cell.paddingBottom - row.rect.top());
        restHeight = std::max(restHeight, restBottom + cell.paddingBottom);
    }
    if (!anyLine)
        return false;
    partHeight = std::min(partHeight, room);
    part.rect.setHeight(partHeight);
    rest.rect = QRectF(row.rect.left(), 0, row.rect.width(), restHeight);
    for (TCellBox &cell : part.cells) {
        cell.rect = QRectF(cell.rect.left(), row.rect.top(), cell.rect.width(), partHeight);
        fitDecorations(cell);
    }
    for (TCellBox &cell : rest.cells) {
        cell.rect = QRectF(cell.rect.left(), 0, cell.rect.width(), restHeight);
        fitDecorations(cell);
    }
    return true;
}

TRowBox rowAt(const TRowBox &row, TTwips y) {
    TRowBox placed = row;
    moveDown(placed, y - row.rect.top());
    return placed;
}

} // namespace qv::zirur::layout
