// List markers as text and tab stops counted from the margin: see PdfTabStops.h.
#include "export/PdfTabStops.h"

#include "model/ParagraphDecor.h"
#include "model/TabStops.h"
#include "model/ZDocument.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>

#include <utility>
#include <vector>

namespace qv::zirur::pdf {

namespace {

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

// Where the text after a tab that found no decimal point aligns, as Word
// and LibreOffice align it: its leading number ends at the stop. Qt aligns
// only on a delimiter and sets text without one from the stop on; the
// character after the number serves, unless it comes earlier too.
QTextOption::Tab withoutPoint(QTextOption::Tab stop, QStringView after) {
    qsizetype end = 0;
    while (end < after.size() && after[end] == QLatin1Char(' '))
        ++end;
    const qsizetype start = end;
    while (end < after.size() &&
           (after[end].isDigit() || QStringView(u"+-.,'\u00A0").contains(after[end])))
        ++end;
    if (end == start || end == after.size() || after.left(end).contains(after[end])) {
        stop.type = QTextOption::RightTab;
        return stop;
    }
    stop.delimiter = after[end];
    return stop;
}

// Decimal stops in paragraphs whose text after the tab has no point.
void alignNumbersWithoutPoint(QTextDocument &document) {
    QTextCursor cursor(&document);
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        QTextBlockFormat format = block.blockFormat();
        QList<QTextOption::Tab> stops = format.tabPositions();
        const QString text = block.text();
        const qsizetype tab = text.indexOf(QLatin1Char('\t'));
        // One tab, to a stop of its own: which stop it reaches is then clear
        // enough without the layout.
        if (tab < 0 || text.indexOf(QLatin1Char('\t'), tab + 1) >= 0)
            continue;
        bool changed = false;
        const QStringView after = QStringView(text).mid(tab + 1);
        for (QTextOption::Tab &stop : stops)
            if (stop.type == QTextOption::DelimiterTab && !after.contains(stop.delimiter)) {
                stop = withoutPoint(stop, after);
                changed = true;
            }
        if (!changed)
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
    alignNumbersWithoutPoint(document);
}

} // namespace qv::zirur::pdf
