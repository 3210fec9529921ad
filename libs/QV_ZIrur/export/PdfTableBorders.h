// The collapsed borders of the print copy's tables, drawn by the writer
// instead of Qt. Qt resolves each shared edge of a table with collapsed
// borders anew for every query, looking up neighbouring cells (a search per
// row or column asked for) and copying their formats, dozens of times per
// cell while drawing: most of the time a letter with a table takes to draw.
// Here each table's edges are resolved once, by the same rules, before the
// copy is laid out; Qt gets the borders with style none, which it lays out
// as before (it takes a side's width whatever its style) but does not draw,
// and each cell carries a marker background the paint engine recognises:
// where Qt fills the marker, the engine fills the cell's own background and
// its borders, at the place and in the order Qt would have drawn them.
#pragma once

#include <QBrush>
#include <QColor>
#include <QPointer>
#include <QTextFormat>
#include <QtGlobal>

#include <vector>

class QRectF;
class QTextDocument;
class QTextTable;

namespace qv::zirur::pdf {

class TPdfEngine;

// One border of a cell as drawn: an edge of the cell's rectangle (rounded to
// whole device units), its ends moved by the edges it meets, moved out by
// half its width so that it straddles the grid line.
struct TDrawnEdge {
    int side = 0;           // 0 top, 1 left, 2 right, 3 bottom: Qt's drawing order
    int start = 0, end = 0; // device units the ends move in (start) and back (end)
    int out = 0;            // device units the edge moves across its line
    qreal width = 0;        // device units
    QColor color;
};

// What the engine draws for one cell's marker.
struct TCellPaint {
    QColor background; // invalid: none
    std::vector<TDrawnEdge> edges;
};

// On a cell whose borders the engine draws: the sides (a bit per index in
// cCellSides) whose border is solid though Qt is told none.
inline constexpr int DrawnSidesProperty = QTextFormat::UserProperty + 0x5401;

// The cells whose markers stand for their backgrounds and borders, by marker.
class TCellMarkers {
public:
    // Takes over the borders of the tables in `copy`, before it is laid
    // out: those with solid borders and plain backgrounds. `dpi`: the
    // layout device's.
    void mark(QTextDocument &copy, int dpi);

    // Gives the tables of the laid-out `copy` that do not lie on one page
    // their borders back (Qt lays them out again).
    void unmarkSplitTables(QTextDocument &copy);

    // Draws the cell whose marker `brush` is, filled over `rect` (logical
    // units); false when the brush is no marker of these cells.
    bool paint(const QBrush &brush, const QRectF &rect, TPdfEngine &engine) const;

private:
    struct TMarkedTable {
        QPointer<QTextTable> table;
        std::size_t first = 0;           // its first cell's marker
        qreal reach = 0;                 // its widest border (device units)
        std::vector<QBrush> backgrounds; // by marker from `first`
    };
    std::vector<TCellPaint> FCells;
    std::vector<TMarkedTable> FTables;
};

} // namespace qv::zirur::pdf
