// The body laid out into pages in one pass: see PageLayout.h.
#include "layout/PageLayout.h"

#include "layout/BlockFlow.h"
#include "layout/TableLayout.h"

#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextList>
#include <QTextTable>

#include <algorithm>
#include <unordered_map>

namespace qv::zirur::layout {

namespace {

// Twips by which a line may pass the body's bottom and still fit: sums of
// fractional line heights must not push out a line that fits exactly.
constexpr TTwips cFitSlack = 0.01;

const TParagraphFragment *paragraphOf(const TBlockBox &box) {
    return std::get_if<TParagraphFragment>(&box.box);
}

} // namespace

TPageLayout::TPageLayout(const QTextDocument &text, const IPageProvider &pages)
    : FText(text)
    , FProvider(pages) {}

void TPageLayout::collectItems() {
    FItems.clear();
    FUnhandled.clear();
    const QTextFrame *root = FText.rootFrame();
    for (auto it = root->begin(); !it.atEnd(); ++it) {
        if (const QTextFrame *frame = it.currentFrame()) {
            const auto *table = qobject_cast<const QTextTable *>(frame);
            if (!table)
                FUnhandled.append(
                    QStringLiteral("a frame at position %1").arg(frame->firstPosition()));
            FItems.push_back({{}, table});
            continue;
        }
        const QTextBlock block = it.currentBlock();
        const QTextBlockFormat format = block.blockFormat();
        const int section = format.hasProperty(SectionStartProperty)
                                ? std::max(1, format.intProperty(SectionStartProperty))
                                : -1;
        for (auto run = block.begin(); !run.atEnd(); ++run)
            if (run.fragment().charFormat().isImageFormat())
                FUnhandled.append(
                    QStringLiteral("a picture at position %1").arg(run.fragment().position()));
        FItems.push_back({block, nullptr, section});
    }
}

void TPageLayout::layout() {
    collectItems();
    FPages.clear();
    FStarts.clear();
    paginate(0);
}

int TPageLayout::relayout(int position) {
    collectItems();
    // The page the change is on: the last that starts at or before it. Items
    // up to the changed block keep their numbers, so the starts before it
    // still name the same blocks.
    int page = 0;
    for (int n = 0; n < int(FStarts.size()); ++n) {
        const int item = FStarts[size_t(n)].item;
        if (item >= int(FItems.size()))
            break;
        const QTextBlock &block = FItems[size_t(item)].block;
        const int start = block.isValid() ? block.position() : 0;
        if (start > position)
            break;
        page = n;
    }
    const int from = std::max(0, page - 1);
    paginate(from);
    return from;
}

TPage &TPageLayout::newPage(int section) {
    TPageRef ref{int(FPages.size()), section, 0};
    if (!FPages.empty() && FPages.back().section == section)
        ref.sectionPage = FPages.back().sectionPage + 1;
    const TPageKind kind = FProvider.kind(ref);
    const TPageGeometry geometry = FProvider.page(ref, kind);
    TPage page;
    page.index = ref.index;
    page.section = section;
    page.sectionPage = ref.sectionPage;
    page.number =
        pageNumberOf(ref, FProvider.numbering(section), FPages.empty() ? 0 : FPages.back().number);
    page.kind = kind;
    page.size = geometry.size;
    QRectF body = geometry.body();
    // A header taller than the top margin pushes the body down, a footer
    // taller than the bottom one pushes its end up, as Word does.
    setFrames(page, geometry, body);
    page.areas.push_back({TAreaKind::Body, body, {}});
    FPages.push_back(std::move(page));
    return FPages.back();
}

TArea *TPageLayout::bodyOf(TPage &page) {
    for (TArea &area : page.areas)
        if (area.kind == TAreaKind::Body)
            return &area;
    return nullptr;
}

void TPageLayout::setFrames(TPage &page, const TPageGeometry &geometry, QRectF &body) {
    std::erase_if(page.areas, [](const TArea &a) { return a.kind != TAreaKind::Body; });
    TFieldPlace place = FFieldPlace;
    place.page = page.number;
    place.pageFormat = FProvider.numbering(page.section).format;
    place.pages = FPageCount;
    place.sectionPages =
        page.section < int(FSectionPages.size()) ? FSectionPages[size_t(page.section)] : FPageCount;
    const QRectF text = geometry.body();
    const TPageRef ref{page.index, page.section, page.sectionPage};
    for (const bool isFooter : {false, true}) {
        const QTextDocument *frame = FProvider.frame(ref, page.kind, isFooter);
        if (!frame)
            continue;
        const TTwips top = isFooter ? 0 : geometry.header;
        TArea area{isFooter ? TAreaKind::Footer : TAreaKind::Header,
                   QRectF(text.left(), top, text.width(), 0),
                   {}};
        TFlow flow{top, 0, -1, true};
        for (QTextBlock block = frame->begin(); block.isValid(); block = block.next()) {
            if (block.textList() || block.blockFormat().hasProperty(ListIndentsProperty) ||
                QTextCursor(block).currentTable()) {
                const QString what =
                    QStringLiteral("a table or list in a %1 at position %2")
                        .arg(isFooter ? QStringLiteral("footer") : QStringLiteral("header"))
                        .arg(block.position());
                if (!FUnhandled.contains(what)) // named once, not per page
                    FUnhandled.append(what);
                continue;
            }
            const auto p = FCache.lines(block, text.width(), &place);
            stackParagraph(area.blocks, flow, block, p, area.rect);
        }
        area.rect.setBottom(flow.y);
        if (isFooter) {
            const TTwips dy = geometry.size.height() - geometry.footer - flow.y;
            for (TBlockBox &box : area.blocks)
                moveDown(std::get<TParagraphFragment>(box.box), dy);
            area.rect.translate(0, dy);
            body.setBottom(std::min(body.bottom(), area.rect.top()));
        } else {
            body.setTop(std::max(body.top(), area.rect.bottom()));
        }
        page.areas.push_back(std::move(area));
    }
}

void TPageLayout::paginate(int fromPage) {
    TPageStart start;
    if (fromPage < int(FStarts.size()))
        start = FStarts[size_t(fromPage)];
    else
        fromPage = 0;
    FPages.resize(size_t(fromPage));
    FStarts.resize(size_t(fromPage));

    int item = start.item, line = start.line;
    // The state of the page being filled.
    std::vector<int> placed; // the item of each body block
    TFlow flow;
    TArea *body = nullptr;
    // The rest of a table row split at the end of the page before.
    std::shared_ptr<const TRowBox> carried = start.carried;
    int section = start.section;
    const auto startPage = [&](bool natural) {
        FStarts.push_back({item, line, natural, carried, section});
        body = bodyOf(newPage(section));
        placed.clear();
        flow = {body->rect.top(), 0, -1, true};
    };
    startPage(start.natural);
    // The item at `item` starts the next page, and with it the paragraphs
    // before it that keep with the next, when the page holds something
    // before them (further back no break is kept: the cost stays linear).
    const auto moveToNextPage = [&] {
        int chain = int(placed.size());
        while (chain > 0) {
            const TParagraphFragment *f = paragraphOf(body->blocks[size_t(chain - 1)]);
            if (!f || f->continued || !f->shaped->keepWithNext ||
                placed[size_t(chain - 1)] != item - (int(placed.size()) - chain + 1))
                break;
            --chain;
        }
        if (chain > 0 && chain < int(placed.size())) {
            item = placed[size_t(chain)];
            body->blocks.resize(size_t(chain));
            placed.resize(size_t(chain));
        }
        line = 0;
        startPage(true);
    };

    std::unordered_map<int, TTableRows> tables; // by item, once per pagination
    while (item < int(FItems.size())) {
        const QTextBlock &block = FItems[size_t(item)].block;
        if (const QTextTable *table = FItems[size_t(item)].table) {
            auto found = tables.find(item);
            if (found == tables.end()) {
                found = tables.emplace(item, layoutTableRows(*table, body->rect, FCache)).first;
                for (const QString &what : found->second.unhandled)
                    FUnhandled.append(what);
            }
            // A table fills the page row by row. A row that does not fit is
            // split between its cells' lines, or, kept whole, starts the next
            // page after the header rows repeated there; at the top of a page
            // any row is split, as it could not fit anywhere.
            const TTableRows &rows = found->second;
            TTableFragment part;
            part.firstRow = line;
            TTwips y = flow.y + (flow.empty ? 0 : flow.after);
            const TTwips tableTop = y;
            const auto add = [&](const TRowBox &row, bool repeated) {
                part.rows.push_back(rowAt(row, y));
                part.rows.back().repeatedHeader = repeated;
                y += row.rect.height();
            };
            if (line > 0)
                for (int r = 0; r < rows.headerRows && r < line; ++r)
                    add(rows.rows[size_t(r)], true);
            const size_t repeated = part.rows.size();
            int r = line;
            bool split = false;
            for (; r < int(rows.rows.size()); ++r) {
                const TRowBox &row = r == line && carried ? *carried : rows.rows[size_t(r)];
                if (y + row.rect.height() <= body->rect.bottom() + cFitSlack) {
                    add(row, false);
                    continue;
                }
                const bool alone = part.rows.size() == repeated && placed.empty();
                TRowBox kept, rest;
                if ((rows.splittable[size_t(r)] || alone) &&
                    splitRow(rowAt(row, y), body->rect.bottom() - y, kept, rest)) {
                    y += kept.rect.height();
                    part.rows.push_back(std::move(kept));
                    carried = std::make_shared<const TRowBox>(std::move(rest));
                    split = true;
                    break;
                }
                if (!alone) {
                    // Rows kept with the next go along, leaving one at least.
                    while (r - 1 > line && rows.keepWithNext[size_t(r - 1)] &&
                           part.rows.size() > repeated + 1) {
                        y -= part.rows.back().rect.height();
                        part.rows.pop_back();
                        --r;
                    }
                    break;
                }
                add(row, false); // not even a line fits a page: the row stands alone
            }
            if (!split && r == 0 && !rows.rows.empty()) {
                moveToNextPage(); // the whole table, with a heading kept with it
                continue;
            }
            if (!split && r > line)
                carried.reset();
            if (part.rows.size() > repeated) {
                part.rect = QRectF(part.rows.front().rect.left(), tableTop,
                                   part.rows.front().rect.width(), y - tableTop);
                body->blocks.push_back({std::move(part)});
                placed.push_back(item);
                flow = {y, 0, -1, false};
            }
            if (r < int(rows.rows.size())) {
                line = r;
                startPage(true);
                continue;
            }
            ++item;
            line = 0;
            continue;
        }
        if (!block.isValid()) {
            ++item; // left out; it breaks no spacing
            continue;
        }
        const bool empty = placed.empty();
        const int starts = FItems[size_t(item)].section;
        if (line == 0 && starts >= 0 && starts != section) {
            // A section starts: on the next page, the next odd or even one
            // (an empty page between when needed), or on this page.
            section = starts;
            const TSectionStart how = FProvider.sectionStart(section);
            if (how == TSectionStart::Continuous)
                continue;
            if (empty) {
                FPages.pop_back(); // the empty page becomes the section's
                FStarts.pop_back();
            }
            startPage(false);
            const bool odd = FPages.back().index % 2 == 0; // page 1 is odd
            if ((how == TSectionStart::OddPage && !odd) || (how == TSectionStart::EvenPage && odd))
                startPage(false);
            continue;
        }
        const auto p = FCache.lines(block, body->rect.width());
        if (line == 0 && p->pageBreakBefore && !empty) {
            startPage(false);
            continue;
        }
        const TPlace at = placeBelow(flow, *p, line == 0, FStarts.back().natural);
        const TTwips top = at.top, textTop = at.textTop;
        const TTwips room = body->rect.bottom() - textTop + cFitSlack;
        const int total = int(p->lines.size());
        const int remaining = total - line;
        const TTwips first = p->lines[size_t(line)].top;
        int fit = 0;
        while (fit < remaining) {
            const TShapedLine &s = p->lines[size_t(line + fit)];
            const TTwips bottom =
                s.top + s.height - first + (fit + 1 == remaining ? p->roomBottom : 0);
            if (bottom > room)
                break;
            ++fit;
        }
        int keep = fit;
        if (p->widowControl && fit < remaining) {
            if (line == 0 && keep < 2)
                keep = 0; // an orphan: the paragraph's first line alone
            if (remaining - keep < 2)
                keep = std::max(0, remaining - 2); // a widow: its last line alone
            if (line == 0 && keep < 2)
                keep = 0;
        }
        if (empty && keep == 0)
            keep = std::max(1, fit); // a page holds at least a line
        if (keep == 0) {
            moveToNextPage();
            continue;
        }
        body->blocks.push_back({makeFragment(block, p, line, keep, body->rect, top, textTop)});
        if (at.joined)
            joinWithPrevious(body->blocks);
        placed.push_back(item);
        if (keep == remaining) {
            // The paragraph ends here (on a page without room: its last line
            // forced onto a page of its own).
            endParagraph(flow, *p, textTop + p->linesHeight() - first);
            ++item;
            line = 0;
            continue;
        }
        line += keep;
        startPage(true);
    }
    // Headers and footers were laid out with the page count of the layout
    // before; with another count they show it again. The body keeps the room
    // it had (a count of more digits that wraps a header line is not met).
    std::vector<int> sectionPages;
    for (const TPage &page : FPages) {
        if (page.section >= int(sectionPages.size()))
            sectionPages.resize(size_t(page.section) + 1, 0);
        ++sectionPages[size_t(page.section)];
    }
    if (int(FPages.size()) != FPageCount || sectionPages != FSectionPages) {
        FPageCount = int(FPages.size());
        FSectionPages = std::move(sectionPages);
        for (TPage &page : FPages) {
            QRectF kept = bodyOf(page)->rect;
            setFrames(page, FProvider.page({page.index, page.section, page.sectionPage}, page.kind),
                      kept);
        }
    }
}

QSizeF TPageLayout::documentSize() const {
    QSizeF size(0, 0);
    for (const TPage &page : FPages)
        size =
            QSizeF(std::max(size.width(), page.size.width()), size.height() + page.size.height());
    return size;
}

TTwips TPageLayout::pageTop(int page) const {
    TTwips top = 0;
    for (int n = 0; n < page && n < int(FPages.size()); ++n)
        top += FPages[size_t(n)].size.height();
    return top;
}

namespace {

// The line a point picks among blocks: in a table, the cell under the point
// of the row under it; else the last line whose top is at or above it (or
// the first line).
void pickLine(const std::vector<TBlockBox> &blocks, QPointF at, const TParagraphFragment *&best,
              const TLineBox *&bestLine) {
    for (const TBlockBox &box : blocks) {
        if (const TParagraphFragment *f = paragraphOf(box)) {
            for (const TLineBox &line : f->lines)
                if (!bestLine || line.rect.top() <= at.y()) {
                    best = f;
                    bestLine = &line;
                }
        } else if (const auto *table = std::get_if<TTableFragment>(&box.box)) {
            for (const TRowBox &row : table->rows) {
                if (at.y() < row.rect.top() || at.y() >= row.rect.bottom() || row.cells.empty())
                    continue;
                const auto cell = std::min_element(
                    row.cells.begin(), row.cells.end(), [at](const TCellBox &a, const TCellBox &b) {
                        const auto distance = [at](const TCellBox &c) {
                            return at.x() < c.rect.left()    ? c.rect.left() - at.x()
                                   : at.x() > c.rect.right() ? at.x() - c.rect.right()
                                                             : 0.0;
                        };
                        return distance(a) < distance(b);
                    });
                const TParagraphFragment *inCell = nullptr;
                const TLineBox *inCellLine = nullptr;
                pickLine(cell->blocks, at, inCell, inCellLine);
                if (inCellLine) {
                    best = inCell;
                    bestLine = inCellLine;
                }
            }
        }
    }
}

// The fragment of a block holding `position` among blocks and their cells.
const TParagraphFragment *findFragment(const std::vector<TBlockBox> &blocks, int blockNumber,
                                       int position, int end, const TLineBox **found) {
    for (const TBlockBox &box : blocks) {
        if (const TParagraphFragment *f = paragraphOf(box)) {
            if (f->blockNumber != blockNumber)
                continue;
            for (const TLineBox &line : f->lines)
                if (position < line.position + line.length ||
                    (position == end && &line == &f->lines.back() && !f->continues)) {
                    *found = &line;
                    return f;
                }
        } else if (const auto *table = std::get_if<TTableFragment>(&box.box)) {
            for (const TRowBox &row : table->rows)
                for (const TCellBox &cell : row.cells)
                    if (const auto *inner =
                            findFragment(cell.blocks, blockNumber, position, end, found))
                        return inner;
        }
    }
    return nullptr;
}

} // namespace

int TPageLayout::hitTest(QPointF point) const {
    TTwips top = 0;
    int page = 0;
    while (page + 1 < int(FPages.size()) && point.y() >= top + FPages[size_t(page)].size.height())
        top += FPages[size_t(page++)].size.height();
    // On a page without lines, the last line of the pages before. Headers
    // and footers are documents of their own: not hit.
    for (; page >= 0 && page < int(FPages.size()); --page) {
        const QPointF local = point - QPointF(0, pageTop(page));
        const TParagraphFragment *best = nullptr;
        const TLineBox *bestLine = nullptr;
        if (const TArea *body = FPages[size_t(page)].area(TAreaKind::Body))
            pickLine(body->blocks, local, best, bestLine);
        if (bestLine) {
            const TParagraphLines &p = *best->shaped;
            const int index =
                p.xToCursor(p.lines[size_t(bestLine->index)], local.x() - best->origin.x());
            return best->position + best->shaped->blockOffset(index);
        }
    }
    return -1;
}

const TParagraphFragment *TPageLayout::fragmentAt(int position, const TLineBox **found,
                                                  int *pageNumber) const {
    const QTextBlock block = FText.findBlock(position);
    if (!block.isValid())
        return nullptr;
    const int end = block.position() + block.length() - 1;
    for (const TPage &page : FPages) {
        const TArea *body = page.area(TAreaKind::Body);
        if (!body)
            continue;
        if (const auto *f = findFragment(body->blocks, block.blockNumber(), position, end, found)) {
            *pageNumber = page.index;
            return f;
        }
    }
    return nullptr;
}

QRectF TPageLayout::positionRect(int position) const {
    const TLineBox *line = nullptr;
    int page = 0;
    const TParagraphFragment *f = fragmentAt(position, &line, &page);
    if (!f)
        return {};
    const int index = position - f->position + f->shaped->markerLength;
    const TParagraphLines &p = *f->shaped;
    const TTwips x = f->origin.x() + p.cursorToX(p.lines[size_t(line->index)], index);
    return QRectF(x, pageTop(page) + line->rect.top(), 0, line->rect.height());
}

QRectF TPageLayout::blockRect(int blockNumber) const {
    const QTextBlock block = FText.findBlockByNumber(blockNumber);
    if (!block.isValid())
        return {};
    const TLineBox *line = nullptr;
    int page = 0;
    const TParagraphFragment *f = fragmentAt(block.position(), &line, &page);
    return f ? f->rect.translated(0, pageTop(page)) : QRectF();
}

} // namespace qv::zirur::layout
