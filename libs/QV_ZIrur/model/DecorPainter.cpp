// Painting tab leaders and paragraph borders (see DecorPainter.h).
#include "model/DecorPainter.h"

#include "model/ParagraphDecor.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetricsF>
#include <QPaintDevice>
#include <QPainter>
#include <QPainterPath>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <QTextTable>

#include <cmath>
#include <optional>

namespace qv::zirur {

namespace {

// Device units per model pixel (1/96 inch), as Qt scales tab stops.
qreal deviceScale(const QTextDocument &document) {
    const QPaintDevice *device = document.documentLayout()->paintDevice();
    return device ? device->logicalDpiY() / 96.0 : 1.0;
}

// The top left of the block's layout in document coordinates.
QPointF layoutOrigin(const QTextDocument &document, const QTextBlock &block) {
    return document.documentLayout()->blockBoundingRect(block).topLeft();
}

QTextCharFormat formatAt(const QTextBlock &block, int position) {
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment f = it.fragment();
        if (position >= f.position() - block.position() &&
            position < f.position() - block.position() + f.length())
            return f.charFormat();
    }
    return block.charFormat();
}

// ---- tab leaders ----------------------------------------------------------------------

char16_t leaderCharacter(TTabLeader leader) {
    switch (leader) {
    case TTabLeader::Dot:
        return u'.';
    case TTabLeader::Hyphen:
        return u'-';
    case TTabLeader::Equal:
        return u'=';
    case TTabLeader::MiddleDot:
        return u'\u00B7';
    default:
        return 0; // drawn as a line
    }
}

// Fills [x0, x1] on the baseline with the leader. Characters sit on a grid
// of their own width, so the leaders of neighbouring lines line up.
void paintLeader(QPainter &painter, TTabLeader leader, const QFont &font, qreal x0, qreal x1,
                 qreal baseline) {
    const QFontMetricsF metrics(font, painter.device());
    if (const char16_t c = leaderCharacter(leader)) {
        const qreal advance = metrics.horizontalAdvance(QChar(c));
        if (advance <= 0)
            return;
        const qreal first = std::ceil(x0 / advance) * advance;
        const int count = int(std::floor((x1 - first) / advance));
        if (count <= 0)
            return;
        painter.setFont(font);
        painter.drawText(QPointF(first, baseline), QString(count, QChar(c)));
        return;
    }
    const qreal width = metrics.lineWidth() * (leader == TTabLeader::Thick ? 2.5 : 1.0);
    const qreal y = baseline + metrics.underlinePos();
    painter.fillRect(QRectF(x0, y - width / 2, x1 - x0, width), painter.pen().color());
}

void paintTabLeaders(QPainter &painter, const QTextDocument &document, const QTextBlock &block) {
    const QTextBlockFormat format = block.blockFormat();
    const QList<TTabLeader> leaders = tabLeaders(format);
    const QList<QTextOption::Tab> stops = format.tabPositions();
    const QString text = block.text();
    const QTextLayout *layout = block.layout();
    const QPointF origin = layoutOrigin(document, block);
    const qreal scale = deviceScale(document);
    for (int i = 0; i < text.size(); ++i) {
        if (text[i] != QLatin1Char('\t'))
            continue;
        const QTextLine line = layout->lineForTextPosition(i);
        if (!line.isValid())
            continue;
        const qreal x0 = line.cursorToX(i);
        const qreal x1 = line.cursorToX(i + 1);
        // Qt takes the first stop beyond where the tab starts, counted from the
        // line's start; text that ends at a right stop ends there give or take
        // a device unit.
        qsizetype stop = 0;
        while (stop < stops.size() && stops[stop].position * scale <= x0 - line.x() + 1)
            ++stop;
        if (stop >= stops.size() || leaders[stop] == TTabLeader::None || x1 - x0 < 1)
            continue;
        const QTextCharFormat charFormat = formatAt(block, i);
        const QFont font = charFormat.font().resolve(document.defaultFont());
        painter.setPen(charFormat.hasProperty(QTextFormat::ForegroundBrush)
                           ? charFormat.foreground().color()
                           : QColor(Qt::black));
        paintLeader(painter, leaders[stop], font, origin.x() + x0, origin.x() + x1,
                    origin.y() + line.y() + line.ascent());
    }
}

// ---- borders --------------------------------------------------------------------------

// Paragraphs with equal borders in a row, drawn as one box around their text.
struct TBox {
    QRectF text; // around the lines, from the left to the right indent
    TParaBorders borders;
    QColor background; // when every paragraph of the box has this one
    const QTextTable *table = nullptr;
    int cellRow = -1, cellColumn = -1;
};

QRectF textRect(const QTextDocument &document, const QTextBlock &block) {
    const QTextLayout *layout = block.layout();
    if (layout->lineCount() == 0)
        return {};
    const QPointF origin = layoutOrigin(document, block);
    const QTextLine first = layout->lineAt(0);
    const QTextLine last = layout->lineAt(layout->lineCount() - 1);
    // Qt places the first line at the indent plus the first line's own indent.
    const qreal left = first.x() - block.blockFormat().textIndent();
    const qreal right = first.x() + first.width();
    return QRectF(origin.x() + left, origin.y() + first.y(), right - left,
                  last.y() + last.height() - first.y());
}

void strokeSide(QPainter &painter, const TParaBorder &border, const QLineF &line,
                const QPointF &outward, qreal scale) {
    const qreal width = border.widthPx * scale;
    QPen pen(border.color.isValid() ? border.color : QColor(Qt::black), width);
    pen.setCapStyle(Qt::FlatCap);
    if (border.style == QTextFrameFormat::BorderStyle_Dotted)
        pen.setStyle(Qt::DotLine);
    else if (border.style == QTextFrameFormat::BorderStyle_Dashed)
        pen.setStyle(Qt::DashLine);
    painter.setPen(pen);
    if (border.style == QTextFrameFormat::BorderStyle_Double) {
        // Two lines of the width with a gap of the width between them.
        painter.drawLine(line.translated(-outward * width));
        painter.drawLine(line.translated(outward * width));
        return;
    }
    painter.drawLine(line);
}

// How far the middle of a side's line lies outside the text, in model pixels.
qreal lineOffset(const TParaBorder &b) {
    if (!b.present())
        return 0;
    const qreal doubled = b.style == QTextFrameFormat::BorderStyle_Double ? 3.0 : 1.0;
    return b.spacePx + b.widthPx * doubled / 2;
}

// From the text to the line's outer edge.
qreal lineExtent(const TParaBorder &b) {
    if (!b.present())
        return 0;
    return b.spacePx + b.widthPx * (b.style == QTextFrameFormat::BorderStyle_Double ? 3.0 : 1.0);
}

void paintBox(QPainter &painter, const TBox &box, qreal scale) {
    const auto out = [&](TBorderSide side) {
        return lineOffset(box.borders[std::size_t(side)]) * scale;
    };
    const QRectF r =
        box.text.adjusted(-out(BorderLeft), -out(BorderTop), out(BorderRight), out(BorderBottom));
    if (box.background.isValid()) {
        // Qt shades the lines only; the space up to the border is shaded too.
        QPainterPath band;
        band.addRect(r);
        band.addRect(box.text);
        painter.fillPath(band, box.background);
    }
    const QLineF lines[] = {{r.topLeft(), r.topRight()},
                            {r.topLeft(), r.bottomLeft()},
                            {r.bottomLeft(), r.bottomRight()},
                            {r.topRight(), r.bottomRight()}};
    const QPointF outwards[] = {{0, -1}, {-1, 0}, {0, 1}, {1, 0}};
    painter.save();
    for (const TBorderSide side : cBorderSides) {
        const TParaBorder &b = box.borders[std::size_t(side)];
        if (b.present())
            strokeSide(painter, b, lines[side], outwards[side], scale);
    }
    painter.restore();
}

// The cell a block stands in, so boxes never reach from one cell into another.
void placeInCell(const QTextDocument &document, const QTextBlock &block, TBox &box) {
    const auto *table = qobject_cast<const QTextTable *>(document.frameAt(block.position()));
    if (!table)
        return;
    const QTextTableCell cell = table->cellAt(block.position());
    box.table = table;
    box.cellRow = cell.row();
    box.cellColumn = cell.column();
}

bool continuesBox(const TBox &box, const TBox &next) {
    return box.borders == next.borders && box.table == next.table && box.cellRow == next.cellRow &&
           box.cellColumn == next.cellColumn &&
           std::abs(box.text.left() - next.text.left()) < 0.5 &&
           std::abs(box.text.right() - next.text.right()) < 0.5;
}

bool sameBoxFormat(const QTextBlockFormat &a, const QTextBlockFormat &b) {
    return paraBorders(a) == paraBorders(b) && a.leftMargin() == b.leftMargin() &&
           a.rightMargin() == b.rightMargin();
}

} // namespace

void makeRoomForBorders(QTextDocument &document) {
    QTextCursor cursor(&document);
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        const QTextBlockFormat format = block.blockFormat();
        const QTextBlock previous = block.previous();
        const bool bordered = hasParaBorders(format);
        const bool afterBordered =
            previous.isValid() && hasParaBorders(previous.blockFormat()) &&
            document.frameAt(previous.position()) == document.frameAt(block.position());
        if (!bordered && !afterBordered)
            continue;
        const QTextBlock next = block.next();
        const bool opens = !afterBordered || !sameBoxFormat(previous.blockFormat(), format);
        const bool closes = !next.isValid() || !sameBoxFormat(format, next.blockFormat());
        const TParaBorders borders = paraBorders(format);
        QTextBlockFormat room = format;
        // Qt lets the larger of two neighbouring margins win: the space a box
        // above needs goes into this paragraph's top margin as well.
        qreal top = format.topMargin();
        if (afterBordered && opens)
            top += lineExtent(paraBorders(previous.blockFormat())[BorderBottom]);
        if (bordered && opens)
            top += lineExtent(borders[BorderTop]);
        room.setTopMargin(top);
        if (bordered && closes)
            room.setBottomMargin(format.bottomMargin() + lineExtent(borders[BorderBottom]));
        if (room == format)
            continue;
        cursor.setPosition(block.position());
        cursor.setBlockFormat(room);
    }
}

void paintParagraphDecor(QPainter &painter, const QTextDocument &document, const QRectF &clip) {
    const qreal scale = deviceScale(document);
    std::optional<TBox> open;
    const auto close = [&] {
        if (open && (!clip.isValid() || open->text.intersects(clip)))
            paintBox(painter, *open, scale);
        open.reset();
    };
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        const QTextBlockFormat format = block.blockFormat();
        const bool leaders = format.hasProperty(TabLeadersProperty);
        const bool bordered = hasParaBorders(format);
        if (!bordered)
            close();
        if ((!leaders && !bordered) || !block.layout() || block.layout()->lineCount() == 0)
            continue;
        const QRectF rect = textRect(document, block);
        if (leaders && (!clip.isValid() || rect.intersects(clip))) {
            painter.save();
            paintTabLeaders(painter, document, block);
            painter.restore();
        }
        if (!bordered)
            continue;
        TBox box{rect, paraBorders(format),
                 format.hasProperty(QTextFormat::BackgroundBrush) ? format.background().color()
                                                                  : QColor()};
        placeInCell(document, block, box);
        if (open && continuesBox(*open, box)) {
            open->text = open->text.united(rect);
            if (open->background != box.background)
                open->background = QColor();
            continue;
        }
        close();
        open = box;
    }
    close();
}

} // namespace qv::zirur
