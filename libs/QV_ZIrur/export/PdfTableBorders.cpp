// Collapsed table borders resolved once and drawn by the engine: see PdfTableBorders.h.
#include "export/PdfTableBorders.h"

#include "export/PdfPaintEngine.h"
#include "model/CellSides.h"

#include <QAbstractTextDocumentLayout>
#include <QBrush>
#include <QRectF>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>

#include <cmath>

namespace qv::zirur::pdf {

namespace {

// Edges in the order Qt numbers them: a vertical edge has an odd number.
enum TEdgeSide { cTop = 0, cRight = 1, cBottom = 2, cLeft = 3, cNoSide = 4 };

constexpr int opposite(int side) {
    return (side + 2) % 4;
}

constexpr bool vertical(int side) {
    return side % 2 > 0;
}

// How an edge got its width; a higher class wins between equal widths.
enum TEdgeClass { cAbsent = 0, cUnset = 1, cExplicit = 4 };

// A side of a cell as its format gives it.
struct TSideFormat {
    bool styled = false;
    qreal width = 0;
    int style = QTextFrameFormat::BorderStyle_None;
    QColor color;
};

// A cell on the grid: where it starts, what it spans, its sides by TEdgeSide.
struct TGridCell {
    QTextTableCell cell;
    int row = 0, column = 0, rows = 1, columns = 1;
    TSideFormat sides[4];
};

// An edge competing for a grid line: its width, the cell and side it is of.
struct TEdge {
    qreal width = 0;
    int cell = -1;
    int side = cNoSide;
    int kind = cAbsent;
};

// Which of two competing edges is drawn: the wider, then the better set,
// then a bottom edge over a top one and a right edge over a left one.
bool below(const TEdge &a, const TEdge &b) {
    if (a.width != b.width)
        return a.width < b.width;
    if (a.kind != b.kind)
        return a.kind < b.kind;
    if (a.side == cTop && b.side == cBottom)
        return true;
    if (a.side == cBottom && b.side == cTop)
        return false;
    return a.side == cLeft && b.side == cRight;
}

TEdge stronger(const TEdge &a, const TEdge &b) {
    return below(a, b) ? b : a;
}

// A table's cells on its grid, and the rules that pick each edge.
class TGrid {
public:
    TGrid(const QTextTable &table, qreal scale);

    bool valid() const { return FValid; }
    const std::vector<TGridCell> &cells() const { return FCells; }
    TEdge line(int cell, int side) const;
    std::vector<TDrawnEdge> drawnEdges(int cell) const;

private:
    int neighbour(int cell, int side) const;
    TEdge own(int cell, int side) const;
    void meet(int cell, int side, const TEdge &edge, bool continues, TEdge &rival,
              TEdge *across) const;
    qreal endShift(int cell, const TEdge &edge, int across, bool continues) const;
    bool sameLine(int a, int b, int side) const;
    qreal device(qreal width) const { return width * FScale; }

    int FRows = 0, FColumns = 0;
    qreal FScale = 1;
    bool FValid = true;
    std::vector<TGridCell> FCells;
    std::vector<int> FAt; // row * columns + column -> index in FCells
};

// Reads a side; false when Qt would draw it in a way the engine does not.
bool readSide(const QTextTableCellFormat &format, const TCellSide &names, TSideFormat &side) {
    side.styled = format.hasProperty(names.style);
    if (!side.styled)
        return true;
    side.style = format.intProperty(names.style);
    side.width = format.hasProperty(names.width) ? format.property(names.width).toDouble() : 3;
    const QBrush brush = format.brushProperty(names.brush);
    side.color = brush.style() == Qt::NoBrush ? QColor(Qt::black) : brush.color();
    return side.width >= 0 && (brush.style() == Qt::NoBrush || brush.style() == Qt::SolidPattern) &&
           (side.style == QTextFrameFormat::BorderStyle_None ||
            side.style == QTextFrameFormat::BorderStyle_Solid);
}

TGrid::TGrid(const QTextTable &table, qreal scale)
    : FRows(table.rows())
    , FColumns(table.columns())
    , FScale(scale)
    , FAt(std::size_t(FRows) * std::size_t(FColumns), -1) {
    for (int row = 0; row < FRows; ++row)
        for (int column = 0; column < FColumns; ++column) {
            const std::size_t at = std::size_t(row * FColumns + column);
            const QTextTableCell cell = table.cellAt(row, column);
            if (row > 0 && FAt[at - std::size_t(FColumns)] >= 0 &&
                FCells[std::size_t(FAt[at - std::size_t(FColumns)])].cell == cell) {
                FAt[at] = FAt[at - std::size_t(FColumns)];
                TGridCell &above = FCells[std::size_t(FAt[at])];
                above.rows = std::max(above.rows, row - above.row + 1);
            } else if (column > 0 && FCells[std::size_t(FAt[at - 1])].cell == cell) {
                FAt[at] = FAt[at - 1];
                TGridCell &left = FCells[std::size_t(FAt[at])];
                left.columns = std::max(left.columns, column - left.column + 1);
            } else {
                FAt[at] = int(FCells.size());
                TGridCell placed{cell, row, column, 1, 1, {}};
                const QTextTableCellFormat format = cell.format().toTableCellFormat();
                for (int side = 0; side < 4; ++side)
                    FValid &= readSide(format, *cCssCellSides[side], placed.sides[side]);
                FCells.push_back(placed);
            }
        }
}

// The cell across the given side of `cell`, as the table has it at the
// cell's first row or column; -1 past the table's edge.
int TGrid::neighbour(int cell, int side) const {
    if (cell < 0)
        return -1;
    const TGridCell &c = FCells[std::size_t(cell)];
    int row = c.row, column = c.column;
    switch (side) {
    case cTop:
        --row;
        break;
    case cBottom:
        row += c.rows;
        break;
    case cLeft:
        --column;
        break;
    default:
        column += c.columns;
        break;
    }
    if (row < 0 || column < 0 || row >= FRows || column >= FColumns)
        return -1;
    return FAt[std::size_t(row * FColumns + column)];
}

TEdge TGrid::own(int cell, int side) const {
    if (cell < 0)
        return {};
    const TSideFormat &format = FCells[std::size_t(cell)].sides[side];
    return format.styled ? TEdge{format.width, cell, side, cExplicit}
                         : TEdge{0, cell, side, cUnset};
}

// The edge drawn on the line of the cell's side: its own, its neighbour's
// facing one, or, when the neighbour is offset along the line, that of the
// cell beside the neighbour facing back.
TEdge TGrid::line(int cell, int side) const {
    const int across = neighbour(cell, side);
    TEdge edge = stronger(own(cell, side), own(across, opposite(side)));
    if (across >= 0) {
        const TGridCell &c = FCells[std::size_t(cell)];
        const TGridCell &n = FCells[std::size_t(across)];
        if (vertical(side) ? c.row != n.row : c.column != n.column)
            edge = stronger(edge, own(neighbour(across, opposite(side)), side));
    }
    return edge;
}

// Whether the same sides of the two cells lie on one grid line.
bool TGrid::sameLine(int a, int b, int side) const {
    const TGridCell &x = FCells[std::size_t(a)];
    const TGridCell &y = FCells[std::size_t(b)];
    switch (side) {
    case cTop:
        return x.row == y.row;
    case cBottom:
        return x.row + x.rows == y.row + y.rows;
    case cLeft:
        return x.column == y.column;
    default:
        return x.column + x.columns == y.column + y.columns;
    }
}

// Weighs the edge on `side` of `cell`, which meets `edge` at one of its
// ends, against the strongest rival so far; `across` keeps the widest of
// the edges crossing that end.
void TGrid::meet(int cell, int side, const TEdge &edge, bool continues, TEdge &rival,
                 TEdge *across) const {
    const TEdge other = line(cell, side);
    if (below(edge, other)) {
        rival = other;
    } else if (other.width == edge.width) {
        const bool inLine = edge.side == side || edge.side == opposite(side);
        if ((inLine && continues) || (!vertical(edge.side) && vertical(side)))
            rival = other;
    }
    if (across && other.width > across->width)
        *across = other;
}

// How far (device units) the end of `edge`, drawn for `cell`, moves along
// its line where it meets the edges on side `toward`: back by half the
// widest crossing edge when it wins the corner, else out by as much.
qreal TGrid::endShift(int cell, const TEdge &edge, int toward, bool continues) const {
    TEdge rival, across;
    meet(cell, toward, edge, false, rival, &across);
    if (const int next = neighbour(cell, toward); next >= 0)
        meet(next, edge.side, edge, continues, rival, nullptr);
    if (const int beyond = neighbour(cell, edge.side);
        beyond >= 0 && sameLine(cell, beyond, toward))
        meet(beyond, toward, edge, false, rival, &across);
    const qreal half = device(across.width) / 2.0;
    return below(rival, edge) ? -half : half;
}

std::vector<TDrawnEdge> TGrid::drawnEdges(int cell) const {
    static constexpr int cOrder[] = {cTop, cLeft, cRight, cBottom};
    std::vector<TDrawnEdge> drawn;
    for (int i = 0; i < 4; ++i) {
        const int side = cOrder[i];
        const TEdge edge = line(cell, side);
        if (edge.width == 0)
            continue;
        const TSideFormat &format = FCells[std::size_t(edge.cell)].sides[edge.side];
        if (format.style != QTextFrameFormat::BorderStyle_Solid)
            continue;
        const int from = vertical(side) ? cTop : cLeft;
        const int to = vertical(side) ? cBottom : cRight;
        TDrawnEdge out;
        out.side = i;
        out.start = int(std::floor(endShift(cell, edge, from, false)));
        out.end = int(std::ceil(endShift(cell, edge, to, true)));
        const qreal half = device(edge.width) / 2.0;
        out.out = side == cTop || side == cLeft ? -int(std::ceil(half)) : int(std::floor(half));
        out.width = device(edge.width);
        out.color = format.color;
        drawn.push_back(out);
    }
    return drawn;
}

void collectTables(const QTextFrame *frame, std::vector<QTextTable *> &tables) {
    for (QTextFrame *child : frame->childFrames()) {
        if (auto *table = qobject_cast<QTextTable *>(child))
            tables.push_back(table);
        collectTables(child, tables);
    }
}

// Whether Qt draws all of the table, borders included, on one page, away
// from the page's edges (device units).
bool onOnePage(const QTextDocument &copy, QTextTable &table, qreal reach) {
    const qreal page = copy.pageSize().height();
    if (page <= 0)
        return true;
    const QRectF frame = copy.documentLayout()->frameBoundingRect(&table);
    const qreal top = frame.top() - reach;
    const qreal bottom = frame.bottom() + reach;
    return top >= 0 && std::floor(top / page) == std::floor(bottom / page);
}

// The marker colour of cell `index` (none past 16 bits): transparent, so
// that nothing shows wherever it is not taken for the cell.
constexpr int cMarkerRed = 0xa5;
constexpr std::size_t cMaxMarkers = 0x10000;

QColor markerColor(std::size_t index) {
    return QColor(cMarkerRed, int(index >> 8), int(index & 0xff), 0);
}

// The marker index of a background; -1 for no marker.
long markerOf(const QBrush &brush) {
    const QColor color = brush.color();
    if (brush.style() != Qt::SolidPattern || color.alpha() != 0 || color.red() != cMarkerRed)
        return -1;
    return long(color.green()) << 8 | long(color.blue());
}

// Whether the table's borders and backgrounds are ones the engine draws as Qt would.
bool drawable(const QTextTable &table, const TGrid &grid) {
    const QTextTableFormat format = table.format();
    if (!grid.valid() || !format.borderCollapse() || format.border() != 0 ||
        format.headerRowCount() > 0)
        return false;
    for (const TGridCell &cell : grid.cells()) {
        const QBrush background = cell.cell.format().background();
        if (background.style() != Qt::NoBrush && background.style() != Qt::SolidPattern)
            return false;
    }
    return true;
}

// Hides the cell's solid borders from Qt, which still lays them out (it
// takes a side's width whatever its style), and gives it its marker.
void hideBorders(QTextTableCell cell, std::size_t marker) {
    QTextTableCellFormat format = cell.format().toTableCellFormat();
    int drawn = 0;
    for (int side = 0; side < 4; ++side) {
        const QTextFormat::Property style = cCellSides[side].style;
        if (format.hasProperty(style) &&
            format.intProperty(style) == QTextFrameFormat::BorderStyle_Solid) {
            drawn |= 1 << side;
            format.setProperty(style, QTextFrameFormat::BorderStyle_None);
        }
    }
    if (drawn != 0)
        format.setProperty(DrawnSidesProperty, drawn);
    format.setBackground(markerColor(marker));
    cell.setFormat(format);
}

// Shows the cell's borders to Qt again, with its own background.
void showBorders(QTextTableCell cell, const QBrush &background) {
    QTextTableCellFormat format = cell.format().toTableCellFormat();
    const int drawn = format.intProperty(DrawnSidesProperty);
    for (int side = 0; side < 4; ++side)
        if (drawn & 1 << side)
            format.setProperty(cCellSides[side].style, QTextFrameFormat::BorderStyle_Solid);
    format.clearProperty(DrawnSidesProperty);
    if (background.style() == Qt::NoBrush)
        format.clearProperty(QTextFormat::BackgroundBrush);
    else
        format.setBackground(background);
    cell.setFormat(format);
}

} // namespace

void TCellMarkers::mark(QTextDocument &copy, int dpi) {
    std::vector<QTextTable *> tables;
    collectTables(copy.rootFrame(), tables);
    const qreal scale = 1 * dpi / qreal(96);
    for (QTextTable *table : tables) {
        const TGrid grid(*table, scale);
        if (!drawable(*table, grid) || FCells.size() + grid.cells().size() > cMaxMarkers)
            continue;
        TMarkedTable marked;
        marked.table = table;
        marked.first = FCells.size();
        for (int cell = 0; cell < int(grid.cells().size()); ++cell) {
            TCellPaint paint;
            const QBrush background = grid.cells()[std::size_t(cell)].cell.format().background();
            if (background.style() == Qt::SolidPattern)
                paint.background = background.color();
            paint.edges = grid.drawnEdges(cell);
            for (const TDrawnEdge &edge : paint.edges)
                marked.reach = std::max(marked.reach, edge.width);
            marked.backgrounds.push_back(background);
            FCells.push_back(std::move(paint));
        }
        // Each cell's edges are resolved before any cell's borders are hidden.
        for (std::size_t cell = 0; cell < grid.cells().size(); ++cell)
            hideBorders(grid.cells()[cell].cell, marked.first + cell);
        FTables.push_back(std::move(marked));
    }
}

void TCellMarkers::unmarkSplitTables(QTextDocument &copy) {
    for (TMarkedTable &marked : FTables) {
        if (!marked.table || marked.table->document() != &copy ||
            onOnePage(copy, *marked.table, marked.reach + 8))
            continue;
        // Qt draws a table split over pages in parts the engine does not:
        // it lays the table out again, as it was.
        QTextCursor edit(&copy);
        edit.beginEditBlock();
        for (int row = 0; row < marked.table->rows(); ++row)
            for (int column = 0; column < marked.table->columns(); ++column) {
                const QTextTableCell cell = marked.table->cellAt(row, column);
                const long marker = markerOf(cell.format().background());
                if (marker >= long(marked.first) &&
                    std::size_t(marker) - marked.first < marked.backgrounds.size())
                    showBorders(cell, marked.backgrounds[std::size_t(marker) - marked.first]);
            }
        edit.endEditBlock();
        for (std::size_t i = 0; i < marked.backgrounds.size(); ++i)
            FCells[marked.first + i] = {};
        marked.table = nullptr;
    }
}

bool TCellMarkers::paint(const QBrush &brush, const QRectF &rect, TPdfEngine &engine) const {
    const long marker = markerOf(brush);
    if (marker < 0 || std::size_t(marker) >= FCells.size())
        return false;
    const TCellPaint &cell = FCells[std::size_t(marker)];
    if (cell.background.isValid())
        engine.fillRect(rect, cell.background);
    const QRectF box(rect.toRect());
    for (const TDrawnEdge &edge : cell.edges) {
        QPointF from, to;
        qreal wide = 0, high = 0;
        switch (edge.side) {
        case 0:
            high = edge.width;
            from = box.topLeft() + QPointF(edge.start, 0);
            to = box.topRight() + QPointF(-edge.end, 0);
            break;
        case 3:
            high = edge.width;
            from = box.bottomLeft() + QPointF(edge.start, -high);
            to = box.bottomRight() + QPointF(-edge.end, -high);
            break;
        case 1:
            wide = edge.width;
            from = box.topLeft() + QPointF(0, edge.start);
            to = box.bottomLeft() + QPointF(0, -edge.end);
            break;
        default:
            wide = edge.width;
            from = box.topRight() + QPointF(-wide, edge.start);
            to = box.bottomRight() + QPointF(-wide, -edge.end);
            break;
        }
        const QPointF out =
            edge.side == 1 || edge.side == 2 ? QPointF(edge.out, 0) : QPointF(0, edge.out);
        from += out;
        to += out;
        const qreal x2 = to.x() + wide, y2 = to.y() + high;
        engine.fillRect(QRectF(from.x(), from.y(), x2 - from.x(), y2 - from.y()), edge.color);
    }
    return true;
}

} // namespace qv::zirur::pdf
