// List markers as text and tab stops counted from the margin: see PdfTabStops.h.
#include "export/PdfTabStops.h"

#include "model/ParagraphDecor.h"
#include "model/Units.h"
#include "model/ZDocument.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace qv::zirur::pdf {

namespace {

// Default stops added at most, enough for any page's width.
constexpr int cMaxDefaultStops = 200;

QString markerText(const QTextList &list, const QTextBlock &block) {
    switch (list.format().style()) {
    case QTextListFormat::ListDisc:
        return QStringLiteral("\u2022");
    case QTextListFormat::ListCircle:
        return QStringLiteral("\u25E6");
    case QTextListFormat::ListSquare:
        return QStringLiteral("\u25AA");
    default:
        return list.itemText(block);
    }
}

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

struct TStop {
    QTextOption::Tab tab;
    TTabLeader leader = TTabLeader::None;
};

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
    qreal distance = document.defaultTextOption().tabStopDistance();
    if (distance <= 0)
        distance = 80; // Qt's own
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        QTextBlockFormat format = block.blockFormat();
        // Stops are in the model's pixels, indents in layout units (Units.h).
        const qreal left = units::pixelsFromLayoutUnits(format.leftMargin());
        const qreal first = units::pixelsFromLayoutUnits(format.textIndent());
        const qreal start = left + first; // where the first line starts
        if ((start == 0 && first >= 0) || block.textList() || format.indent() != 0 ||
            !block.text().contains(QLatin1Char('\t')))
            continue;
        const QList<QTextOption::Tab> tabs = format.tabPositions();
        const QList<TTabLeader> leaders = tabLeaders(format);
        std::vector<TStop> stops;
        qreal last = 0;
        for (qsizetype i = 0; i < tabs.size(); ++i) {
            stops.push_back({tabs[i], leaders[i]});
            last = std::max(last, tabs[i].position);
        }
        const auto at = [&](qreal x) {
            return std::any_of(stops.cbegin(), stops.cend(),
                               [x](const TStop &s) { return std::abs(s.tab.position - x) < 0.5; });
        };
        if (first < 0 && left > 0 && !at(left))
            stops.push_back({QTextOption::Tab(left, QTextOption::LeftTab), TTabLeader::None});
        for (int k = int(std::floor(last / distance)) + 1, added = 0; added < cMaxDefaultStops;
             ++k, ++added)
            stops.push_back(
                {QTextOption::Tab(k * distance, QTextOption::LeftTab), TTabLeader::None});
        std::stable_sort(stops.begin(), stops.end(), [](const TStop &a, const TStop &b) {
            return a.tab.position < b.tab.position;
        });
        QList<QTextOption::Tab> placed;
        QList<TTabLeader> placedLeaders;
        for (TStop &stop : stops) {
            stop.tab.position -= start;
            if (stop.tab.position <= 0)
                continue; // behind the line's start: never the next stop
            placed.append(stop.tab);
            placedLeaders.append(stop.leader);
        }
        format.setTabPositions(placed);
        setTabLeaders(format, placedLeaders);
        QTextCursor(block).setBlockFormat(format);
    }
}

} // namespace qv::zirur::pdf
