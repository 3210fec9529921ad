// Table rows kept whole on a page (RTF \trkeep) and kept on the page of the
// next row (\trkeepfollow), on the print copy. Qt breaks a row between any
// two lines of its cells, and takes a row whole to the next page only when
// the first line of every cell lies past the page's bottom, stretching the
// row above to that bottom; growing the row above to get there moves its own
// lines too, as Qt keeps a cell's bottom padding free at each page's end. So
// the copy's table is parted before a kept row that a page break would
// split, and the rows from there on start the next page as a table of their
// own, as Word and LibreOffice show them; a table whose first row is kept
// starts the next page. A row taller than a page is split as Qt splits it.
// Also here, as it decides where rows break: the room Qt keeps free at the
// end of each page a table runs over.
#pragma once

#include <QtGlobal>

class QTextBlock;
class QTextTable;

namespace qv::zirur::pdf {

class TKeptRows {
public:
    // The table directly in the root frame whose first cell `block` starts,
    // or null.
    static QTextTable *tableStartingAt(const QTextBlock &block);

    // Moves to the next page the first row of `table` that is kept and that
    // a page break splits (or, kept with the next, parts from it), and
    // returns whether it moved one. The table's first row moves the table;
    // a later row parts the table there, copying the cells from there on
    // and laying them out again, which `cellsToCopy` bounds for the whole
    // document: a long table of kept rows would otherwise cost the square of
    // its length. Past it, rows split as Qt splits them. Qt lays the copy
    // out again on the next question.
    static bool moveSplitRow(QTextTable &table, qreal pageHeight, qint64 &cellsToCopy);

    // Qt keeps a table's top margin free at the bottom of each page the
    // table runs over (its cells' lines end that much higher); Word and
    // LibreOffice fill the page. A table over more than one page whose first
    // row shows nothing above its text (no top border, no background) gets
    // that space as its first row's top padding instead; returns whether it
    // changed.
    static bool freePageBottoms(QTextTable &table, qreal pageHeight);
};

} // namespace qv::zirur::pdf
