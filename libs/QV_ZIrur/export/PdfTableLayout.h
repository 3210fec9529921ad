// Tables on the print copy as Word spaces them, on top of Qt's layout. Qt
// spaces paragraphs only between two of them in one flow, so it drops the
// space before a cell's first paragraph and after its last, the space after
// the paragraph before a table and before the one after it; it starts each
// cell's text under half of that cell's own top border, so the cells of a
// row that differ in borders do not share a baseline; and its rows have no
// height of their own (RowHeightProperty). It also hides an empty
// paragraph right before or after a table, which Word shows.
#pragma once

class QTextDocument;

namespace qv::zirur::pdf {

// Before layout: moves the spacing Qt drops into cell paddings and table
// margins, starts the text of each row's cells at one height, and shows the
// empty paragraphs written right before and after a table.
void applyWordTableSpacing(QTextDocument &document);

// Before layout: a table nested in a cell keeps its own column widths and
// reaches past the cell's edge when they do not fit, as in Word, whose
// columns from \cellx do not grow with their content (without \trautofit);
// Qt would widen the outer column and move every column after it.
void letNestedTablesOverflow(QTextDocument &document);

// After every other format change (it lays the document out to measure):
// grows each row lower than its set height to that height, keeping each
// cell's vertical alignment. A row taller than an exact height stays as tall
// as its content here (see clipExactRows).
void applyRowHeights(QTextDocument &document);

// After applyRowHeights: a row of exact height (negative RowHeightProperty)
// whose content is taller is that high, as in Word: the lines of its cells
// that end below it are hidden (split off into hidden blocks), so they are
// neither drawn nor in the PDF's text, and the row grows to its height
// again. Word also shows the top of a line the row's edge cuts; here that
// line goes whole. A table nested in such a cell keeps its height.
void clipExactRows(QTextDocument &document);

} // namespace qv::zirur::pdf
