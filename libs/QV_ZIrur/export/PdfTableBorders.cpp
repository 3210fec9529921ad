// Collapsed table borders resolved once and drawn by the engine: see PdfTableBorders.h.
#include "export/PdfTableBorders.h"

#include "export/PdfPaintEngine.h"
#include "model/CellFormat.h"
#include "model/CellSides.h"

#include <QAbstractTextDocumentLayout>
#include <QBrush>
#include <QPaintDevice>
#include <QRectF>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>
#include <QVariant>

#include <array>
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
    QTextTableCellFormat format;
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
    // `formats`: the cells' formats, each cell once, row by row (none: the
    // table's own).
    TGrid(const QTextTable &table, int dpi, const std::vector<QTextTableCellFormat> *formats);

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
    qreal device(qreal width) const { return width * FDpi / qreal(96); } // as Qt scales

    int FRows = 0, FColumns = 0;
    int FDpi = 96;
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

TGrid::TGrid(const QTextTable &table, int dpi, const std::vector<QTextTableCellFormat> *formats)
    : FRows(table.rows())
    , FColumns(table.columns())
    , FDpi(dpi)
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
                if (formats && FCells.size() >= formats->size()) {
                    FValid = false;
                    return;
                }
                FAt[at] = int(FCells.size());
                TGridCell placed{
                    cell, formats ? (*formats)[FCells.size()] : cellFormat(table, cell),
                    row,  column,
                    1,    1,
                    {}};
                for (int side = 0; side < 4; ++side)
                    FValid &= readSide(placed.format, *cCssCellSides[side], placed.sides[side]);
                FCells.push_back(placed);
            }
        }
    FValid &= !formats || FCells.size() == formats->size();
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

// On a cell or table of the copy whose borders the engine draws: the
// format the document gives it.
constexpr int cGivenFormatProperty = QTextFormat::UserProperty + 0x5401;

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

// Qt's lengths in 1/64 device units, which it truncates to. A padding of a
// cell's side is the format's, or the table's (scaled another way).
int fixedUnits(qreal deviceUnits) {
    return int(deviceUnits * 64);
}

int paddingUnits(const QTextTableCellFormat &format, const QTextTableFormat &table,
                 QTextFormat::Property side, qreal scale, int dpi) {
    if (!format.hasProperty(side))
        return fixedUnits(table.cellPadding() * dpi / qreal(96));
    return fixedUnits(format.property(side).toReal() * scale);
}

// A frame margin in 1/64 device units, rounded to a whole unit as Qt does.
int marginUnits(qreal margin, int dpi) {
    return (fixedUnits(margin * dpi / qreal(96)) + 32) & -64;
}

// A length whose device units Qt turns into exactly `units` (by `round`,
// whole units, or else truncated); NaN when there is none.
qreal lengthFor(int units, qreal scale, bool round) {
    const qreal value = (units + 0.25) / 64 / scale;
    const int back = fixedUnits(value * scale);
    return (round ? (back + 32) & -64 : back) == units ? value : std::nan("");
}

// Whether the copy's `table` is one whose borders the engine can draw as
// Qt would: a top-level table with solid borders and plain backgrounds, of
// the page's width, that Qt lays out alike without collapsed borders.
bool drawable(const QTextTable &table, const TGrid &grid) {
    const QTextTableFormat format = table.format();
    if (!grid.valid() || table.parentFrame() != table.document()->rootFrame() ||
        !table.childFrames().isEmpty() || !format.borderCollapse() || format.border() != 0 ||
        format.cellSpacing() != 0 || format.headerRowCount() > 0 ||
        format.background().style() != Qt::NoBrush ||
        format.width().type() != QTextLength::VariableLength)
        return false;
    for (const TGridCell &cell : grid.cells()) {
        const QBrush background = cell.format.background();
        if (background.style() != Qt::NoBrush && background.style() != Qt::SolidPattern)
            return false;
    }
    return true;
}

// The widest own border of the table's outermost cells on each side (Qt's
// edge numbering), in 1/64 device units rounded to whole ones: how far
// Qt's collapsed borders move the table's cells in from its margins.
std::array<int, 4> outerBorders(const TGrid &grid, int rows, int columns, int dpi) {
    std::array<qreal, 4> widest{};
    for (std::size_t i = 0; i < grid.cells().size(); ++i) {
        const TGridCell &cell = grid.cells()[i];
        for (int side = 0; side < 4; ++side) {
            const bool outer = side == cTop      ? cell.row == 0
                               : side == cBottom ? cell.row + cell.rows >= rows
                               : side == cLeft   ? cell.column == 0
                                                 : cell.column + cell.columns >= columns;
            if (outer && cell.sides[side].styled)
                widest[std::size_t(side)] =
                    std::max(widest[std::size_t(side)], cell.sides[side].width);
        }
    }
    std::array<int, 4> units{};
    for (std::size_t side = 0; side < 4; ++side)
        units[side] = marginUnits(widest[side] / 2, dpi);
    return units;
}

// The table's format as Qt lays it out without collapsed borders: the
// room the outermost borders took, added to its margins.
bool separateTableFormat(QTextTableFormat &format, const std::array<int, 4> &borders, int dpi) {
    const QTextFormat given = format;
    const qreal scale = dpi / qreal(96);
    const auto widen = [&](qreal margin, int side) {
        return lengthFor(marginUnits(margin, dpi) + borders[std::size_t(side)], scale, true);
    };
    const qreal top = widen(format.topMargin(), cTop);
    const qreal bottom = widen(format.bottomMargin(), cBottom);
    const qreal left = widen(format.leftMargin(), cLeft);
    const qreal right = widen(format.rightMargin(), cRight);
    if (std::isnan(top) || std::isnan(bottom) || std::isnan(left) || std::isnan(right))
        return false;
    format.setTopMargin(top);
    format.setBottomMargin(bottom);
    format.setLeftMargin(left);
    format.setRightMargin(right);
    format.setBorderCollapse(false);
    format.setProperty(cGivenFormatProperty, given);
    return true;
}

// The cell's format as Qt draws it: without borders, its paddings widened
// by the halves of the borders Qt would have resolved on its sides, and
// with its marker. False when a padding cannot be kept exactly.
bool separateCellFormat(QTextTableCellFormat &format, const TGrid &grid, int cell,
                        const QTextTableFormat &table, int dpi, std::size_t marker) {
    const QTextFormat given = format;
    const qreal scale = 1 * dpi / qreal(96);
    for (int side = 0; side < 4; ++side) {
        const qreal border = grid.line(cell, side).width;
        if (border == 0)
            continue;
        const QTextFormat::Property property = cCssCellSides[side]->padding;
        const int units =
            paddingUnits(format, table, property, scale, dpi) + fixedUnits(border / 2 * scale);
        const qreal padding = lengthFor(units, scale, false);
        if (units < 0 || std::isnan(padding))
            return false;
        format.setProperty(property, padding);
    }
    for (const TCellSide &side : cCellSides) {
        format.clearProperty(side.width);
        format.clearProperty(side.style);
        format.clearProperty(side.brush);
    }
    format.setBackground(markerColor(marker));
    format.setProperty(cGivenFormatProperty, given);
    return true;
}

// The width Qt gives the copy's top-level frames (device units): the
// page's, as Qt keeps it; none (0) when the root frame has margins or a
// border, which the engine's form of a table is not made for.
qreal frameWidth(const QTextDocument &copy) {
    const QTextFrameFormat root = copy.rootFrame()->frameFormat();
    if (root.border() != 0 || root.padding() != 0 || root.leftMargin() != 0 ||
        root.rightMargin() != 0)
        return 0;
    return fixedUnits(copy.pageSize().width()) / 64.0;
}

// Whether Qt lays the table out the same without collapsed borders and
// draws all of it on one page: no wider than the page (else Qt lays it out
// again, wrapping anywhere, at a width that differs between the two forms)
// and away from the page's edges by more than its margins and its widest
// border (device units).
bool laidOutAlike(const QTextDocument &copy, QTextTable &table, qreal reach) {
    const QTextTableFormat format = table.format();
    const QRectF frame = copy.documentLayout()->frameBoundingRect(&table);
    const qreal page = copy.pageSize().height();
    const qreal scale = copy.documentLayout()->paintDevice()
                            ? copy.documentLayout()->paintDevice()->logicalDpiY() / qreal(96)
                            : 1;
    const qreal margins = (std::abs(format.topMargin()) + std::abs(format.bottomMargin())) * scale;
    if (frame.width() > frameWidth(copy))
        return false;
    if (page <= 0)
        return true;
    const qreal top = frame.top() - reach - margins;
    const qreal bottom = frame.bottom() + reach + margins;
    return top >= 0 && std::floor(top / page) == std::floor(bottom / page);
}

} // namespace

QTextTableCellFormat givenFormat(const QTextTable &table, const QTextTableCell &cell) {
    const QTextTableCellFormat format = cellFormat(table, cell);
    const QVariant given = format.property(cGivenFormatProperty);
    return given.isValid() ? given.value<QTextFormat>().toTableCellFormat() : format;
}

QTextTableFormat givenFormat(const QTextTable &table) {
    const QTextTableFormat format = table.format();
    const QVariant given = format.property(cGivenFormatProperty);
    return given.isValid() ? given.value<QTextFormat>().toTableFormat() : format;
}

void giveBordersBack(QTextTable &table) {
    const QVariant given = table.format().property(cGivenFormatProperty);
    if (!given.isValid())
        return;
    QTextCursor edit(table.document());
    edit.beginEditBlock();
    table.setFormat(given.value<QTextFormat>().toTableFormat());
    for (int row = 0; row < table.rows(); ++row)
        for (int column = 0; column < table.columns(); ++column) {
            QTextTableCell cell = table.cellAt(row, column);
            const QVariant cellGiven = cellFormat(table, cell).property(cGivenFormatProperty);
            if (cellGiven.isValid())
                cell.setFormat(cellGiven.value<QTextFormat>().toCharFormat());
        }
    edit.endEditBlock();
}

void TCellMarkers::mark(QTextDocument &copy, int dpi) {
    if (!canMark(copy))
        return;
    std::vector<QTextTable *> tables;
    collectTables(copy.rootFrame(), tables);
    for (QTextTable *table : tables) {
        std::vector<QTextTableCell> cells;
        std::vector<QTextTableCellFormat> formats;
        const TGrid grid(*table, dpi, nullptr);
        for (const TGridCell &cell : grid.cells()) {
            cells.push_back(cell.cell);
            formats.push_back(cell.format);
        }
        if (markTable(*table, formats, dpi))
            for (std::size_t cell = 0; cell < cells.size(); ++cell)
                cells[cell].setFormat(formats[cell]);
    }
}

bool TCellMarkers::canMark(const QTextDocument &copy) {
    return frameWidth(copy) > 0;
}

bool TCellMarkers::markTable(QTextTable &table, std::vector<QTextTableCellFormat> &formats,
                             int dpi) {
    const TGrid grid(table, dpi, &formats);
    if (!drawable(table, grid) || FCells.size() + grid.cells().size() > cMaxMarkers)
        return false;
    // Every format is worked out before any changes: a cell's paddings
    // come from its neighbours' borders.
    const QTextTableFormat given = table.format();
    QTextTableFormat tableFormat = given;
    if (!separateTableFormat(tableFormat, outerBorders(grid, table.rows(), table.columns(), dpi),
                             dpi))
        return false;
    std::vector<QTextTableCellFormat> separated;
    for (std::size_t cell = 0; cell < grid.cells().size(); ++cell) {
        separated.push_back(grid.cells()[cell].format);
        if (!separateCellFormat(separated.back(), grid, int(cell), given, dpi,
                                FCells.size() + cell))
            return false;
    }
    TMarkedTable marked{&table, 0};
    for (std::size_t cell = 0; cell < grid.cells().size(); ++cell) {
        TCellPaint paint;
        const QBrush background = grid.cells()[cell].format.background();
        if (background.style() == Qt::SolidPattern)
            paint.background = background.color();
        paint.edges = grid.drawnEdges(int(cell));
        for (const TDrawnEdge &edge : paint.edges)
            marked.reach = std::max(marked.reach, edge.width);
        FCells.push_back(std::move(paint));
    }
    formats = std::move(separated);
    table.setFormat(tableFormat);
    FTables.push_back(std::move(marked));
    return true;
}

void TCellMarkers::unmarkSplitTables(QTextDocument &copy) {
    for (TMarkedTable &marked : FTables)
        if (marked.table && marked.table->document() == &copy &&
            marked.table->format().hasProperty(cGivenFormatProperty) &&
            !laidOutAlike(copy, *marked.table, marked.reach + 16)) {
            // Qt draws a table split over pages in parts the engine does
            // not: it lays the table out again, as it was.
            giveBordersBack(*marked.table);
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
