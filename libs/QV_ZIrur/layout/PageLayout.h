// The document's body laid out into pages in one pass, and what the editor
// asks of a layout: the point's position, a position's rectangle, the
// document's size, and laying out again after a change.
//
// A paragraph that does not fit is split between its lines then and there;
// widow and orphan control, keep-with-next and page break before are kept by
// backing up to the page's last kept break point, never further than the
// page being filled, so the cost grows with the document's size.
//
// Pages are stacked in one vertical space for the editor (each page's top
// is the sum of the heights before it); boxes stay in their page's twips.
#pragma once

#include "layout/LayoutBoxes.h"
#include "layout/PageProvider.h"
#include "layout/ParagraphLayout.h"

#include <QStringList>

#include <memory>

class QTextDocument;
class QTextTable;

namespace qv::zirur::layout {

class TPageLayout {
public:
    // Lays out nothing yet; the document and pages must outlive the layout.
    TPageLayout(const QTextDocument &text, const IPageProvider &pages);

    // What computed fields of headers and footers show besides the page:
    // the time of printing, the document's dates, the number format.
    void setFieldPlace(const TFieldPlace &place) { FFieldPlace = place; }

    // Lays the whole body out again (paragraphs whose lines are cached keep them).
    void layout();
    // After a change at `position` (a document position): keeps the pages
    // before the one that position was on and the one before it (a kept
    // break may reach back so far) and lays out the rest again. Returns the
    // first page laid out again: those before it are as they were (a page
    // count shown in headers and footers aside).
    int relayout(int position);

    const std::vector<TPage> &pages() const { return FPages; }
    // What the body holds that this layout leaves out (pictures, frames,
    // nested tables ...), one entry each, naming its position: a document
    // with any is not shown whole.
    const QStringList &unhandled() const { return FUnhandled; }

    // The pages stacked, in twips.
    QSizeF documentSize() const;
    TTwips pageTop(int page) const;
    // The document position nearest to a point of the stacked pages; -1 when
    // nothing is laid out.
    int hitTest(QPointF point) const;
    // Where a cursor at `position` stands (zero width, the line's height) in
    // the stacked pages; empty when the position is not laid out.
    QRectF positionRect(int position) const;
    // The rectangle of a block's first fragment in the stacked pages.
    QRectF blockRect(int blockNumber) const;

    // Paragraphs laid out so far (the cache's misses).
    qint64 paragraphsLaidOut() const { return FCache.laidOut(); }

private:
    // A paragraph or a table of the body; neither: something left out.
    struct TItem {
        QTextBlock block;
        const QTextTable *table = nullptr;
        int section = -1; // the section a paragraph starts (SectionStartProperty)
    };
    // Where a page's body starts: the item and its line.
    struct TPageStart {
        int item = 0, line = 0;
        bool natural = false; // reached by filling the page before, not by a break
        std::shared_ptr<const TRowBox> carried; // the rest of a table row split before it
        int section = 0;
    };

    void collectItems();
    void paginate(int fromPage);
    TPage &newPage(int section);
    static TArea *bodyOf(TPage &page);
    // The page's header and footer areas, laid out for its number; `body`
    // shrinks to leave them room.
    void setFrames(TPage &page, const TPageGeometry &geometry, QRectF &body);
    const TParagraphFragment *fragmentAt(int position, const TLineBox **line, int *page) const;

    const QTextDocument &FText;
    const IPageProvider &FProvider;
    TParagraphCache FCache;
    std::vector<TItem> FItems;
    std::vector<TPage> FPages;
    std::vector<TPageStart> FStarts;
    QStringList FUnhandled;
    TFieldPlace FFieldPlace;
    // Pages of the last pagination, in all and per section, for NUMPAGES
    // and SECTIONPAGES.
    int FPageCount = 1;
    std::vector<int> FSectionPages;
};

} // namespace qv::zirur::layout
