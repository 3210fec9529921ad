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

// A page the layout asks for: its number in the document, its section
// (0 the document's own setup, k the k-th of TDocument::sections) and its
// number within that section, all from 0.
struct TPageRef {
    int index = 0, section = 0, sectionPage = 0;
};

class IPageProvider {
public:
    virtual ~IPageProvider() = default;
    virtual TPageGeometry page(const TPageRef &ref, TPageKind kind) const = 0;
    // Which header and footer kind the page shows; default: all pages alike.
    virtual TPageKind kind(const TPageRef &ref) const;
    // The header (or footer) the page shows; null: none (the default).
    virtual const QTextDocument *frame(const TPageRef &ref, TPageKind kind, bool isFooter) const;
    // Where a section after the first starts; default: on a new page.
    virtual TSectionStart sectionStart(int section) const;
    // How a section numbers its pages; default: on from the section before,
    // the first from 1, in digits.
    virtual TPageNumbering numbering(int section) const;
};

// The number a page shows: its section's start on the section's first page
// when the section restarts (the first section only then, as LibreOffice
// reads RTF), else one more than the page before's.
int pageNumberOf(const TPageRef &ref, const TPageNumbering &numbering, int previous);

// The kind of a page: a section's first when it has a title page, a left
// page (the document's second, fourth ...) when pages face, else one for all.
TPageKind pageKindOf(const TPageRef &ref, bool titlePage, bool facingPages);

// The pages of a document's sections: each section's page setup, its
// headers and footers as pageFrame() picks them, its start.
class TDocumentPages : public IPageProvider {
public:
    explicit TDocumentPages(const TDocument &document);
    TPageGeometry page(const TPageRef &ref, TPageKind kind) const override;
    TPageKind kind(const TPageRef &ref) const override;
    const QTextDocument *frame(const TPageRef &ref, TPageKind kind, bool isFooter) const override;
    TSectionStart sectionStart(int section) const override;
    TPageNumbering numbering(int section) const override;

private:
    // A section that exists: a number past the last names the last.
    const TSectionSetup &setup(int section) const;
    int sectionOf(int section) const;

    const TDocument &FDocument;
};

} // namespace qv::zirur::layout
