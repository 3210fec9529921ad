// Builds the document from Editor Format lines (see RvfBuilder.h), refusing
// whatever the writer would not have written.
#include "rvf/RvfBuilder.h"

#include "ZError.h"
#include "model/Budgets.h"
#include "model/CellSides.h"
#include "model/FontFamilies.h"
#include "model/TabStops.h"
#include "rvf/RvfNames.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextList>
#include <QTextTable>
#include <QUrl>

#include <limits>
#include <utility>

namespace qv::zirur {

namespace {

// Pictures larger than this are not part of a letter.
constexpr qsizetype cMaxImageBytes = qsizetype(64) * 1024 * 1024;

} // namespace

TRvfBuilder::TRvfBuilder(const QString &fileName, int version)
    : TRvfValues(fileName)
    , FDocument(std::make_unique<TDocument>())
    , FSection(FDocument->text())
    , FCursor(FDocument->text())
    , FVersion(version) {}

void TRvfBuilder::charge(qint64 &used, qint64 amount, qint64 limit, const char *what,
                         qint64 offset) const {
    used += amount;
    if (used > limit)
        fail(offset, overBudget(what, limit));
}

void TRvfBuilder::add(const TRvfLine &line) {
    readLine(line.keyword, line.items, line.offset);
}

void TRvfBuilder::end(qint64 offset) const {
    if (!FLevels.isEmpty())
        fail(offset, QStringLiteral("the file ends inside a table (missing \"endtable\")"));
}

std::unique_ptr<TDocument> TRvfBuilder::document() {
    if (FSectionMark > int(FDocument->sections.size()))
        fail(FSectionMarkOffset, QStringLiteral("a paragraph starts section %1, but the file has "
                                                "%2 \"section\" line(s)")
                                     .arg(FSectionMark)
                                     .arg(FDocument->sections.size()));
    placeTabStops(*FDocument);
    return std::move(FDocument);
}

// Sets a border or padding attribute on its side of a cell ("border-top",
// "border-left-style", "padding-right", ...); false when the name is none of them.
bool TRvfBuilder::cellSideValue(QTextTableCellFormat &format, const TRvfItem &item) const {
    for (const TCellSide &s : cCellSides) {
        const QString border = QStringLiteral("border-") + QLatin1String(s.name);
        if (item.name == border)
            format.setProperty(s.width, numberValue(item, 0, 1000));
        else if (item.name == border + QStringLiteral("-style"))
            format.setProperty(s.style, nameValue(item, cRvfBorderStyles));
        else if (item.name == border + QStringLiteral("-color"))
            format.setProperty(s.brush, QBrush(colorValue(item)));
        else if (item.name == QStringLiteral("padding-") + QLatin1String(s.name))
            format.setProperty(s.padding, numberValue(item, 0, 1000));
        else
            continue;
        return true;
    }
    return false;
}

QTextCharFormat TRvfBuilder::charFormat(const QList<TRvfItem> &items, int positional) const {
    QTextCharFormat format;
    for (int k = positional; k < items.size(); ++k) {
        const TRvfItem &item = items[k];
        const QString &n = item.name;
        if (n.isEmpty()) {
            fail(item.offset, QStringLiteral("unexpected extra string"));
        } else if (n == QLatin1String("font")) {
            const QString name = stringValue(item);
            format.setFontFamilies(fontFamilies(name));
            applyNamedStyle(format, name);
        } else if (n == QLatin1String("size")) {
            format.setFontPointSize(numberValue(item, 0.5, 1638));
        } else if (n == QLatin1String("bold")) {
            flag(item);
            format.setFontWeight(QFont::Bold);
        } else if (n == QLatin1String("italic")) {
            flag(item);
            format.setFontItalic(true);
        } else if (n == QLatin1String("underline")) {
            flag(item);
            format.setFontUnderline(true);
        } else if (n == QLatin1String("strike")) {
            flag(item);
            format.setFontStrikeOut(true);
        } else if (n == QLatin1String("color")) {
            format.setForeground(colorValue(item));
        } else if (n == QLatin1String("background") && FVersion >= 2) {
            format.setBackground(colorValue(item));
        } else if (n == QLatin1String("field-code") && FVersion >= 3) {
            format.setProperty(FieldCodeProperty, stringValue(item));
        } else if (n == QLatin1String("field-language") && FVersion >= 3) {
            format.setProperty(FieldLanguageProperty, intValue(item, 0, 65535));
        } else if (n == QLatin1String("href") && FVersion >= 2) {
            format.setAnchor(true);
            format.setAnchorHref(stringValue(item));
        } else if (n == QLatin1String("valign")) {
            if (item.value == QLatin1String("super") && !item.quoted)
                format.setVerticalAlignment(QTextCharFormat::AlignSuperScript);
            else if (item.value == QLatin1String("sub") && !item.quoted)
                format.setVerticalAlignment(QTextCharFormat::AlignSubScript);
            else
                fail(item.offset, QStringLiteral("\"valign\" needs super or sub"));
        } else {
            fail(item.offset, QStringLiteral("unknown attribute \"%1\"").arg(n));
        }
    }
    return format;
}

void TRvfBuilder::needParagraph(const QString &keyword, qint64 offset) const {
    if (!FInParagraph)
        fail(offset, FAnyParagraph
                         ? QStringLiteral("\"%1\" outside a paragraph").arg(keyword)
                         : QStringLiteral("\"%1\" before the first paragraph").arg(keyword));
}

void TRvfBuilder::readTabs(const TRvfItem &item, QTextBlockFormat &format) const {
    QList<QTextOption::Tab> tabs;
    QList<TTabLeader> leaders;
    for (const QString &part : stringValue(item).split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const QStringList pieces = part.split(QLatin1Char(':'));
        bool ok = false, typeOk = false, leaderOk = pieces.size() == 2;
        const qreal position = pieces[0].toDouble(&ok);
        const int type = rvfValueOf(cRvfTabTypes, pieces.value(1), &typeOk);
        const int leader =
            pieces.size() == 3 ? rvfValueOf(cRvfTabLeaders, pieces[2], &leaderOk) : 0;
        if (!ok || !typeOk || !leaderOk || position < 0 || position > 100000)
            fail(item.offset, QStringLiteral("\"tabs\" needs position:type or "
                                             "position:type:leader such as \"96:left "
                                             "200:right:dot\""));
        tabs.append(QTextOption::Tab(position, static_cast<QTextOption::TabType>(type)));
        leaders.append(static_cast<TTabLeader>(leader));
    }
    format.setTabPositions(tabs);
    setTabLeaders(format, leaders);
}

void TRvfBuilder::readParagraphBorder(const TRvfItem &item, TParaBorders &borders) const {
    for (const TBorderSide side : cBorderSides) {
        const QString name = QStringLiteral("border-") + QLatin1String(cRvfBorderSides[side]);
        if (!item.name.startsWith(name))
            continue;
        TParaBorder &border = borders[std::size_t(side)];
        const QStringView rest = QStringView(item.name).mid(name.size());
        if (rest.isEmpty())
            border.style =
                static_cast<QTextFrameFormat::BorderStyle>(nameValue(item, cRvfBorderStyles));
        else if (rest == QLatin1String("-width"))
            border.widthPx = numberValue(item, 0, 1000);
        else if (rest == QLatin1String("-color"))
            border.color = colorValue(item);
        else if (rest == QLatin1String("-space"))
            border.spacePx = numberValue(item, 0, 1000);
        else
            break;
        return;
    }
    fail(item.offset, QStringLiteral("unknown attribute \"%1\"").arg(item.name));
}

void TRvfBuilder::readParagraph(const QList<TRvfItem> &items, qint64 offset) {
    if (!FSection)
        fail(offset, QStringLiteral("\"paragraph\" after \"section\": a header or footer first"));
    if (!FLevels.isEmpty() && !FLevels.last().inCell)
        fail(offset, QStringLiteral("\"paragraph\" inside a table but before its first \"cell\""));
    QTextBlockFormat format;
    TParaBorders borders;
    int listId = 0;
    QTextListFormat listFormat;
    listFormat.setStyle(QTextListFormat::ListDisc);
    for (const TRvfItem &item : items) {
        const QString &n = item.name;
        const bool v2 = FVersion >= 2;
        if (n == QLatin1String("align")) {
            format.setAlignment(alignmentValue(item));
        } else if (n == QLatin1String("left")) {
            format.setLeftMargin(rvfIndentValue(numberValue(item, -10000, 10000)));
        } else if (n == QLatin1String("right")) {
            format.setRightMargin(rvfIndentValue(numberValue(item, -10000, 10000)));
        } else if (n == QLatin1String("first")) {
            format.setTextIndent(rvfIndentValue(numberValue(item, -10000, 10000)));
        } else if (n == QLatin1String("before")) {
            format.setTopMargin(numberValue(item, 0, 10000));
        } else if (n == QLatin1String("after")) {
            format.setBottomMargin(numberValue(item, 0, 10000));
        } else if (v2 && n == QLatin1String("line-height")) {
            format.setLineHeight(numberValue(item, 0, 10000), format.lineHeightType());
        } else if (v2 && n == QLatin1String("line-height-type")) {
            format.setLineHeight(format.lineHeight(), nameValue(item, cRvfLineHeightTypes));
        } else if (FVersion >= 3 && n == QLatin1String("section") &&
                   FSection == FDocument->text()) {
            const int section = intValue(item, 1, 4096);
            format.setProperty(SectionStartProperty, section);
            if (section > FSectionMark) {
                FSectionMark = section;
                FSectionMarkOffset = item.offset;
            }
        } else if (v2 && n == QLatin1String("break-before")) {
            flag(item);
            format.setPageBreakPolicy(format.pageBreakPolicy() |
                                      QTextFormat::PageBreak_AlwaysBefore);
        } else if (v2 && n == QLatin1String("break-after")) {
            flag(item);
            format.setPageBreakPolicy(format.pageBreakPolicy() |
                                      QTextFormat::PageBreak_AlwaysAfter);
        } else if (FVersion >= 3 &&
                   (n == QLatin1String("keep-next") || n == QLatin1String("widow-control"))) {
            flag(item);
            format.setProperty(n.startsWith(u'k') ? KeepWithNextProperty : WidowControlProperty,
                               true);
        } else if (FVersion >= 3 && n == QLatin1String("contextual-space")) {
            format.setProperty(ContextualSpaceProperty,
                               intValue(item, 0, std::numeric_limits<int>::max()));
        } else if (v2 && n == QLatin1String("background")) {
            format.setBackground(colorValue(item));
        } else if (v2 && n == QLatin1String("tabs")) {
            readTabs(item, format);
        } else if (v2 && n.startsWith(QLatin1String("border-"))) {
            readParagraphBorder(item, borders);
        } else if (v2 && n == QLatin1String("list")) {
            listId = intValue(item, 1, 1000000);
        } else if (v2 && n == QLatin1String("list-style")) {
            listFormat.setStyle(
                static_cast<QTextListFormat::Style>(nameValue(item, cRvfListStyles)));
        } else if (v2 && n == QLatin1String("list-indent")) {
            listFormat.setIndent(intValue(item, 0, 100));
        } else if (v2 && n == QLatin1String("list-prefix")) {
            listFormat.setNumberPrefix(stringValue(item));
        } else if (v2 && n == QLatin1String("list-suffix")) {
            listFormat.setNumberSuffix(stringValue(item));
        } else if (FVersion >= 4 &&
                   (n == QLatin1String("item-left") || n == QLatin1String("item-first"))) {
            QPointF own = format.property(ListIndentsProperty).toPointF();
            (n == QLatin1String("item-left") ? own.rx() : own.ry()) =
                rvfIndentValue(numberValue(item, -10000, 10000));
            format.setProperty(ListIndentsProperty, own);
        } else if (FVersion >= 4 && n == QLatin1String("list-start")) {
            listFormat.setProperty(ListStartProperty, intValue(item, 0, cMaxListStart));
        } else {
            fail(item.offset, n.isEmpty() ? QStringLiteral("\"paragraph\" takes no string")
                                          : QStringLiteral("unknown attribute \"%1\"").arg(n));
        }
    }
    setParaBorders(format, borders);
    if (FFreshBlock)
        FCursor.setBlockFormat(format);
    else
        FCursor.insertBlock(format, QTextCharFormat());
    FFreshBlock = false;
    FInParagraph = true;
    FAnyParagraph = true;
    if (listId != 0) {
        auto found = FLists.constFind(listId);
        if (found == FLists.cend())
            FLists.insert(listId, FCursor.createList(listFormat));
        else
            (*found)->add(FCursor.block());
    }
}

void TRvfBuilder::readImage(const QList<TRvfItem> &items, qint64 offset) {
    if (FAnyParagraph || FSawHeader || FSawFooter)
        fail(offset, QStringLiteral("\"image\" must come before the first paragraph"));
    if (items.isEmpty() || !items[0].name.isEmpty() || items[0].value.isEmpty())
        fail(offset, QStringLiteral("\"image\" needs its name as a quoted string first"));
    const QString name = items[0].value;
    if (FImageNames.contains(name))
        fail(items[0].offset, QStringLiteral("the image \"%1\" is defined twice").arg(name));
    TImage image;
    bool sawData = false;
    for (int k = 1; k < items.size(); ++k) {
        const TRvfItem &item = items[k];
        const QString &n = item.name;
        if (n == QLatin1String("type")) {
            if (item.quoted || (item.value != QLatin1String("image/png") &&
                                item.value != QLatin1String("image/jpeg")))
                fail(item.offset, QStringLiteral("\"type\" needs image/png or image/jpeg"));
            image.mimeType = item.value.toLatin1();
        } else if (n == QLatin1String("width")) {
            image.pixelSize.setWidth(intValue(item, 0, 100000));
        } else if (n == QLatin1String("height")) {
            image.pixelSize.setHeight(intValue(item, 0, 100000));
        } else if (n == QLatin1String("display-width")) {
            image.displaySizePt.setWidth(numberValue(item, 0, 100000));
        } else if (n == QLatin1String("display-height")) {
            image.displaySizePt.setHeight(numberValue(item, 0, 100000));
        } else if (n == QLatin1String("data")) {
            const QString text = stringValue(item);
            if (text.size() > cMaxImageBytes / 3 * 4 + 4)
                fail(item.offset, QStringLiteral("the image is larger than %1 MB")
                                      .arg(cMaxImageBytes / (1024 * 1024)));
            const auto decoded = QByteArray::fromBase64Encoding(
                text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
            if (!decoded || text.contains(QLatin1Char('=')) != text.endsWith(QLatin1Char('=')))
                fail(item.offset, QStringLiteral("\"data\" is not valid base64"));
            image.bytes = *decoded;
            sawData = true;
        } else {
            fail(item.offset, n.isEmpty() ? QStringLiteral("unexpected extra string")
                                          : QStringLiteral("unknown attribute \"%1\"").arg(n));
        }
    }
    if (!sawData || image.mimeType.isEmpty())
        fail(offset, QStringLiteral("\"image\" needs type= and data="));
    // A picture given twice is decoded and counted once.
    QString documentName = FDocument->imageNameOf(image);
    if (documentName.isEmpty()) {
        const QSize pixels = imagePixelSize(image.bytes);
        if (pixels.isValid())
            charge(FPicturePixels, qint64(pixels.width()) * pixels.height(), cMaxPicturePixels,
                   "picture pixels", offset);
        documentName = FDocument->addImage(image);
    }
    FImageNames.insert(name, documentName);
}

void TRvfBuilder::readPicture(const QList<TRvfItem> &items, qint64 offset) {
    needParagraph(QStringLiteral("picture"), offset);
    if (items.isEmpty() || !items[0].name.isEmpty())
        fail(offset, QStringLiteral("\"picture\" needs an image name as a quoted string first"));
    const auto found = FImageNames.constFind(items[0].value);
    if (found == FImageNames.cend())
        fail(items[0].offset,
             QStringLiteral("the picture names the unknown image \"%1\"").arg(items[0].value));
    QTextImageFormat format;
    format.setName(*found);
    for (int k = 1; k < items.size(); ++k) {
        const TRvfItem &item = items[k];
        if (item.name == QLatin1String("width"))
            format.setWidth(numberValue(item, 0, 100000));
        else if (item.name == QLatin1String("height"))
            format.setHeight(numberValue(item, 0, 100000));
        else
            fail(item.offset, item.name.isEmpty()
                                  ? QStringLiteral("unexpected extra string")
                                  : QStringLiteral("unknown attribute \"%1\"").arg(item.name));
    }
    if (FSection != FDocument->text()) {
        // Headers and footers are documents of their own; they need the
        // picture too, the one the text decoded.
        const QUrl url(*found);
        if (!FSection->resource(QTextDocument::ImageResource, url).isValid())
            FSection->addResource(QTextDocument::ImageResource, url,
                                  FDocument->text()->resource(QTextDocument::ImageResource, url));
    }
    FCursor.insertImage(format);
}

void TRvfBuilder::readTable(const QList<TRvfItem> &items, qint64 offset) {
    needParagraph(QStringLiteral("table"), offset);
    int rows = 0, columns = 0;
    QTextTableFormat format;
    format.setBorder(0);
    format.setCellPadding(0);
    format.setCellSpacing(0);
    for (const TRvfItem &item : items) {
        const QString &n = item.name;
        if (n == QLatin1String("rows")) {
            rows = intValue(item, 1, 10000);
        } else if (n == QLatin1String("columns")) {
            columns = intValue(item, 1, 1000);
        } else if (n == QLatin1String("border")) {
            format.setBorder(numberValue(item, 0, 1000));
        } else if (n == QLatin1String("border-color")) {
            format.setBorderBrush(colorValue(item));
        } else if (n == QLatin1String("border-style")) {
            format.setBorderStyle(
                static_cast<QTextFrameFormat::BorderStyle>(nameValue(item, cRvfBorderStyles)));
        } else if (n == QLatin1String("padding")) {
            format.setCellPadding(numberValue(item, 0, 1000));
        } else if (n == QLatin1String("spacing")) {
            format.setCellSpacing(numberValue(item, 0, 1000));
        } else if (n == QLatin1String("align")) {
            format.setAlignment(alignmentValue(item));
        } else if (FVersion >= 3 && n == QLatin1String("left")) {
            format.setLeftMargin(numberValue(item, -10000, 10000));
        } else if (n == QLatin1String("collapse")) {
            flag(item);
            format.setBorderCollapse(true);
        } else if (n == QLatin1String("header-rows")) {
            format.setHeaderRowCount(intValue(item, 0, 10000));
        } else if (n == QLatin1String("width")) {
            format.setWidth(lengthValue(item.quoted ? QString() : item.value, item));
        } else if (n == QLatin1String("background")) {
            format.setBackground(colorValue(item));
        } else if (n == QLatin1String("widths")) {
            QList<QTextLength> widths;
            for (const QString &part :
                 stringValue(item).split(QLatin1Char(' '), Qt::SkipEmptyParts))
                widths.append(lengthValue(part, item));
            format.setColumnWidthConstraints(widths);
        } else {
            fail(item.offset, n.isEmpty() ? QStringLiteral("\"table\" takes no string")
                                          : QStringLiteral("unknown attribute \"%1\"").arg(n));
        }
    }
    if (rows == 0 || columns == 0)
        fail(offset, QStringLiteral("\"table\" needs rows= and columns="));
    if (FLevels.size() >= cMaxTableDepth)
        fail(offset, overBudget("tables inside each other", cMaxTableDepth));
    charge(FTableCells, qint64(rows) * columns, cMaxTableCells, "table cells", offset);
    QTextTable *table = FCursor.insertTable(rows, columns, format);
    FLevels.append({table, false});
    FInParagraph = false;
}

void TRvfBuilder::readCell(const QList<TRvfItem> &items, qint64 offset) {
    if (FLevels.isEmpty())
        fail(offset, QStringLiteral("\"cell\" outside a table"));
    QTextTable *table = FLevels.last().table;
    int row = -1, column = -1, rowSpan = 1, columnSpan = 1;
    QTextTableCellFormat format;
    for (const TRvfItem &item : items) {
        const QString &n = item.name;
        if (n == QLatin1String("row")) {
            row = intValue(item, 0, table->rows() - 1);
        } else if (n == QLatin1String("column")) {
            column = intValue(item, 0, table->columns() - 1);
        } else if (n == QLatin1String("rowspan")) {
            rowSpan = intValue(item, 1, 10000);
        } else if (n == QLatin1String("colspan")) {
            columnSpan = intValue(item, 1, 1000);
        } else if (n == QLatin1String("background")) {
            format.setBackground(colorValue(item));
        } else if (n == QLatin1String("valign")) {
            if (item.value == QLatin1String("middle") && !item.quoted)
                format.setVerticalAlignment(QTextCharFormat::AlignMiddle);
            else if (item.value == QLatin1String("bottom") && !item.quoted)
                format.setVerticalAlignment(QTextCharFormat::AlignBottom);
            else
                fail(item.offset, QStringLiteral("\"valign\" needs middle or bottom"));
        } else if (FVersion >= 3 && n == QLatin1String("row-height")) {
            format.setProperty(RowHeightProperty, numberValue(item, -10000, 10000));
        } else if (FVersion >= 3 &&
                   (n == QLatin1String("row-keep") || n == QLatin1String("row-keep-next"))) {
            flag(item);
            format.setProperty(n == QLatin1String("row-keep") ? RowKeepTogetherProperty
                                                              : RowKeepWithNextProperty,
                               true);
        } else if (!cellSideValue(format, item)) {
            fail(item.offset, n.isEmpty() ? QStringLiteral("\"cell\" takes no string")
                                          : QStringLiteral("unknown attribute \"%1\"").arg(n));
        }
    }
    if (row < 0 || column < 0)
        fail(offset, QStringLiteral("\"cell\" needs row= and column="));
    if (row + rowSpan > table->rows() || column + columnSpan > table->columns())
        fail(offset, QStringLiteral("the cell at row %1, column %2 reaches beyond the table")
                         .arg(row)
                         .arg(column));
    QTextTableCell cell = table->cellAt(row, column);
    if (cell.row() != row || cell.column() != column)
        fail(offset, QStringLiteral("the cell at row %1, column %2 lies inside a merged cell")
                         .arg(row)
                         .arg(column));
    if (rowSpan > 1 || columnSpan > 1) {
        for (int r = row; r < row + rowSpan; ++r)
            for (int c = column; c < column + columnSpan; ++c) {
                const QTextTableCell covered = table->cellAt(r, c);
                if (covered.row() != r || covered.column() != c ||
                    covered.firstPosition() != covered.lastPosition())
                    fail(offset, QStringLiteral("the cell at row %1, column %2 overlaps "
                                                "another merged or filled cell")
                                     .arg(row)
                                     .arg(column));
            }
        // Qt goes over the whole table after a merge.
        charge(FMergeWork, qint64(table->rows()) * table->columns(), cMaxMergeWork,
               "cells visited merging cells", offset);
        table->mergeCells(row, column, rowSpan, columnSpan);
        cell = table->cellAt(row, column);
    }
    cell.setFormat(format);
    FCursor = cell.firstCursorPosition();
    FLevels.last().inCell = true;
    FFreshBlock = true;
    FInParagraph = false;
}

void TRvfBuilder::readPage(const QList<TRvfItem> &items, TSectionSetup &section, bool ofSection) {
    TPageSetup &page = section.page;
    const bool v3 = FVersion >= 3;
    for (const TRvfItem &item : items) {
        const QString &n = item.name;
        if (n == QLatin1String("width"))
            page.sizePt.setWidth(numberValue(item, 36, 14400));
        else if (n == QLatin1String("height"))
            page.sizePt.setHeight(numberValue(item, 36, 14400));
        else if (n == QLatin1String("left"))
            page.marginsPt.setLeft(numberValue(item, 0, 7200));
        else if (n == QLatin1String("top"))
            page.marginsPt.setTop(numberValue(item, 0, 7200));
        else if (n == QLatin1String("right"))
            page.marginsPt.setRight(numberValue(item, 0, 7200));
        else if (n == QLatin1String("bottom"))
            page.marginsPt.setBottom(numberValue(item, 0, 7200));
        else if (v3 && n == QLatin1String("header"))
            page.headerPt = numberValue(item, 0, 7200);
        else if (v3 && n == QLatin1String("footer"))
            page.footerPt = numberValue(item, 0, 7200);
        else if (v3 && n == QLatin1String("title-page")) {
            flag(item);
            section.titlePage = true;
        } else if (v3 && n == QLatin1String("page-start"))
            section.numbering.start = intValue(item, 0, cMaxPageNumber);
        else if (v3 && n == QLatin1String("page-restart")) {
            flag(item);
            section.numbering.restart = true;
        } else if (v3 && n == QLatin1String("page-format"))
            section.numbering.format = TPageNumberFormat(nameValue(item, cRvfPageNumberFormats));
        else if (ofSection && n == QLatin1String("start"))
            static_cast<TSection &>(section).start =
                TSectionStart(nameValue(item, cRvfSectionStarts));
        else
            fail(item.offset, n.isEmpty() ? QStringLiteral("\"page\" takes no string")
                                          : QStringLiteral("unknown attribute \"%1\"").arg(n));
    }
}

void TRvfBuilder::readSectionLine(const QList<TRvfItem> &items, qint64 offset) {
    if (!FLevels.isEmpty())
        fail(offset, QStringLiteral("\"section\" inside a table (missing \"endtable\")"));
    if (FDocument->sections.size() >= 4096)
        fail(offset, QStringLiteral("more than 4096 sections"));
    FDocument->sections.emplace_back();
    readPage(items, FDocument->sections.back(), true);
    std::fill(std::begin(FSawFrame), std::end(FSawFrame), false);
    FSawHeader = FSawFooter = true; // the body is over
    FSection = nullptr;             // until its header or footer starts
    FInParagraph = false;
}

void TRvfBuilder::startSection(const QString &keyword, const QList<TRvfItem> &items,
                               qint64 offset) {
    const bool isHeader = keyword == QLatin1String("header");
    if (!FLevels.isEmpty())
        fail(offset, QStringLiteral("\"%1\" inside a table (missing \"endtable\")").arg(keyword));
    TPageKind kind = TPageKind::All;
    for (const TRvfItem &item : items) {
        if (FVersion >= 3 &&
            (item.name == QLatin1String("first") || item.name == QLatin1String("left"))) {
            flag(item);
            kind = item.name == QLatin1String("first") ? TPageKind::First : TPageKind::Left;
        } else {
            fail(item.offset, QStringLiteral("\"%1\" takes only first or left").arg(keyword));
        }
    }
    if (FVersion >= 3) {
        bool &seen = FSawFrame[int(kind) * 2 + (isHeader ? 0 : 1)];
        if (seen)
            fail(offset,
                 QStringLiteral("a second \"%1\" of this kind in one section").arg(keyword));
        seen = true;
    } else if (FSawFooter || (isHeader && FSawHeader)) {
        fail(offset, QStringLiteral("\"%1\" is out of order: the body, then header, then footer, "
                                    "each once")
                         .arg(keyword));
    }
    (isHeader ? FSawHeader : FSawFooter) = true;
    auto &section =
        sectionSetup(*FDocument, int(FDocument->sections.size())).frame(kind, !isHeader);
    section = std::make_unique<QTextDocument>();
    FSection = section.get();
    FCursor = QTextCursor(FSection);
    FFreshBlock = true;
    FInParagraph = false;
    FAnyParagraph = false;
    FLists.clear();
}

void TRvfBuilder::readInfoLine(int which, const QList<TRvfItem> &items, qint64 offset) {
    const QString keyword = QLatin1String(cRvfInfoLines[which]);
    if (FAnyParagraph || FSawHeader || FSawFooter)
        fail(offset, QStringLiteral("\"%1\" must come before the first paragraph").arg(keyword));
    if (std::exchange(FSawInfo[which], true))
        fail(offset, QStringLiteral("\"%1\" is given twice").arg(keyword));
    const QString value = onlyString(keyword, items, offset);
    if (which >= 2) {
        const QDateTime when = rvfDateTime(value);
        if (!when.isValid())
            fail(items[0].offset, QStringLiteral("\"%1\" needs a date and time as "
                                                 "yyyy-MM-ddTHH:mm:ss, not \"%2\"")
                                      .arg(keyword, value.left(24)));
        (which == 2 ? FDocument->created : FDocument->saved) = when;
        return;
    }
    if (value.size() > cMaxTitleChars)
        fail(items[0].offset,
             overBudget(which == 0 ? "characters in the title" : "characters in the author",
                        cMaxTitleChars));
    (which == 0 ? FDocument->title : FDocument->author) = value;
}

void TRvfBuilder::readDocumentFlag(const QString &keyword, const QList<TRvfItem> &items,
                                   qint64 offset) {
    if (FAnyParagraph || FSawHeader || FSawFooter || !items.isEmpty())
        fail(offset, QStringLiteral("\"%1\" takes nothing and comes before the first paragraph")
                         .arg(keyword));
    if (keyword == QLatin1String("facing-pages"))
        FDocument->facingPages = true;
    else
        FDocument->justifyBeforeLineBreaks = false;
}

void TRvfBuilder::readLine(const QString &keyword, const QList<TRvfItem> &items, qint64 offset) {
    const bool v2 = FVersion >= 2;
    for (int which = 0; which < int(std::size(cRvfInfoLines)); ++which)
        if (keyword == QLatin1String(cRvfInfoLines[which]) && (which < 2 || FVersion >= 3)) {
            readInfoLine(which, items, offset);
            return;
        }
    if (keyword == QLatin1String("paragraph")) {
        readParagraph(items, offset);
        return;
    }
    if (keyword == QLatin1String("text") || keyword == QLatin1String("field")) {
        needParagraph(keyword, offset);
        const bool isField = keyword == QLatin1String("field");
        const int positional = isField ? 2 : 1;
        for (int k = 0; k < positional; ++k)
            if (k >= items.size() || !items[k].name.isEmpty())
                fail(offset, QStringLiteral("\"%1\" needs %2 quoted string(s) first")
                                 .arg(keyword)
                                 .arg(positional));
        const QTextCharFormat format = charFormat(items, positional);
        if (!isField) {
            const QString &text = items[0].value;
            if (text.isEmpty())
                fail(items[0].offset, QStringLiteral("\"text\" with an empty string"));
            if (text.contains(QChar::ParagraphSeparator) ||
                text.contains(QChar(cEmptyFieldMarker)) ||
                text.contains(QChar::ObjectReplacementCharacter) || text.contains(QChar(0xFDD0)) ||
                text.contains(QChar(0xFDD1)))
                fail(items[0].offset, QStringLiteral("\"text\" holds a reserved character"));
            charge(FTextChars, text.size(), cMaxTextChars, "characters of text", items[0].offset);
            FCursor.insertText(text, format);
        } else {
            if (items[0].value.isEmpty())
                fail(items[0].offset, QStringLiteral("a field needs a key"));
            charge(FTextChars, items[1].value.size(), cMaxTextChars, "characters of text",
                   items[1].offset);
            insertField(FCursor, items[0].value, items[1].value, format);
        }
        return;
    }
    if (v2 && keyword == QLatin1String("page")) {
        if (FSawPage || FAnyParagraph || FSawHeader || FSawFooter)
            fail(offset, QStringLiteral("\"page\" must come once, before the first paragraph"));
        FSawPage = true;
        readPage(items, *FDocument, false);
        return;
    }
    if (v2 && keyword == QLatin1String("image")) {
        readImage(items, offset);
        return;
    }
    if (v2 && keyword == QLatin1String("picture")) {
        readPicture(items, offset);
        return;
    }
    if (v2 && keyword == QLatin1String("table")) {
        readTable(items, offset);
        return;
    }
    if (v2 && keyword == QLatin1String("cell")) {
        readCell(items, offset);
        return;
    }
    if (v2 && keyword == QLatin1String("endtable")) {
        if (FLevels.isEmpty())
            fail(offset, QStringLiteral("\"endtable\" without a table"));
        if (!items.isEmpty())
            fail(offset, QStringLiteral("\"endtable\" takes nothing"));
        QTextTable *table = FLevels.takeLast().table;
        FCursor.setPosition(table->lastPosition() + 1);
        FFreshBlock = true;
        FInParagraph = false;
        return;
    }
    if (v2 && (keyword == QLatin1String("header") || keyword == QLatin1String("footer"))) {
        startSection(keyword, items, offset);
        return;
    }
    if (FVersion >= 3 && keyword == QLatin1String("section")) {
        readSectionLine(items, offset);
        return;
    }
    if ((FVersion >= 3 && keyword == QLatin1String("facing-pages")) ||
        (FVersion >= 4 && keyword == QLatin1String("no-widen-before-break"))) {
        readDocumentFlag(keyword, items, offset);
        return;
    }
    fail(offset, QStringLiteral("unknown line \"%1\"").arg(keyword));
}

} // namespace qv::zirur
