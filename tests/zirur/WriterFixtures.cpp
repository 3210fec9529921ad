/*
 * Builds two documents in memory through QTextCursor calls, with pictures painted or computed at
 * run time instead of loaded from disk. Each builder creates a TDocument and moves one main cursor
 * from top to bottom, so the order of the calls is the order of the content. A picture takes two
 * steps: its encoded bytes are registered with the document, and the name this returns goes into
 * the text as an image format. Table cells are filled through cursors of their own, and the main
 * cursor has to be moved to the end of the text before more can follow a table.
 */
#include "WriterFixtures.h"

#include "model/ZDocument.h"

#include <QBuffer>
#include <QColor>
#include <QImage>
#include <QPainter>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>
#include <QTextTable>

using namespace qv::zirur;

namespace zirurtest {

namespace {

// The buffer writes straight into bytes, so bytes is declared first and outlives it. For JPEG the
// 90 is a high quality with some loss, so decoded pixels may differ slightly from the ones that
// were set.
QByteArray encoded(const QImage &image, const char *format) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format, 90);
    return bytes;
}

// The pixel size is read back by decoding the bytes, so it matches what a reader of the picture
// will see. Bytes that do not decode would give a size of 0 x 0. The returned name is what
// insertPicture needs to refer to the picture.
QString addPicture(TDocument &document, const QByteArray &bytes, const QByteArray &mime,
                   QSizeF displayPt) {
    TImage image;
    image.bytes = bytes;
    image.mimeType = mime;
    image.pixelSize = QImage::fromData(bytes).size();
    image.displaySizePt = displayPt;
    return document.addImage(image);
}

// The name has to come from addPicture on the same document, since the text holds only this
// reference and not the bytes. A display size of 72 x 36 pt becomes 96 x 48 here.
void insertPicture(QTextCursor &cursor, const QString &name, QSizeF displayPt) {
    QTextImageFormat format;
    format.setName(name);
    // Image sizes are in 1/96 inch.
    format.setWidth(displayPt.width() * 96 / 72);
    format.setHeight(displayPt.height() * 96 / 72);
    cursor.insertImage(format);
}

// Sets just the family and the size and leaves weight, colour and the rest unset. Copies of the
// result can therefore serve as a base to which a run adds its own properties.
QTextCharFormat font(const QString &family, qreal size) {
    QTextCharFormat format;
    format.setFontFamilies(QStringList{family});
    format.setFontPointSize(size);
    return format;
}

} // namespace

QByteArray pngLogo() {
    QImage image(48, 24, QImage::Format_ARGB32);
    // A new QImage has undefined pixels, so the fill also gives the area around the two shapes a
    // known, fully transparent value.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(QColor(31, 73, 125));
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(QRectF(2, 2, 20, 20));
    painter.setBrush(QColor(200, 60, 40));
    painter.drawRect(QRectF(26, 4, 18, 16));
    // Painting has to be finished before the image is encoded.
    painter.end();
    return encoded(image, "PNG");
}

QByteArray jpegPhoto() {
    QImage image(64, 40, QImage::Format_RGB32);
    // The colour changes with x and y, so a flipped or cropped picture can be told apart. The
    // largest values are 63 * 4 = 252 and 39 * 6 = 234, which keeps both channels within 255.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb(x * 4, y * 6, 128));
    return encoded(image, "JPEG");
}

std::unique_ptr<TDocument> richDocument() {
    auto document = std::make_unique<TDocument>();
    // The angle brackets, ampersand and quotes have a meaning in markup, so a writer that puts the
    // title into HTML or XML has to escape them.
    document->title = QStringLiteral("Angebot <Nr. 7> & \"Sommer\"");
    document->author = QStringLiteral("Zörez & Söhne");
    document->page.sizePt = QSizeF(612, 792); // US Letter
    // The order is left, top, right, bottom. Top (60) and bottom (66) differ, so swapping them
    // would show.
    document->page.marginsPt = QMarginsF(54, 60, 54, 66);
    // Header and footer are text documents of their own, owned by the TDocument, and stay out of
    // the main text. The temporary cursors are needed only for the one insertion.
    document->header = std::make_unique<QTextDocument>();
    QTextCursor(document->header.get())
        .insertText(QStringLiteral("Kopfzeile Quorvane"), font(QStringLiteral("DejaVu Sans"), 9));
    document->footer = std::make_unique<QTextDocument>();
    QTextCursor(document->footer.get())
        .insertText(QStringLiteral("Fußzeile Köln"), font(QStringLiteral("DejaVu Sans"), 9));

    QTextCursor cursor(document->text());
    const QTextCharFormat body = font(QStringLiteral("DejaVu Sans"), 11);
    QTextBlockFormat right;
    right.setAlignment(Qt::AlignRight);
    // A new text document already has one empty block, so the first paragraph formats that block
    // instead of inserting another.
    cursor.setBlockFormat(right);
    const QSizeF logoPt(72, 36);
    // The logo has 48 x 24 pixels and is shown at 72 x 36 pt, the same 2:1 shape. Pixel size and
    // display size differ, so a writer cannot pass one off as the other.
    insertPicture(cursor, addPicture(*document, pngLogo(), "image/png", logoPt), logoPt);

    QTextBlockFormat plain;
    plain.setBottomMargin(6);
    QTextOption::Tab tab(96, QTextOption::LeftTab);
    plain.setTabPositions({tab});
    // Passing a block format replaces the right alignment of the logo's block, which an
    // insertBlock without arguments would carry over.
    cursor.insertBlock(plain, body);
    insertField(cursor, QStringLiteral("Anrede"), fieldPlaceholder(QStringLiteral("Anrede")), body);
    cursor.insertText(QStringLiteral(" "), body);
    QTextCharFormat bold = body;
    bold.setFontWeight(QFont::Bold);
    insertField(cursor, QStringLiteral("Name"), fieldPlaceholder(QStringLiteral("Name")), bold);
    // U+2028 breaks the line inside the same block, where a newline character would start a new
    // paragraph.
    cursor.insertText(QStringLiteral(",\tKundennr.\u2028zweite Zeile"), body);

    cursor.insertBlock(plain, body);
    cursor.insertText(QStringLiteral("Normal "), body);
    // Each styled run starts from a copy of body, so italic, strike-out or a raised position does
    // not leak into the next run.
    QTextCharFormat styled = body;
    styled.setFontItalic(true);
    styled.setFontUnderline(true);
    styled.setForeground(QColor(0x1f, 0x49, 0x7d));
    cursor.insertText(QStringLiteral("kursiv"), styled);
    QTextCharFormat marked = body;
    marked.setBackground(QColor(255, 255, 0));
    marked.setFontStrikeOut(true);
    cursor.insertText(QStringLiteral(" markiert"), marked);
    QTextCharFormat super = body;
    super.setVerticalAlignment(QTextCharFormat::AlignSuperScript);
    cursor.insertText(QStringLiteral("2"), super);
    QTextCharFormat sub = body;
    sub.setVerticalAlignment(QTextCharFormat::AlignSubScript);
    cursor.insertText(QStringLiteral("x"), sub);
    cursor.insertText(QStringLiteral(" Grüße: Ωμέγα Ünïcödé € “quoted” "), body);
    QTextCharFormat link = body;
    link.setAnchor(true);
    // The address holds an ampersand and double quotes, which need escaping inside an attribute or
    // a quoted field argument.
    link.setAnchorHref(QStringLiteral("https://example.com/a?b=1&c=\"2\""));
    link.setForeground(QColor(0, 0, 255));
    link.setFontUnderline(true);
    cursor.insertText(QStringLiteral("Webseite"), link);
    cursor.insertText(QStringLiteral(" und "), body);
    // Looks exactly like the link before it. Only the address differs, so a writer that treats the
    // two differently has to go by the scheme.
    QTextCharFormat bad = link;
    bad.setAnchorHref(QStringLiteral("javascript:alert(1)"));
    cursor.insertText(QStringLiteral("Trick"), bad);

    // Table: header row shaded, merged cell, nested table.
    QTextTableFormat tableFormat;
    tableFormat.setBorder(1);
    tableFormat.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
    tableFormat.setCellPadding(4);
    tableFormat.setCellSpacing(0);
    tableFormat.setBorderCollapse(true);
    // One width for each of the three columns. The middle one differs, so widths that are lost or
    // put in the wrong order show up.
    tableFormat.setColumnWidthConstraints({QTextLength(QTextLength::FixedLength, 120),
                                           QTextLength(QTextLength::FixedLength, 160),
                                           QTextLength(QTextLength::FixedLength, 120)});
    // Gives the table an empty block of its own to follow, without the bottom margin and tab stop
    // of plain.
    cursor.insertBlock(QTextBlockFormat(), body);
    QTextTable *table = cursor.insertTable(4, 3, tableFormat);
    const QStringList headers = {QStringLiteral("Artikel"), QStringLiteral("Beschreibung"),
                                 QStringLiteral("Preis")};
    for (int c = 0; c < 3; ++c) {
        QTextTableCell cell = table->cellAt(0, c);
        // Starts from the cell's present format and changes two things, so its other properties
        // survive setFormat. The shading belongs to the cell and not to the header text, which
        // gets its own format below.
        QTextTableCellFormat cellFormat = cell.format().toTableCellFormat();
        cellFormat.setBackground(QColor(0xdd, 0xe6, 0xf0));
        cellFormat.setBorder(1);
        cell.setFormat(cellFormat);
        QTextCursor at = cell.firstCursorPosition();
        at.insertText(headers[c], bold);
    }
    table->cellAt(1, 0).firstCursorPosition().insertText(QStringLiteral("A-100"), body);
    table->cellAt(1, 1).firstCursorPosition().insertText(QStringLiteral("Tisch & Stuhl"), body);
    table->cellAt(1, 2).firstCursorPosition().insertText(QStringLiteral("120,00 €"), body);
    // Joins columns 0 and 1 of row 2 into one cell. Positions (2, 0) and (2, 1) now name the same
    // cell, so the price goes to column 2.
    table->mergeCells(2, 0, 1, 2);
    table->cellAt(2, 0).firstCursorPosition().insertText(QStringLiteral("Zusammengefasst"), body);
    table->cellAt(2, 2).firstCursorPosition().insertText(QStringLiteral("5,00 €"), body);
    table->mergeCells(3, 0, 1, 1);
    table->cellAt(3, 0).firstCursorPosition().insertText(QStringLiteral("Innen:"), body);
    QTextCursor inner = table->cellAt(3, 1).firstCursorPosition();
    QTextTableFormat innerFormat = tableFormat;
    // The copied format carries three column widths while the nested table has two columns, so the
    // widths are dropped. Border, padding and spacing stay as in the outer table.
    innerFormat.clearColumnWidthConstraints();
    QTextTable *nested = inner.insertTable(1, 2, innerFormat);
    nested->cellAt(0, 0).firstCursorPosition().insertText(QStringLiteral("N1"), body);
    nested->cellAt(0, 1).firstCursorPosition().insertText(QStringLiteral("N2"), body);
    table->cellAt(3, 2).firstCursorPosition().insertText(QStringLiteral("Ende"), body);

    // insertTable left this cursor in the first cell. Without the move, the lists would end up
    // inside the table.
    cursor.movePosition(QTextCursor::End);
    cursor.insertBlock(plain, body);
    QTextListFormat bullets;
    bullets.setStyle(QTextListFormat::ListDisc);
    bullets.setIndent(1);
    // insertList starts a block of its own for the first item, so the block inserted just before
    // stays empty above the list.
    cursor.insertList(bullets);
    cursor.insertText(QStringLiteral("Erster Punkt"), body);
    // Without arguments the new block takes over the current block format and its list, which
    // makes it the second item.
    cursor.insertBlock();
    cursor.insertText(QStringLiteral("Zweiter Punkt"), body);
    // plain names no list, so this block leaves the bullets before the numbered list begins.
    cursor.insertBlock(plain, body);
    cursor.setBlockFormat(plain);
    QTextListFormat numbers;
    numbers.setStyle(QTextListFormat::ListDecimal);
    numbers.setIndent(1);
    cursor.insertList(numbers);
    cursor.insertText(QStringLiteral("Schritt eins"), body);
    cursor.insertBlock();
    cursor.insertText(QStringLiteral("Schritt zwei"), body);

    // A copy, so that plain stays free of the page break and can be used again for the closing
    // paragraph.
    QTextBlockFormat breakBefore = plain;
    breakBefore.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
    cursor.insertBlock(breakBefore, body);
    cursor.setBlockFormat(breakBefore);
    cursor.insertText(QStringLiteral("Seite zwei mit Foto: "), body);
    const QSizeF photoPt(96, 60);
    insertPicture(cursor, addPicture(*document, jpegPhoto(), "image/jpeg", photoPt), photoPt);
    cursor.insertBlock(plain, body);
    QTextBlockFormat centered = plain;
    centered.setAlignment(Qt::AlignHCenter);
    cursor.setBlockFormat(centered);
    // A field with a key but no text, directly followed by ordinary text that must not become part
    // of it.
    insertField(cursor, QStringLiteral("Leer"), QString(), body);
    cursor.insertText(QStringLiteral("Mit freundlichen Grüßen"), body);
    return document;
}

// Anrede and Name occur both in the address lines and in the salutation, so a merge has to fill
// the same key in more than one place.
std::unique_ptr<TDocument> letterTemplate() {
    auto document = std::make_unique<TDocument>();
    document->title = QStringLiteral("Serienbrief");
    document->author = QStringLiteral("Quorvane GmbH");
    QTextCursor cursor(document->text());
    const QTextCharFormat body = font(QStringLiteral("DejaVu Sans"), 11);
    QTextBlockFormat right;
    right.setAlignment(Qt::AlignRight);
    cursor.setBlockFormat(right);
    const QSizeF logoPt(96, 48);
    insertPicture(cursor, addPicture(*document, pngLogo(), "image/png", logoPt), logoPt);
    cursor.insertBlock(right, body);
    cursor.insertText(QStringLiteral("Quorvane GmbH · Hauptstraße 1 · 50667 Köln"), body);
    QTextBlockFormat plain;
    plain.setBottomMargin(8);
    // One paragraph for each key. The keys are plain ASCII, so fromLatin1 converts them unchanged.
    for (const char *key : {"Anrede", "Vorname", "Name", "Strasse", "Ort"}) {
        cursor.insertBlock(plain, body);
        insertField(cursor, QString::fromLatin1(key), fieldPlaceholder(QString::fromLatin1(key)),
                    body);
    }
    cursor.insertBlock(plain, body);
    insertField(cursor, QStringLiteral("Anrede"), fieldPlaceholder(QStringLiteral("Anrede")), body);
    cursor.insertText(QStringLiteral(" "), body);
    insertField(cursor, QStringLiteral("Name"), fieldPlaceholder(QStringLiteral("Name")), body);
    cursor.insertText(QStringLiteral(","), body);
    cursor.insertBlock(plain, body);
    cursor.insertText(QStringLiteral("wir freuen uns über Ihre Anfrage und senden Ihnen gern "
                                     "unser Angebot. Die Positionen im Überblick:"),
                      body);
    QTextTableFormat tableFormat;
    tableFormat.setBorder(1);
    tableFormat.setCellPadding(3);
    tableFormat.setCellSpacing(0);
    tableFormat.setBorderCollapse(true);
    cursor.insertBlock(plain, body);
    QTextTable *table = cursor.insertTable(3, 3, tableFormat);
    // The cells row by row. The two empty entries keep the later ones at their index, because the
    // loop puts merge fields there instead of text.
    const QStringList cells = {QStringLiteral("Pos."),
                               QStringLiteral("Artikel"),
                               QStringLiteral("Betrag"),
                               QStringLiteral("1"),
                               QString(),
                               QString(),
                               QStringLiteral("2"),
                               QStringLiteral("Versand"),
                               QStringLiteral("5,00 €")};
    for (int i = 0; i < cells.size(); ++i) {
        // With three columns, index 5 gives row 5 / 3 = 1 and column 5 % 3 = 2. The list must hold
        // exactly nine entries to match the 3 x 3 table.
        QTextCursor at = table->cellAt(i / 3, i % 3).firstCursorPosition();
        if (i == 4)
            insertField(at, QStringLiteral("Artikel"), fieldPlaceholder(QStringLiteral("Artikel")),
                        body);
        else if (i == 5)
            insertField(at, QStringLiteral("Betrag"), fieldPlaceholder(QStringLiteral("Betrag")),
                        body);
        else
            at.insertText(cells[i], body);
    }
    // Leaves the table, where insertTable had put the cursor, so the closing lines follow below
    // it.
    cursor.movePosition(QTextCursor::End);
    cursor.insertBlock(plain, body);
    cursor.insertText(QStringLiteral("Mit freundlichen Grüßen"), body);
    cursor.insertBlock(plain, body);
    cursor.insertText(QStringLiteral("Ihr Quorvane-Team"), body);
    return document;
}

} // namespace zirurtest
