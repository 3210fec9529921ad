// Where the layout gets its pages from: the size and margins of each page,
// by its number and kind. The document's sections give them for printing;
// tests and the editor give their own.
#pragma once

#include "layout/LayoutBoxes.h"

#include <QMarginsF>
#include <QSizeF>

namespace qv::zirur::layout {

// One page's geometry, in twips.
struct TPageGeometry {
    QSizeF size;
    QMarginsF margins;
    TTwips header = 720, footer = 720; // the header's top, the footer's bottom from the edge

    QRectF body() const { return QRectF(QPointF(0, 0), size).marginsRemoved(margins); }
    bool operator==(const TPageGeometry &) const = default;
};

class IPageProvider {
public:
    virtual ~IPageProvider() = default;
    // The page numbered `index` (0 the first) of the kind the layout asks for.
    virtual TPageGeometry page(int index, TPageKind kind) const = 0;
    // The header (or footer) that page shows; null: none.
    virtual const QTextDocument *frame(int index, TPageKind kind, bool isFooter) const;
};

// The kind of the page numbered `index`: the first, a left page when pages
// face (the second, fourth ...), else one for all pages.
TPageKind pageKindOf(int index, bool titlePage, bool facingPages);

// Every page as a section's page setup has it.
class TSectionPages : public IPageProvider {
public:
    explicit TSectionPages(const TSectionSetup &section);
    TPageGeometry page(int index, TPageKind kind) const override;
    // The section's own of the kind; a left page without one of its own
    // shows that for all pages, a title page shows only its own.
    const QTextDocument *frame(int index, TPageKind kind, bool isFooter) const override;

private:
    const TSectionSetup &FSection;
    TPageGeometry FPage;
};

} // namespace qv::zirur::layout
