// List markers as text and tab stops counted from the margin: see PdfTabStops.h.
#include "export/PdfTabStops.h"

#include "model/ListNumbers.h"
#include "model/ParagraphDecor.h"
#include "model/TabStops.h"
#include "model/ZDocument.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetricsF>
#include <QPaintDevice>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>

#include <algorithm>
#include <utility>
#include <vector>

namespace qv::zirur::pdf {

QString markerText(const QTextList &list, const QTextBlock &block) {
    switch (list.format().style()) {
    case QTextListFormat::ListDisc:
        return QStringLiteral("\u2022");
    case QTextListFormat::ListCircle:
        return QStringLiteral("\u25E6");
    case QTextListFormat::ListSquare:
        return QStringLiteral("\u25AA");
    default:
        return listItemText(list, block);
    }
}

namespace {

// The marker's look: the font and colour of the item's first character,
// without what makes that character a field or a link.
QTextCharFormat markerFormat(const QTextBlock &block) {
    const QTextCharFormat first =
        block.begin().atEnd() ? block.charFormat() : block.begin().fragment().charFormat();
    QTextCharFormat format;
    format.setFont(first.font());
    if (first.hasProperty(QTextFormat::ForegroundBrush))
        format.setForeground(first.foreground());
    return format;
}

// Where the text after a tab that found no decimal point aligns
// (numberEnd); Qt aligns only on a delimiter and sets text without one from
// the stop on.
QTextOption::Tab withoutPoint(QTextOption::Tab stop, QStringView after) {
    const qsizetype end = numberEnd(after);
    if (end < 0)
        stop.type = QTextOption::RightTab;
    else
        stop.delimiter = after[end];
    return stop;
}

// The width of the block's text in [from, to), on the device.
qreal textWidth(const QTextBlock &block, int from, int to, const QFont &base,
                QPaintDevice *device) {
    qreal width = 0;
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        const int start = fragment.position() - block.position();
        const int first = std::max(from, start);
        const int end = std::min(to, start + fragment.length());
        if (first >= end)
            continue;
        const QFontMetricsF metrics(fragment.charFormat().font().resolve(base), device);
        width += metrics.horizontalAdvance(fragment.text().mid(first - start, end - first));
    }
    return width;
}

// Text at a right, centred or decimal stop that would pass the right margin
// ends at the margin instead (`aligned`: where the part of the text that
// ends at the stop ends). Word and LibreOffice let it pass the margin (a
// stop beyond the margin, a long amount at a decimal stop); Qt keeps lines
// inside their frame and would break the line before the text. Only
// paragraphs of the page's width: a cell's width is not known yet.
void endAtTheMargin(QTextOption::Tab &stop, const QTextBlock &block, const QTextBlockFormat &format,
                    int aligned) {
    const QTextDocument &document = *block.document();
    if (document.frameAt(block.position()) != document.rootFrame())
        return;
    QPaintDevice *device = document.documentLayout()->paintDevice();
    const qreal scale = device->logicalDpiX() / 96.0;
    const int end = block.length() - 1;
    qreal beyond = textWidth(block, aligned, end, document.defaultFont(), device);
    if (stop.type == QTextOption::CenterTab)
        beyond = beyond / 2;
    const qreal start = format.leftMargin() + format.textIndent();
    const qreal room = document.pageSize().width() - format.rightMargin() - start;
    // Half a device unit: a stop at the margin, give or take rounding, is
    // left alone.
    const qreal over = stop.position * scale + beyond - room;
    if (over <= 0.5)
        return;
    stop.position -= over / scale;
    if (stop.type == QTextOption::DelimiterTab) { // the text's end is at the margin now
        stop.type = QTextOption::RightTab;
        stop.position += beyond / scale;
    }
}

// The first stop beyond `x` (device units from the line's start), -1 none.
qsizetype stopBeyond(const QList<QTextOption::Tab> &stops, qreal x, qreal scale) {
    for (qsizetype i = 0; i < stops.size(); ++i)
        if (stops[i].position * scale > x)
            return i;
    return -1;
}

// The stop the block's last tab (at `last`) reaches, as Qt takes it: the
// first beyond where the tab starts, the tabs before it set as Qt sets them
// (by the widths of their text, which is near enough for a line that fits).
// -1 for none.
qsizetype reachedStop(const QTextBlock &block, const QList<QTextOption::Tab> &stops, int last) {
    const QTextDocument &document = *block.document();
    QPaintDevice *device = document.documentLayout()->paintDevice();
    const QFont base = document.defaultFont();
    const qreal scale = device->logicalDpiX() / 96.0;
    const QString text = block.text();
    int from = 0;
    qsizetype tab = text.indexOf(QLatin1Char('\t'));
    qreal x = textWidth(block, 0, int(tab), base, device);
    while (tab < last) {
        const qsizetype stop = stopBeyond(stops, x, scale);
        if (stop < 0)
            return -1;
        from = int(tab + 1);
        tab = text.indexOf(QLatin1Char('\t'), from);
        const qreal width = textWidth(block, from, int(tab), base, device);
        const qreal at = stops[stop].position * scale;
        switch (stops[stop].type) {
        case QTextOption::LeftTab:
            x = at + width;
            break;
        case QTextOption::CenterTab:
            x = std::max(x, at - width / 2) + width;
            break;
        default: // right, or decimal as near as matters here
            x = std::max(x, at - width) + width;
            break;
        }
    }
    return stopBeyond(stops, x, scale);
}

// The stop of the last tab on a line that fits: decimal without a point in
// the text after the tab, and text that would pass the right margin.
void alignAtStops(QTextDocument &document) {
    if (!document.documentLayout()->paintDevice())
        return;
    QTextCursor cursor(&document);
    const auto aligning = [](const QTextOption::Tab &stop) {
        return stop.type != QTextOption::LeftTab;
    };
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        QTextBlockFormat format = block.blockFormat();
        if (!format.hasProperty(QTextFormat::TabPositions))
            continue;
        QList<QTextOption::Tab> stops = format.tabPositions();
        if (std::none_of(stops.cbegin(), stops.cend(), aligning))
            continue; // its text is not even read
        const QString text = block.text();
        const qsizetype tab = text.lastIndexOf(QLatin1Char('\t'));
        if (tab < 0)
            continue;
        const qsizetype reached = reachedStop(block, stops, int(tab));
        if (reached < 0 || stops[reached].type == QTextOption::LeftTab)
            continue;
        QTextOption::Tab &stop = stops[reached];
        const QStringView after = QStringView(text).mid(tab + 1);
        qsizetype point = after.size();
        if (stop.type == QTextOption::DelimiterTab) {
            point = after.indexOf(stop.delimiter);
            if (point < 0) {
                stop = withoutPoint(stop, after);
                point = stop.type == QTextOption::RightTab ? after.size()
                                                           : after.indexOf(stop.delimiter);
            }
        }
        endAtTheMargin(stop, block, format, int(tab + 1 + point));
        if (stops == format.tabPositions())
            continue;
        format.setTabPositions(stops);
        cursor.setPosition(block.position());
        cursor.setBlockFormat(format);
    }
}

} // namespace

void setListMarkers(QTextDocument &document) {
    // All markers first: an item that leaves its list renumbers the rest.
    std::vector<std::pair<QTextBlock, QString>> items;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        if (block.textList() && block.blockFormat().hasProperty(ListIndentsProperty))
            items.emplace_back(block, markerText(*block.textList(), block) + QLatin1Char('\t'));
    for (const auto &[block, marker] : items) {
        const QTextCharFormat look = markerFormat(block);
        block.textList()->remove(block);
        QTextBlockFormat format = block.blockFormat();
        const QPointF indents = format.property(ListIndentsProperty).toPointF();
        format.setIndent(0);
        format.setLeftMargin(indents.x());
        format.setTextIndent(indents.y());
        QTextCursor cursor(block);
        cursor.setBlockFormat(format);
        cursor.insertText(marker, look);
    }
}

void placeTabStops(QTextDocument &document) {
    // The model's own paragraphs come placed; list items that became text
    // just now and documents built in code do not.
    qv::zirur::placeTabStops(document, false);
    alignAtStops(document);
}

} // namespace qv::zirur::pdf
