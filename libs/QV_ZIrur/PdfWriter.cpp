/*
 * Renders a document to PDF bytes in memory, then sets its document information by appending an
 * update to those bytes. The text is cloned, stripped of empty-field markers, laid out against the
 * PDF device and painted page by page as one tall strip. Buffer, writer and painter live in an
 * inner scope that must close first, because the update step looks for the trailer at the end of
 * the finished file. Failures are thrown as EZirurError.
 */
#include "PdfWriter.h"

#include "ZError.h"

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QTextCursor>
#include <QTextDocument>

#include <memory>

namespace qv::zirur {

namespace {

// UTF-16BE with a byte-order mark, as a hex string: safe for any text.
QByteArray pdfTextString(const QString &text) {
    // The text "A" becomes <FEFF0041>. A character beyond 16 bits is already two surrogates in the
    // QString and simply gives two units.
    QByteArray bytes("\xFE\xFF", 2);
    for (const QChar c : text) {
        bytes.append(static_cast<char>(c.unicode() >> 8));
        bytes.append(static_cast<char>(c.unicode() & 0xFF));
    }
    return '<' + bytes.toHex().toUpper() + '>';
}

// Removes the markers of empty fields from a copy that is only printed.
void dropEmptyFieldMarkers(QTextDocument &document) {
    QTextCursor cursor(&document);
    // Each search resumes where the last marker was removed, so adjacent markers are found too.
    // Every round shortens the text, and a null cursor ends the loop.
    for (;;) {
        cursor = document.find(QString(QChar(cEmptyFieldMarker)), cursor);
        if (cursor.isNull())
            return;
        cursor.removeSelectedText();
    }
}

} // namespace

QByteArray withDocumentInfo(const QByteArray &pdf, const QList<QPair<QByteArray, QString>> &info) {
    // The last occurrences belong to the newest trailer. The order test below also catches a
    // missing startxref, whose index is -1.
    const qsizetype trailerAt = pdf.lastIndexOf("trailer");
    const qsizetype startxrefAt = pdf.lastIndexOf("startxref");
    if (trailerAt < 0 || startxrefAt < trailerAt)
        throw EZirurError(QStringLiteral("the PDF writer produced no trailer"));
    const QString trailer = QString::fromLatin1(pdf.mid(trailerAt, startxrefAt - trailerAt));
    const QString tail = QString::fromLatin1(pdf.mid(startxrefAt));
    static const QRegularExpression sizeRe(QStringLiteral("/Size\\s+(\\d+)"));
    static const QRegularExpression rootRe(QStringLiteral("/Root\\s+(\\d+\\s+\\d+)\\s+R"));
    static const QRegularExpression xrefRe(QStringLiteral("startxref\\s+(\\d+)"));
    const auto size = sizeRe.match(trailer);
    const auto root = rootRe.match(trailer);
    const auto prev = xrefRe.match(tail);
    if (!size.hasMatch() || !root.hasMatch() || !prev.hasMatch())
        throw EZirurError(QStringLiteral("the PDF writer produced a trailer without /Size, /Root "
                                         "or startxref"));
    // /Size is one above the highest object number, so it is the first free one: with /Size 12 the
    // new object is 12 and the new /Size 13.
    const int infoObject = size.captured(1).toInt();

    QByteArray out = pdf;
    if (!out.endsWith('\n'))
        out += '\n';
    // Taken after the newline is added and before the object is written, since the cross-reference
    // entry must hold the object's exact byte offset.
    const qsizetype objectAt = out.size();
    out += QByteArray::number(infoObject) + " 0 obj\n<<";
    for (const auto &[name, value] : info)
        if (!value.isEmpty())
            out += "\n/" + name + ' ' + pdfTextString(value);
    out += "\n>>\nendobj\n";
    const qsizetype xrefAt = out.size();
    out += "xref\n" + QByteArray::number(infoObject) + " 1\n";
    // An entry must be exactly 20 bytes: ten digits of offset (4321 becomes 0000004321) and ten
    // more characters, including the space before the newline.
    out += QByteArray::number(objectAt).rightJustified(10, '0') + " 00000 n \n";
    // /Prev links to the old cross-reference table, through which the unchanged objects are still
    // found. /Root is repeated because readers start from this newest trailer.
    out += "trailer\n<<\n/Size " + QByteArray::number(infoObject + 1) + "\n/Root " +
           root.captured(1).toLatin1() + " R\n/Info " + QByteArray::number(infoObject) +
           " 0 R\n/Prev " + prev.captured(1).toLatin1() + "\n>>\nstartxref\n" +
           QByteArray::number(xrefAt) + "\n%%EOF\n";
    return out;
}

QByteArray writePdf(const TDocument &document) {
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        throw EZirurError(QStringLiteral("saving PDF needs a running QGuiApplication (fonts and "
                                         "layout come from it)"));

    // A copy is laid out for the page, so the view's own layout stays untouched.
    std::unique_ptr<QTextDocument> copy(document.text()->clone());
    dropEmptyFieldMarkers(*copy);

    QByteArray bytes;
    {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        writer.setPageSize(QPageSize(QPageSize::A4));
        writer.setPageMargins(QMarginsF(20, 20, 20, 20), QPageLayout::Millimeter);
        // Width and height below are counted at this resolution: A4 less its margins is 170 mm
        // wide, about 2008 units.
        writer.setResolution(300);
        writer.setTitle(document.title);
        writer.setCreator(QStringLiteral("QV_ZIrur"));

        // The device is set before the page size so that fonts are measured at the writer's
        // resolution, not the screen's.
        copy->documentLayout()->setPaintDevice(&writer);
        copy->setDocumentMargin(0);
        const QRectF page(0, 0, writer.width(), writer.height());
        copy->setPageSize(page.size());

        QPainter painter;
        if (!painter.begin(&writer))
            throw EZirurError(QStringLiteral("the PDF writer could not start a page"));
        const int pages = std::max(1, copy->pageCount());
        for (int i = 0; i < pages; ++i) {
            if (i > 0)
                writer.newPage();
            painter.save();
            painter.translate(0, -page.height() * i);
            // The strip moves up while the clip, in document coordinates, moves down by the same
            // amount: for i = 1 the second page height lands on the sheet.
            QAbstractTextDocumentLayout::PaintContext context;
            context.clip = page.translated(0, page.height() * i);
            painter.setClipRect(context.clip);
            copy->documentLayout()->draw(&painter, context);
            painter.restore();
        }
        painter.end();
    }
    return withDocumentInfo(
        bytes,
        {{"Title", document.title},
         {"Author", document.author},
         {"Creator", QStringLiteral("QV_ZIrur")},
         {"Producer", QStringLiteral("QV_ZIrur (Qt %1)").arg(QString::fromLatin1(qVersion()))}});
}

} // namespace qv::zirur
