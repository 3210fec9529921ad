// What the library keeps across documents stays within its bound in bytes,
// however many distinct documents pass: a mail merge with a different
// photograph in every letter must not grow the host. What is larger than the
// whole bound is not kept, and is still drawn. The RTF reader's code page
// tables are kept only for code pages the system knows.
#include "ZirurTestSupport.h"
#include "export/PdfPictures.h"
#include "export/PdfShaping.h"
#include "export/PdfWriter.h"
#include "model/ZDocument.h"
#include "rtf/CodePage.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextImageFormat>

using namespace qv::zirur;
using namespace qv::zirur::pdf;
using namespace zirurtest;

namespace {

bool writeBytes(const QString &path, const QByteArray &bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A PNG of noise, which deflating cannot shrink: its cached form takes about
// width * height * 3 bytes. Each seed gives other pixels.
QByteArray noisePng(int width, int height, quint32 seed) {
    QImage image(width, height, QImage::Format_RGB32);
    QRandomGenerator random(seed);
    for (int y = 0; y < height; ++y) {
        auto *line = reinterpret_cast<quint32 *>(image.scanLine(y));
        for (int x = 0; x < width; ++x)
            line[x] = 0xFF000000u | (random.generate() & 0xFFFFFFu);
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

void addPicture(TDocument &document, const QByteArray &png, QSize pixels) {
    TImage image;
    image.bytes = png;
    image.mimeType = "image/png";
    image.pixelSize = pixels;
    image.displaySizePt = QSizeF(pixels.width() / 4.0, pixels.height() / 4.0);
    QTextImageFormat format;
    format.setName(document.addImage(image));
    format.setWidth(image.displaySizePt.width() * 96 / 72);
    format.setHeight(image.displaySizePt.height() * 96 / 72);
    QTextCursor cursor(document.text());
    cursor.movePosition(QTextCursor::End);
    cursor.insertImage(format);
    cursor.insertBlock();
}

// A failure's message: what a cache holds after a letter.
QByteArray keptAfter(qsizetype bytes, quint32 letter) {
    return QStringLiteral("%1 bytes kept after letter %2").arg(bytes).arg(letter).toUtf8();
}

// The pictures of a PDF as pdfimages lists them: "width x height" of each
// colour image (soft masks left out).
QStringList pdfPictures(const QString &path) {
    static const QRegularExpression row(QStringLiteral("^ *\\d+ +\\d+ +image +(\\d+) +(\\d+) "),
                                        QRegularExpression::MultilineOption);
    QStringList sizes;
    const QString listing = runTool(QStringLiteral("pdfimages"), {QStringLiteral("-list"), path});
    for (auto it = row.globalMatch(listing); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        sizes << m.captured(1) + QLatin1Char('x') + m.captured(2);
    }
    return sizes;
}

} // namespace

class TestCaches : public QObject {
    Q_OBJECT

private slots:
    void init() { clearPdfCaches(); }
    void cleanup() {
        setPictureCacheBytes(cPictureCacheBytes);
        setShapeCacheBytes(cShapeCacheBytes);
        clearPdfCaches();
    }

    void pictures_manyDistinct_stayWithinTheBound();
    void pictures_largerThanTheBound_areDrawnNotKept();
    void shapedText_manyDistinct_staysWithinTheBound();
    void codePageTables_unknownCodePages_shareOneTable();

private:
    QTemporaryDir FDir;
};

void TestCaches::pictures_manyDistinct_stayWithinTheBound() {
    // Twelve letters, each with a photograph of its own of about 200 KB.
    constexpr qsizetype bound = 1024 * 1024;
    setPictureCacheBytes(bound);
    for (quint32 letter = 0; letter < 12; ++letter) {
        TDocument document;
        QTextCursor(document.text()).insertText(QStringLiteral("Letter %1").arg(letter));
        addPicture(document, noisePng(256, 256, letter), QSize(256, 256));
        const QString path = FDir.filePath(QStringLiteral("letter%1.pdf").arg(letter));
        QVERIFY(writeBytes(path, writePdf(document)));
        QVERIFY2(pictureCacheBytes() <= bound, keptAfter(pictureCacheBytes(), letter));
        QCOMPARE(pdfPictures(path), QStringList{QStringLiteral("256x256")});
    }
    // The latest pictures stay (four or five fill the bound), not none.
    QVERIFY2(pictureCacheBytes() > bound / 2, qPrintable(QString::number(pictureCacheBytes())));
}

void TestCaches::pictures_largerThanTheBound_areDrawnNotKept() {
    constexpr qsizetype bound = 64 * 1024;
    setPictureCacheBytes(bound);
    TDocument document;
    addPicture(document, noisePng(8, 8, 1), QSize(8, 8));         // about 200 bytes
    addPicture(document, noisePng(200, 200, 2), QSize(200, 200)); // about 120 KB
    const QString path = FDir.filePath(QStringLiteral("large.pdf"));
    QVERIFY(writeBytes(path, writePdf(document)));
    QCOMPARE(pdfPictures(path), (QStringList{QStringLiteral("8x8"), QStringLiteral("200x200")}));
    // The small picture is kept; the large one neither kept nor pushing it out.
    QVERIFY2(pictureCacheBytes() > 0 && pictureCacheBytes() < 4096,
             qPrintable(QString::number(pictureCacheBytes())));
    // Drawn again from its bytes in the next document.
    const QString again = FDir.filePath(QStringLiteral("again.pdf"));
    QVERIFY(writeBytes(again, writePdf(document)));
    QCOMPARE(pdfPictures(again), (QStringList{QStringLiteral("8x8"), QStringLiteral("200x200")}));
}

void TestCaches::shapedText_manyDistinct_staysWithinTheBound() {
    constexpr qsizetype bound = 64 * 1024;
    setShapeCacheBytes(bound);
    for (int letter = 0; letter < 4; ++letter) {
        TDocument document;
        QTextCursor cursor(document.text());
        for (int line = 0; line < 150; ++line) {
            cursor.insertText(QStringLiteral("Letter %1, line %2: the customer number is %3.")
                                  .arg(letter)
                                  .arg(line)
                                  .arg(QRandomGenerator(quint32(letter * 1000 + line)).generate()));
            cursor.insertBlock();
        }
        const QString path = FDir.filePath(QStringLiteral("text%1.pdf").arg(letter));
        QVERIFY(writeBytes(path, writePdf(document)));
        QVERIFY2(shapeCacheBytes() <= bound, keptAfter(shapeCacheBytes(), quint32(letter)));
        QVERIFY(pdfText(path).contains(QStringLiteral("Letter %1, line 149:").arg(letter)));
    }
    QVERIFY2(shapeCacheBytes() > bound / 2, qPrintable(QString::number(shapeCacheBytes())));
}

void TestCaches::codePageTables_unknownCodePages_shareOneTable() {
    // Files may name any number as their code page; iconv knows none of these.
    const QByteArray bytes("\x80\xE9");
    TCodePageDecoder first;
    const QString as1252 = first.decode(bytes, 1252);
    QCOMPARE(as1252, QStringLiteral("\u20AC\u00E9"));
    const qsizetype before = TCodePageDecoder::sharedTableBytes();
    for (int codePage = 70000; codePage < 70200; ++codePage) {
        TCodePageDecoder decoder; // one per document, as the reader has
        QCOMPARE(decoder.decode(bytes, codePage), as1252);
    }
    QCOMPARE(TCodePageDecoder::sharedTableBytes(), before);
}

QTEST_MAIN(TestCaches)
#include "tst_zirur_caches.moc"
