// Tables on the print copy as Word spaces them, on top of Qt's layout. Qt
// spaces paragraphs only between two of them in one flow, so it drops the
// space before a cell's first paragraph and after its last, the space after
// the paragraph before a table and before the one after it; it starts each
// cell's text under half of that cell's own top border, so the cells of a
// row that differ in borders do not share a baseline; and its rows have no
// height of their own (RowHeightProperty). It also hides an empty
// paragraph right before or after a table, which Word shows.
#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <vector>

class QRectF;
class QTextBlock;
class QTextDocument;

namespace qv::zirur::pdf {

class TCellMarkers;

// What each row of the copy's tables is grown by before its layout.
struct TPresetRows {
    struct TTable {
        QByteArray key;                // the table's shape, as the growth memory knows it
        std::vector<qreal> setHeights; // per row (RowHeightProperty); 0: none
        std::vector<qreal> growths;    // per row, in the document's unit
    };
    std::vector<TTable> tables;
};

// Whether the print copy shows no line for the block: an empty paragraph
// right before or after a table that Qt hides and applyWordTableSpacing
// leaves hidden, as it is not the author's but the one a table starting or
// ending a document or cell comes with. The HTML leaves it out too.
bool hiddenBesideTable(const QTextBlock &block);

// Before layout: a table nested in a cell keeps its own column widths and
// reaches past the cell's edge when they do not fit, as in Word, whose
// columns from \cellx do not grow with their content (without \trautofit);
// Qt would widen the outer column and move every column after it.
void letNestedTablesOverflow(QTextDocument &document);

// Reads each row's set height and what the same table (same place, shape and
// set heights) needed in the document written before: a mail merge fills
// one template again and again, so with its rows grown by that, the copy is
// laid out once when the content is as high as last time.
TPresetRows presetRowHeights(const QTextDocument &document);

// Before layout: moves the spacing Qt drops into cell paddings and table
// margins, starts the text of each row's cells at one height, shows the
// empty paragraphs written right before and after a table, and grows each
// row by its preset growth. It also trims the cells' formats to what Qt
// needs (the set row height goes; side paddings equal to the table's go):
// Qt copies a cell's whole format each time it asks for it, dozens of times
// per cell. With `markers`, the engine takes over the borders of the
// tables it can draw (TCellMarkers::markTable; `dpi`: the layout
// device's) in the same change of each cell's format.
void applyWordTableSpacing(QTextDocument &document, const TPresetRows &preset,
                           TCellMarkers *markers = nullptr, int dpi = 96);

// After the layout: grows each row lower than its set height to that height
// (or takes back what the preset gave too much), keeping each cell's
// vertical alignment, and remembers the growth for the next document. A row
// taller than an exact height stays as tall as its content here (see
// clipExactRows).
void applyRowHeights(QTextDocument &document, const TPresetRows &preset);

// Forgets the remembered growths (tests and benchmarks).
void clearRowHeightMemory();

// After applyRowHeights, with the same preset (the copy's cells no longer
// hold their set heights): a row of exact height whose content is taller is
// that high, as in Word. The lines of its cells that end below it are cut
// from the copy, so they are neither drawn nor in the PDF's text, and the
// row grows to its height again. Word also shows the top of a line the
// row's edge cuts; here that line goes whole.
void clipExactRows(QTextDocument &document, const TPresetRows &preset);

// After layout: whether each table cell's rectangle overlaps `clip` (device
// units, as the layout places things; `slack` left for Qt's rounding), told
// from its table's frame and a least size of the cell (false when a negative
// padding, border, indent or a fixed line height leaves that unknown).
// Given a clip, Qt's drawing leaves out a cell outside it, and an empty one
// (no width or height) wherever it is.
bool cellsMeetClip(const QTextDocument &document, const QRectF &clip, qreal slack);

} // namespace qv::zirur::pdf
