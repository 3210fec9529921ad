// Paragraphs stacked in an area: see BlockFlow.h.
#include "layout/BlockFlow.h"

#include <algorithm>

namespace qv::zirur::layout {

const TArea *TPage::area(TAreaKind which) const {
    for (const TArea &a : areas)
        if (a.kind == which)
            return &a;
    return nullptr;
}

QList<QGlyphRun> TParagraphFragment::glyphRuns(const TLineBox &line) const {
    QList<QGlyphRun> runs = shaped->qtLine(shaped->lines[size_t(line.index)]).glyphRuns();
    for (QGlyphRun &run : runs) {
        QList<QPointF> positions = run.positions();
        for (QPointF &at : positions)
            at += origin;
        run.setPositions(positions);
    }
    return runs;
}

// The fragment of a paragraph: see BlockFlow.h.
TParagraphFragment makeFragment(const QTextBlock &block,
                                const std::shared_ptr<const TParagraphLines> &p, int from,
                                int count, const QRectF &body, TTwips top, TTwips textTop) {
    TParagraphFragment f;
    f.blockNumber = block.blockNumber();
    f.position = block.position();
    f.length = block.length() - 1;
    f.shaped = p;
    f.continued = from > 0;
    f.continues = from + count < int(p->lines.size());
    f.origin = QPointF(body.left(), textTop - p->lines[size_t(from)].top);
    const QPointF dxy = f.origin;
    for (int n = from; n < from + count; ++n) {
        const TShapedLine &s = p->lines[size_t(n)];
        const QTextLine line = p->qtLine(s);
        TLineBox box;
        box.rect = QRectF(dxy.x() + line.x(), dxy.y() + s.top, line.width(), s.height);
        box.baseline = dxy.y() + s.baseline;
        box.position = f.position + p->blockOffset(s.start);
        box.length = f.position + p->blockOffset(s.start + s.length) - box.position;
        box.index = n;
        for (TTextRun run : s.runs) {
            run.position += f.position;
            run.x += dxy.x();
            box.runs.push_back(std::move(run));
        }
        for (TDecoration d : s.decorations) {
            d.rect.translate(dxy);
            box.decorations.push_back(d);
        }
        f.lines.push_back(std::move(box));
    }
    const TTwips textBottom = f.lines.back().rect.bottom();
    const TTwips boxTop = textTop - (f.continued ? 0 : p->roomTop);
    const TTwips boxBottom = textBottom + (f.continues ? 0 : p->roomBottom);
    f.rect =
        QRectF(body.left(), top, body.width(), boxBottom + (f.continues ? 0 : p->spaceAfter) - top);
    // Shading and borders between the indents, around the text and its room.
    const QRectF box(body.left() + p->left, boxTop, body.width() - p->left - p->right,
                     boxBottom - boxTop);
    if (p->shading.isValid())
        f.decorations.push_back({TDecorKind::Shading, box, TTabLeader::None, p->shading});
    for (const TBorderSide side : cBorderSides) {
        const TParaBorder &b = p->borders[side];
        if (!b.present() || (side == BorderTop && f.continued) ||
            (side == BorderBottom && f.continues))
            continue;
        QRectF line;
        switch (side) {
        case BorderTop:
            line = QRectF(box.left(), box.top(), box.width(), b.widthPx);
            break;
        case BorderBottom:
            line = QRectF(box.left(), box.bottom() - b.widthPx, box.width(), b.widthPx);
            break;
        case BorderLeft:
            line = QRectF(box.left() - b.spacePx - b.widthPx, box.top(), b.widthPx, box.height());
            break;
        case BorderRight:
            line = QRectF(box.right() + b.spacePx, box.top(), b.widthPx, box.height());
            break;
        }
        f.decorations.push_back({TDecorKind::Border, line, TTabLeader::None,
                                 b.color.isValid() ? b.color : QColor(Qt::black), side, b.style});
    }
    return f;
}

// Where a paragraph's part goes below what the flow holds: the top of its
// box (past the space after of the one before) and of its first line.
// Spaces before and after add up, as in Word; paragraphs of one style that
// ask for it drop both; at the top of a page the page before filled
// (`naturalTop`) Word drops the space before, but not at a break the file
// asks for.
TPlace placeBelow(const TFlow &flow, const TParagraphLines &p, bool firstPart, bool naturalTop) {
    const bool sameStyle = p.contextualStyle >= 0 && p.contextualStyle == flow.style;
    const bool bordered = std::any_of(p.borders.cbegin(), p.borders.cend(),
                                      [](const TParaBorder &b) { return b.present(); });
    const bool joined = firstPart && bordered && flow.last && flow.last->borders == p.borders &&
                        flow.last->left == p.left && flow.last->right == p.right;
    const TTwips top =
        flow.y - (joined ? flow.roomBottom : 0) + (flow.empty || sameStyle ? 0 : flow.after);
    TTwips before = 0;
    if (firstPart)
        before = (sameStyle || (flow.empty && naturalTop) ? 0 : p.spaceBefore) +
                 (joined ? 0 : p.roomTop);
    return {top, top + before, joined};
}

void endParagraph(TFlow &flow, const TParagraphLines &p, TTwips textBottom) {
    flow = {textBottom + p.roomBottom, p.spaceAfter, p.contextualStyle, false, &p, p.roomBottom};
}

void stackParagraph(std::vector<TBlockBox> &blocks, TFlow &flow, const QTextBlock &block,
                    const std::shared_ptr<const TParagraphLines> &p, const QRectF &area) {
    const TPlace at = placeBelow(flow, *p, true, false);
    blocks.push_back({makeFragment(block, p, 0, int(p->lines.size()), area, at.top, at.textTop)});
    if (at.joined)
        joinWithPrevious(blocks);
    endParagraph(flow, *p, at.textTop + p->linesHeight());
}

void joinWithPrevious(std::vector<TBlockBox> &blocks) {
    if (blocks.size() < 2)
        return;
    auto *before = std::get_if<TParagraphFragment>(&blocks[blocks.size() - 2].box);
    auto *after = std::get_if<TParagraphFragment>(&blocks.back().box);
    if (!before || !after || after->lines.empty())
        return;
    const TTwips seam = after->lines.front().rect.top();
    const auto isSide = [](const TDecoration &d, TBorderSide side) {
        return d.kind == TDecorKind::Border && d.side == side;
    };
    std::erase_if(before->decorations,
                  [&](const TDecoration &d) { return isSide(d, BorderBottom); });
    std::erase_if(after->decorations, [&](const TDecoration &d) { return isSide(d, BorderTop); });
    for (TDecoration &d : before->decorations)
        d.rect.setBottom(seam);
    for (TDecoration &d : after->decorations)
        d.rect.setTop(seam);
}

// Moves a fragment down the page.
void moveDown(TParagraphFragment &f, TTwips dy) {
    f.rect.translate(0, dy);
    f.origin.ry() += dy;
    for (TLineBox &line : f.lines) {
        line.rect.translate(0, dy);
        line.baseline += dy;
        for (TDecoration &d : line.decorations)
            d.rect.translate(0, dy);
    }
    for (TDecoration &d : f.decorations)
        d.rect.translate(0, dy);
}

void moveDown(TRowBox &row, TTwips dy) {
    row.rect.translate(0, dy);
    for (TCellBox &cell : row.cells) {
        cell.rect.translate(0, dy);
        for (TDecoration &d : cell.decorations)
            d.rect.translate(0, dy);
        for (TBlockBox &inner : cell.blocks)
            moveDown(inner, dy);
    }
}

void moveDown(TBlockBox &box, TTwips dy) {
    if (auto *f = std::get_if<TParagraphFragment>(&box.box)) {
        moveDown(*f, dy);
    } else if (auto *t = std::get_if<TTableFragment>(&box.box)) {
        t->rect.translate(0, dy);
        for (TRowBox &row : t->rows)
            moveDown(row, dy);
    } else if (auto *picture = std::get_if<TPictureBox>(&box.box)) {
        picture->rect.translate(0, dy);
    }
}

} // namespace qv::zirur::layout
