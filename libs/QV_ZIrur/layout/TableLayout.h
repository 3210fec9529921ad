// A table's rows laid out at their column grid, each row by itself, so that
// pagination can place them one by one, start a page before any of them and
// repeat the header rows there.
//
// The grid comes from the columns' widths (the file's \cellx as fixed
// widths, else shares of the area); a cell's paragraphs are stacked within
// its padding (the table's cell padding where the cell has none); a row is
// as high as its tallest cell, at least its set height, or exactly its set
// height (exact rows are clipped when painted). The cells' borders are drawn
// on the grid's lines, collapsed: each edge once, centred on the line.
#pragma once

#include "layout/LayoutBoxes.h"
#include "layout/ParagraphLayout.h"

#include <QStringList>

class QTextTable;

namespace qv::zirur::layout {

struct TTableRows {
    std::vector<TRowBox> rows; // each with its top at 0, the table at the area's left
    int headerRows = 0;
    std::vector<bool> keepWithNext; // per row
    // Per row: it may be split between lines (not kept whole, not of exact
    // height, no cell spanning rows).
    std::vector<bool> splittable;
    QStringList unhandled; // nested tables, named by position
};

TTableRows layoutTableRows(const QTextTable &table, const QRectF &area, TParagraphCache &cache);

// A copy of a row with its top at `y`.
TRowBox rowAt(const TRowBox &row, TTwips y);

// Splits a row between lines where `room` below its top ends: `part` keeps
// each cell's lines that end within it, `rest` (its top at 0) the others,
// each cell's text again below its top padding. False when no cell has a
// line that fits: then the row moves whole.
bool splitRow(const TRowBox &row, TTwips room, TRowBox &part, TRowBox &rest);

} // namespace qv::zirur::layout
