// The collapsed borders of the print copy's tables, drawn by the writer
// instead of Qt. Qt resolves each shared edge of a table with collapsed
// borders anew for every query, looking up neighbouring cells (a search per
// row or column asked for) and copying their formats, dozens of times per
// cell while drawing: most of the time a letter with a table takes to draw.
// Here each table's edges are resolved once, by the same rules, before the
// copy is laid out, and Qt gets the table without collapsed borders, in a
// form it lays out to the same places: no cell borders, the paddings
// widened by the halves of the borders on each side, the margins by the
// outermost borders. Each cell carries a marker background the paint
// engine recognises: where Qt fills the marker, the engine fills the cell's
// own background and its borders, where and in the order Qt would have
// drawn them. The formats the document gives stay on the copy's tables and
// cells, for the writer's own measuring (givenFormat).
#pragma once

#include <QColor>
#include <QPointer>
#include <QTextFormat>
#include <QtGlobal>

#include <vector>

class QBrush;
class QRectF;
class QTextDocument;
class QTextTable;
class QTextTableCell;
class QTextTableFormat;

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

// The format the document gives a cell or table of the print copy (which
// Qt may get in another form).
QTextTableCellFormat givenFormat(const QTextTable &table, const QTextTableCell &cell);
QTextTableFormat givenFormat(const QTextTable &table);

// Gives a table whose borders the engine would draw the formats the
// document gives it back; Qt lays it out again as it was.
void giveBordersBack(QTextTable &table);

// The cells whose markers stand for their backgrounds and borders, by marker.
class TCellMarkers {
public:
    // Takes over the borders of the tables in `copy`, before it is laid
    // out: those Qt lays out alike either way. `dpi`: the layout device's.
    void mark(QTextDocument &copy, int dpi);

    // Whether any table of `copy` may be taken over (its frames are as wide
    // as the form the engine draws is made for).
    static bool canMark(const QTextDocument &copy);

    // Takes over the borders of one table of such a copy, whose cells are
    // to get `formats` (each cell once, where it starts, row by row): the
    // table gets its new format, `formats` turn into those its cells are to
    // get, which the caller sets. False when the table is left as it is.
    bool markTable(QTextTable &table, std::vector<QTextTableCellFormat> &formats, int dpi);

    // Gives the tables of the laid-out `copy` that lie on more than one
    // page, or might be laid out otherwise, their borders back.
    void unmarkSplitTables(QTextDocument &copy);

    // Draws the cell whose marker `brush` is, filled over `rect` (logical
    // units); false when the brush is no marker of these cells.
    bool paint(const QBrush &brush, const QRectF &rect, TPdfEngine &engine) const;

private:
    struct TMarkedTable {
        QPointer<QTextTable> table;
        qreal reach = 0; // its widest border (device units)
    };
    std::vector<TCellPaint> FCells;
    std::vector<TMarkedTable> FTables;
};

} // namespace qv::zirur::pdf
