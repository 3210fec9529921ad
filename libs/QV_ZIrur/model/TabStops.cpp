// Tab stops counted from the line's start, the file's kept: see TabStops.h.
#include "model/TabStops.h"

#include "model/Units.h"
#include "model/ZDocument.h"

#include <QSet>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>

#include <algorithm>
#include <cmath>
#include <vector>

namespace qv::zirur {

namespace {

// Default stops reach past the widest page a reader accepts, where no line
// can go; at most this many, whatever the distance.
constexpr int cMaxDefaultStops = 200;
constexpr qreal cStopsReach = units::pixelsFromTwips(units::cMaxTwips);
// Stops placed at most in one text, a format that blocks share counted
// once: every differently indented paragraph holds its own list, and a
// crafted file of thousands of them would otherwise claim hundreds of MB.
constexpr qsizetype cMaxPlacedStops = 1'000'000;

struct TStop {
    QTextOption::Tab tab;
    TTabLeader leader = TTabLeader::None;
};

// The stops counted from `start`, the first line's start; `left` and `first`
// are the block's indents, all in the model's pixels.
void placeBlockStops(QTextBlockFormat &format, qreal left, qreal first, qreal distance) {
    const qreal start = left + first;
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
    for (int k = int(std::floor(last / distance)) + 1, added = 0;
         added < cMaxDefaultStops && (k - 1) * distance <= cStopsReach; ++k, ++added)
        stops.push_back({QTextOption::Tab(k * distance, QTextOption::LeftTab), TTabLeader::None});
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
}

} // namespace

void placeTabStops(QTextDocument &document, bool inModel) {
    qreal distance = document.defaultTextOption().tabStopDistance();
    if (distance <= 0)
        distance = 80; // Qt's own
    QSet<int> counted; // formats whose stops are counted
    qsizetype placedStops = 0;
    for (QTextBlock block = document.begin(); block.isValid() && placedStops < cMaxPlacedStops;
         block = block.next()) {
        QTextBlockFormat format = block.blockFormat();
        // Stops are in the model's pixels, indents in layout units (Units.h).
        const qreal left = units::pixelsFromLayoutUnits(format.leftMargin());
        const qreal first = units::pixelsFromLayoutUnits(format.textIndent());
        if ((left + first == 0 && first >= 0) || block.textList() || format.indent() != 0 ||
            format.hasProperty(FileTabStopsProperty) ||
            (!inModel && !block.text().contains(QLatin1Char('\t'))))
            continue;
        if (inModel) {
            const QVariant set = format.property(QTextFormat::TabPositions);
            // An empty list still marks the block placed.
            format.setProperty(FileTabStopsProperty, set.isValid() ? set : QVariantList());
            if (format.hasProperty(TabLeadersProperty))
                format.setProperty(FileTabLeadersProperty, format.property(TabLeadersProperty));
        }
        placeBlockStops(format, left, first, distance);
        QTextCursor(block).setBlockFormat(format);
        if (!counted.contains(block.blockFormatIndex())) {
            counted.insert(block.blockFormatIndex());
            placedStops += format.tabPositions().size();
        }
    }
}

void placeTabStops(TDocument &document) {
    // Part of reading, not an edit: none of it goes on the undo stack (which
    // is empty right after reading, so turning it off loses nothing).
    const auto place = [](QTextDocument &text) {
        const bool undo = text.isUndoRedoEnabled();
        text.setUndoRedoEnabled(false);
        placeTabStops(text, true);
        text.setUndoRedoEnabled(undo);
    };
    place(*document.text());
    for (QTextDocument *frame : allFrames(document))
        place(*frame);
}

QList<QTextOption::Tab> fileTabStops(const QTextBlockFormat &format) {
    if (!format.hasProperty(FileTabStopsProperty))
        return format.tabPositions();
    QTextBlockFormat file;
    file.setProperty(QTextFormat::TabPositions, format.property(FileTabStopsProperty));
    return file.tabPositions();
}

bool hasFileTabLeaders(const QTextBlockFormat &format) {
    if (format.hasProperty(FileTabStopsProperty))
        return format.hasProperty(FileTabLeadersProperty);
    return format.hasProperty(TabLeadersProperty);
}

QList<TTabLeader> fileTabLeaders(const QTextBlockFormat &format) {
    if (!format.hasProperty(FileTabStopsProperty))
        return tabLeaders(format);
    QTextBlockFormat file;
    file.setProperty(QTextFormat::TabPositions, format.property(FileTabStopsProperty));
    file.setProperty(TabLeadersProperty, format.stringProperty(FileTabLeadersProperty));
    return tabLeaders(file);
}

qsizetype numberEnd(QStringView after) {
    qsizetype end = 0;
    while (end < after.size() && after[end] == QLatin1Char(' '))
        ++end;
    const qsizetype start = end;
    while (end < after.size() &&
           (after[end].isDigit() || QStringView(u"+-.,'\u00A0").contains(after[end])))
        ++end;
    if (end == start || end == after.size() || after.left(end).contains(after[end]))
        return -1;
    return end;
}

} // namespace qv::zirur
