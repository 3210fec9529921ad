// Pages as a document's sections set them up: see PageProvider.h.
#include "layout/PageProvider.h"

#include "model/Units.h"

#include <algorithm>

namespace qv::zirur::layout {

TPageKind IPageProvider::kind(const TPageRef &) const {
    return TPageKind::All;
}

const QTextDocument *IPageProvider::frame(const TPageRef &, TPageKind, bool) const {
    return nullptr;
}

TSectionStart IPageProvider::sectionStart(int) const {
    return TSectionStart::NewPage;
}

TPageNumbering IPageProvider::numbering(int) const {
    return {};
}

int pageNumberOf(const TPageRef &ref, const TPageNumbering &numbering, int previous) {
    if (ref.sectionPage == 0 && numbering.restart)
        return std::clamp(numbering.start, 0, cMaxPageNumber);
    return ref.index == 0 ? 1 : previous + 1;
}

TPageKind pageKindOf(const TPageRef &ref, bool titlePage, bool facingPages) {
    if (ref.sectionPage == 0 && titlePage)
        return TPageKind::First;
    if (facingPages && ref.index % 2 == 1)
        return TPageKind::Left;
    return TPageKind::All;
}

TDocumentPages::TDocumentPages(const TDocument &document)
    : FDocument(document) {}

int TDocumentPages::sectionOf(int section) const {
    return std::clamp(section, 0, int(FDocument.sections.size()));
}

const TSectionSetup &TDocumentPages::setup(int section) const {
    return sectionSetup(FDocument, sectionOf(section));
}

TPageGeometry TDocumentPages::page(const TPageRef &ref, TPageKind) const {
    const TPageSetup &setup = this->setup(ref.section).page;
    const qreal perPoint = units::cTwipsPerPoint;
    return {setup.sizePt * perPoint, setup.marginsPt * perPoint, setup.headerPt * perPoint,
            setup.footerPt * perPoint};
}

TPageKind TDocumentPages::kind(const TPageRef &ref) const {
    return pageKindOf(ref, setup(ref.section).titlePage, FDocument.facingPages);
}

const QTextDocument *TDocumentPages::frame(const TPageRef &ref, TPageKind kind,
                                           bool isFooter) const {
    return pageFrame(FDocument, sectionOf(ref.section), isFooter, kind == TPageKind::First,
                     kind == TPageKind::Left);
}

TPageNumbering TDocumentPages::numbering(int section) const {
    return setup(section).numbering;
}

TSectionStart TDocumentPages::sectionStart(int section) const {
    const int index = sectionOf(section);
    return index > 0 ? FDocument.sections[size_t(index - 1)].start : TSectionStart::NewPage;
}

} // namespace qv::zirur::layout
