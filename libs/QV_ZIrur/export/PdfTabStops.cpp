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
}

} // namespace qv::zirur::pdf
