// Paragraphs stacked in an area (a page's body, a header, a table cell):
// a paragraph's lines made into a fragment at its place, the spacing Word
// puts between paragraphs, and boxes moved down once their place is known.
#pragma once

#include "layout/LayoutBoxes.h"
#include "layout/ParagraphLayout.h"

#include <utility>

namespace qv::zirur::layout {

// What stands above the next paragraph of an area: where the last one
// ended, its space after and the style its contextual spacing names.
struct TFlow {
    TTwips y = 0, after = 0;
    int style = -1;
    bool empty = true;
    // The paragraph that ended last in this area, and the room its bottom
    // border took: one with the same borders joins its box.
    const TParagraphLines *last = nullptr;
    TTwips roomBottom = 0;
};

// Where a paragraph's part goes below what the flow holds: the top of its
// box and of its first line, and whether it joins the box of the paragraph
// before (same borders and indents: Word draws one box around both, its
// spacing inside). `naturalTop`: the area is a page the page before filled.
struct TPlace {
    TTwips top = 0, textTop = 0;
    bool joined = false;
};
TPlace placeBelow(const TFlow &flow, const TParagraphLines &p, bool firstPart, bool naturalTop);
// The flow below a paragraph whose last line placed ends at `textBottom`.
void endParagraph(TFlow &flow, const TParagraphLines &p, TTwips textBottom);

// The lines [from, from + count) of a paragraph as a fragment of an area
// whose text spans `area` horizontally: its box from `top`, its first line
// at `textTop`.
TParagraphFragment makeFragment(const QTextBlock &block,
                                const std::shared_ptr<const TParagraphLines> &p, int from,
                                int count, const QRectF &area, TTwips top, TTwips textTop);

// A whole paragraph below the flow (in a header, a footer, a cell), the
// flow moved below it.
void stackParagraph(std::vector<TBlockBox> &blocks, TFlow &flow, const QTextBlock &block,
                    const std::shared_ptr<const TParagraphLines> &p, const QRectF &area);

// The last two blocks, paragraphs placed with TPlace::joined, as one box:
// the line between them goes, the sides and the shading run through.
void joinWithPrevious(std::vector<TBlockBox> &blocks);

void moveDown(TParagraphFragment &f, TTwips dy);
void moveDown(TRowBox &row, TTwips dy);
void moveDown(TBlockBox &box, TTwips dy);

} // namespace qv::zirur::layout
