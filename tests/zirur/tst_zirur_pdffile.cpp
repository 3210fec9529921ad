// The PDF file as outside readers meet it, for every fixture: qpdf finds
// nothing wrong, every font is embedded as a subset (pdffonts), the text reads
// back as the document holds it (pdftotext), and each embedded font program
// holds only the glyphs used and the tables a viewer needs (read from the
// decoded streams that qpdf hands out).
#include "ZirurTestSupport.h"
#include "export/PdfObjects.h"
#include "export/PdfWriter.h"
#include "model/ZDocument.h"
#include "rtf/RtfReader.h"

#include <QColor>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>

#include <memory>

using namespace qv::zirur;
using namespace zirurtest;

namespace {

using TMakeDocument = std::unique_ptr<TDocument> (*)();

QTextCharFormat fontFormat(const QString &family) {
    QTextCharFormat format;
    format.setFontFamilies(QStringList{family});
    format.setFontPointSize(12);
    return format;
}

// Three icons of a font with CFF outlines (fonts-font-awesome), among Latin text.
std::unique_ptr<TDocument> cffDocument() {
    auto document = std::make_unique<TDocument>();
    QTextCursor cursor(document->text());
    cursor.insertText(QStringLiteral("Icons "), fontFormat(QStringLiteral("DejaVu Sans")));
    cursor.insertText(QStringLiteral("\uF000\uF001\uF002"),
                      fontFormat(QStringLiteral("FontAwesome")));
    cursor.insertText(QStringLiteral(" end"), fontFormat(QStringLiteral("DejaVu Sans")));
    return document;
}

// Characters of scripts no installed font covers (Linear B, Egyptian
// hieroglyphs, the Private Use Area), each drawn as .notdef: alone, and
// beside a character that another font (FontAwesome) stands in for.
std::unique_ptr<TDocument> noFontDocument() {
    auto document = std::make_unique<TDocument>();
    QTextCursor cursor(document->text());
    const QTextCharFormat format = fontFormat(QStringLiteral("DejaVu Sans"));
    cursor.insertText(
        QStringLiteral("A \U00010000\U00010001\U00010002 B \U00013000 C \uE000\uE001"), format);
    cursor.insertBlock();
    cursor.insertText(QStringLiteral("x\U00010000y\uF0E0z\U00013000\U00013001"), format);
    return document;
}

// Ligatures (Carlito joins "ti", "ff", "fi"), each met more than once, also
// right after itself: the glyph reads back as its characters every time, not
// as those of every place it stands.
std::unique_ptr<TDocument> ligatureDocument() {
    auto document = std::make_unique<TDocument>();
    QTextCursor cursor(document->text());
    cursor.insertText(
        QStringLiteral("Iñtërnâtiônàlizætiøn, the office's efficient staff ti ti tititi"),
        fontFormat(QStringLiteral("Carlito")));
    return document;
}

// The text a reader should get: each paragraph's characters, a numbered
// list item's number before it; no pictures, no empty-field markers, no white
// space (where lines break and cells end is the layout's business).
QString withoutSpace(const QString &text) {
    QString out;
    for (const QChar c : text)
        if (!c.isSpace() && c != QChar(0xFFFC) && c != QChar(cEmptyFieldMarker))
            out += c;
    return out;
}

QString expectedText(const QTextDocument &text) {
    QString out;
    for (QTextBlock block = text.begin(); block.isValid(); block = block.next()) {
        const QTextList *list = block.textList();
        if (list && list->format().style() <= QTextListFormat::ListDecimal)
            out += list->itemText(block);
        // Items read from RTF carry their bullet as a character, as word
        // processors write it.
        else if (list && block.blockFormat().hasProperty(ListIndentsProperty))
            out += list->format().style() == QTextListFormat::ListDisc     ? QChar(0x2022)
                   : list->format().style() == QTextListFormat::ListCircle ? QChar(0x25E6)
                                                                           : QChar(0x25AA);
        out += block.text();
    }
    return withoutSpace(out);
}

// qpdf's view of every object, streams decoded.
QJsonObject pdfObjects(const QString &path) {
    const QString json =
        runTool(QStringLiteral("qpdf"),
                {QStringLiteral("--json=2"), QStringLiteral("--json-stream-data=inline"),
                 QStringLiteral("--decode-level=generalized"), path, QStringLiteral("-")});
    return QJsonDocument::fromJson(json.toUtf8()).object().value("qpdf").toArray().at(1).toObject();
}

QByteArray streamData(const QJsonObject &objects, const QString &reference) {
    const QJsonObject stream =
        objects.value(QStringLiteral("obj:") + reference).toObject().value("stream").toObject();
    return QByteArray::fromBase64(stream.value("data").toString().toLatin1());
}

quint32 be(const QByteArray &data, qsizetype at, int bytes) {
    quint32 value = 0;
    for (int i = 0; i < bytes && at + i < data.size(); ++i)
        value = (value << 8) | static_cast<uchar>(data[at + i]);
    return value;
}

// An embedded font program as an sfnt file: its table tags and glyph count.
struct TProgram {
    QString name;
    QStringList tables;
    int glyphs = -1;
};

TProgram readProgram(const QString &name, const QByteArray &sfnt) {
    TProgram program{name, {}, -1};
    const int count = int(be(sfnt, 4, 2));
    for (int i = 0; i < count; ++i) {
        const qsizetype entry = 12 + 16 * i;
        const QString tag = QString::fromLatin1(sfnt.mid(entry, 4));
        program.tables.append(tag);
        if (tag == QLatin1String("maxp"))
            program.glyphs = int(be(sfnt, be(sfnt, entry + 8, 4) + 4, 2));
    }
    return program;
}

// Every embedded font program of the file.
QList<TProgram> fontPrograms(const QJsonObject &objects) {
    QList<TProgram> programs;
    for (auto it = objects.begin(); it != objects.end(); ++it) {
        const QJsonObject value = it.value().toObject().value("value").toObject();
        if (value.value("/Type").toString() != QLatin1String("/FontDescriptor"))
            continue;
        for (const char *key : {"/FontFile2", "/FontFile3"})
            if (value.contains(QLatin1String(key)))
                programs.append(readProgram(value.value("/FontName").toString(),
                                            streamData(objects, value.value(key).toString())));
    }
    return programs;
}

} // namespace

class TestPdfFile : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(FDir.isValid()); }
    void cleanup() { clearPdfCaches(); }
    void pdf_isValidSmallAndReadsBack_data();
    void pdf_isValidSmallAndReadsBack();
    void pdf_everyPageSetsItsOwnColour();
    void pdf_deflateGivesZlibStreams_data();
    void pdf_deflateGivesZlibStreams();

private:
    QTemporaryDir FDir;
};

void TestPdfFile::pdf_isValidSmallAndReadsBack_data() {
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<TMakeDocument>("make");
    QTest::addColumn<QString>("fontType");
    for (const QString &name :
         QDir(dataPath(QString())).entryList({QStringLiteral("*.rtf")}, QDir::Files, QDir::Name))
        QTest::newRow(qPrintable(name)) << name << TMakeDocument() << QString();
    QTest::newRow("characters no font has")
        << QString() << &noFontDocument << QStringLiteral("CID TrueType");
    QTest::newRow("ligatures met twice")
        << QString() << &ligatureDocument << QStringLiteral("CID TrueType");
    QTest::newRow("font with CFF outlines")
        << QString() << &cffDocument << QStringLiteral("CID Type 0C (OT)");
}

void TestPdfFile::pdf_isValidSmallAndReadsBack() {
    QFETCH(QString, fixture);
    QFETCH(TMakeDocument, make);
    QFETCH(QString, fontType);
    std::unique_ptr<TDocument> document;
    if (make) {
        document = make();
    } else {
        QFile file(dataPath(fixture));
        QVERIFY(file.open(QIODevice::ReadOnly));
        document = readRtf(file.readAll(), fixture);
    }
    const QString path = FDir.filePath(QStringLiteral("out.pdf"));
    {
        QFile out(path);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(writePdf(*document));
    }

    // No warning from qpdf either (its exit code 3).
    const QString check = runTool(QStringLiteral("qpdf"), {QStringLiteral("--check"), path});
    QVERIFY2(check.contains(QStringLiteral("No syntax or stream encoding errors")),
             qPrintable(check));

    // name type encoding emb sub uni object ID: embedded subsets with a Unicode map.
    const QStringList fonts = runTool(QStringLiteral("pdffonts"), {path})
                                  .split(QLatin1Char('\n'), Qt::SkipEmptyParts)
                                  .mid(2);
    QVERIFY(!fonts.isEmpty());
    static const QRegularExpression subsetName(QStringLiteral("^[A-Z]{6}\\+"));
    bool typeSeen = fontType.isEmpty();
    for (const QString &line : fonts) {
        const QStringList columns = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        QVERIFY2(columns.size() >= 7, qPrintable(line));
        QVERIFY2(subsetName.match(columns[0]).hasMatch(), qPrintable(line));
        QVERIFY2(columns.mid(columns.size() - 5, 3) == QStringList({"yes", "yes", "yes"}),
                 qPrintable(line));
        typeSeen = typeSeen || line.contains(fontType);
    }
    QVERIFY2(typeSeen, qPrintable(fonts.join(QLatin1Char('\n'))));

    // The text in reading order; headers and footers come with every page.
    QString text = withoutSpace(
        runTool(QStringLiteral("pdftotext"), {QStringLiteral("-raw"), QStringLiteral("-enc"),
                                              QStringLiteral("UTF-8"), path, QStringLiteral("-")}));
    for (const QTextDocument *repeated : {document->header.get(), document->footer.get()})
        if (repeated && !expectedText(*repeated).isEmpty())
            text.remove(expectedText(*repeated));
    QCOMPARE(text, expectedText(*document->text()));

    // Each program holds the outlines and metrics of the used glyphs, no more.
    QSet<QChar> characters;
    for (const QChar c : expectedText(*document->text()))
        characters.insert(c);
    const QSet<QString> needed = {"head", "hhea", "maxp", "hmtx", "loca", "glyf", "CFF "};
    const QList<TProgram> programs = fontPrograms(pdfObjects(path));
    QCOMPARE(programs.size(), fonts.size());
    for (const TProgram &program : programs) {
        const QSet<QString> tables(program.tables.cbegin(), program.tables.cend());
        QVERIFY2(tables.contains(QStringLiteral("glyf")) || tables.contains(QStringLiteral("CFF ")),
                 qPrintable(program.name));
        QVERIFY2((tables - needed).isEmpty(),
                 qPrintable(program.name + QStringLiteral(": ") + program.tables.join(',')));
        // .notdef, and accents drawn from parts may bring their parts along.
        QVERIFY2(program.glyphs >= 2 && program.glyphs <= 2 * characters.size() + 1,
                 qPrintable(QStringLiteral("%1: %2 glyphs for %3 characters")
                                .arg(program.name)
                                .arg(program.glyphs)
                                .arg(characters.size())));
    }
}

// A content stream starts with black: a colour set on one page is set again
// on the next, even where it is the same.
void TestPdfFile::pdf_everyPageSetsItsOwnColour() {
    TDocument document;
    QTextCursor cursor(document.text());
    QTextCharFormat red = fontFormat(QStringLiteral("DejaVu Sans"));
    red.setForeground(QColor(255, 0, 0));
    cursor.insertText(QStringLiteral("first page"), red);
    QTextBlockFormat breakBefore;
    breakBefore.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
    cursor.insertBlock(breakBefore);
    cursor.insertText(QStringLiteral("second page"), red);
    const QString path = FDir.filePath(QStringLiteral("colours.pdf"));
    {
        QFile out(path);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(writePdf(document));
    }
    const QJsonObject objects = pdfObjects(path);
    int pages = 0;
    for (auto it = objects.begin(); it != objects.end(); ++it) {
        const QJsonObject value = it.value().toObject().value("value").toObject();
        if (value.value("/Type").toString() != QLatin1String("/Page"))
            continue;
        ++pages;
        const QByteArray content = streamData(objects, value.value("/Contents").toString());
        QVERIFY2(content.contains("\n1 0 0 rg\n"), content.constData());
    }
    QCOMPARE(pages, 2);
}

// Every stream of the file goes through one compressor: at both levels it
// must give a zlib stream (header and checksum) that inflates to the input,
// from nothing to more than one window of mixed data.
void TestPdfFile::pdf_deflateGivesZlibStreams_data() {
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<int>("level");
    QByteArray mixed;
    quint32 state = 12345;
    for (int i = 0; i < 200000; ++i) {
        state = state * 1103515245u + 12345u;
        mixed += (i / 500) % 2 ? static_cast<char>(state >> 24) : "BT /F1 12 Tf ET\n"[i % 16];
    }
    const QByteArray content = QByteArray("0 0 1 rg 10 20 m 30 40 l S\n").repeated(300);
    for (const int level : {pdf::cPerRecordLevel, pdf::cKeptLevel}) {
        const QByteArray suffix = " level " + QByteArray::number(level);
        QTest::newRow("empty" + suffix) << QByteArray() << level;
        QTest::newRow("one byte" + suffix) << QByteArray("x") << level;
        QTest::newRow("page content" + suffix) << content << level;
        QTest::newRow("mixed, 200 KB" + suffix) << mixed << level;
    }
}

void TestPdfFile::pdf_deflateGivesZlibStreams() {
    QFETCH(QByteArray, data);
    QFETCH(int, level);
    const QByteArray deflated = pdf::deflate(data, level);
    QVERIFY(deflated.size() >= 6);
    QCOMPARE(static_cast<quint8>(deflated[0]) & 0x0F, 8); // the deflate method
    QCOMPARE(((static_cast<quint8>(deflated[0]) << 8) | static_cast<quint8>(deflated[1])) % 31, 0);
    // qUncompress takes the expected size first, big-endian.
    QByteArray framed(4, '\0');
    const auto size = static_cast<quint32>(data.size());
    for (int i = 0; i < 4; ++i)
        framed[i] = static_cast<char>(size >> (24 - 8 * i));
    QCOMPARE(qUncompress(framed + deflated), data);
    if (data.size() > 1000)
        QVERIFY(deflated.size() < data.size() * 3 / 4);
}

QTEST_MAIN(TestPdfFile)
#include "tst_zirur_pdffile.moc"
