// Pages as a section's page setup has them: see PageProvider.h.
#include "layout/PageProvider.h"

#include "model/Units.h"

namespace qv::zirur::layout {

TPageKind pageKindOf(int index, bool titlePage, bool facingPages) {
    if (index == 0 && titlePage)
        return TPageKind::First;
    if (facingPages && index % 2 == 1)
        return TPageKind::Left;
    return TPageKind::All;
}

const QTextDocument *IPageProvider::frame(int, TPageKind, bool) const {
    return nullptr;
}

TSectionPages::TSectionPages(const TSectionSetup &section)
    : FSection(section) {
    const TPageSetup &setup = section.page;
    const qreal perPoint = units::cTwipsPerPoint;
    FPage.size = setup.sizePt * perPoint;
    FPage.margins = setup.marginsPt * perPoint;
    FPage.header = setup.headerPt * perPoint;
    FPage.footer = setup.footerPt * perPoint;
}

TPageGeometry TSectionPages::page(int, TPageKind) const {
    return FPage;
}

const QTextDocument *TSectionPages::frame(int, TPageKind kind, bool isFooter) const {
    const QTextDocument *own = FSection.frame(kind, isFooter);
    if (!own && kind == TPageKind::Left)
        return FSection.frame(TPageKind::All, isFooter);
    return own;
}

} // namespace qv::zirur::layout
