// The writers (RTF, HTML, PDF) and the native format's round trips. Outputs
// are judged by real readers: our own RTF and .rvf readers, poppler for PDF,
// html5lib for HTML.
#include "DocumentDescribe.h"
#include "DocumentIo.h"
#include "WriterFixtures.h"
#include "ZError.h"
#include "ZirurTestSupport.h"
#include "export/HtmlWriter.h"
#include "export/PdfWriter.h"
#include "model/ListNumbers.h"
#include "model/Units.h"
#include "model/ZDocument.h"
#include "rtf/RtfReader.h"
#include "rtf/RtfWriter.h"
#include "rvf/RvfReader.h"
#include "rvf/RvfWriter.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>
#include <QTextTable>

using namespace qv::zirur;
using namespace zirurtest;

namespace {

// A file that cannot be opened gives an empty array, the same as an empty file, so a caller has to
// check for emptiness before it trusts the result.
QByteArray fixture(const QString &name) {
    QFile file(dataPath(name));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// Replaces whatever the path held. A short write counts as failure, and the file is closed on
// return, so a tool started afterwards reads the complete content.
bool writeFile(const QString &path, const QByteArray &bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Lines that differ first, for a readable failure.
QString firstDifference(const QString &expected, const QString &actual) {
    // Callers compare the whole strings themselves and use this only for the message. The loop
    // runs to the longer list, and value() gives an empty string past the end of the shorter one,
    // so extra lines show up against an empty side. Texts that differ only in trailing line
    // breaks, such as "a" and "a\n", give an empty result.
    const QStringList a = expected.split(QLatin1Char('\n'));
    const QStringList b = actual.split(QLatin1Char('\n'));
    for (qsizetype i = 0; i < std::max(a.size(), b.size()); ++i)
        if (a.value(i) != b.value(i))
            return QStringLiteral("line %1:\n expected: %2\n actual:   %3")
                .arg(i + 1)
                .arg(a.value(i), b.value(i));
    return {};
}

// What a poppler tool says on its error stream (syntax errors and the like).
QString toolErrors(const QString &program, const QStringList &arguments) {
    // An empty result is the only sign of success: nothing on the error stream and exit code 0. A
    // tool that cannot be started, or that runs longer than 60 seconds, is reported as not
    // finished, so a missing program fails the test instead of passing silently.
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(60000))
        return QStringLiteral("%1 did not finish").arg(program);
    return QString::fromUtf8(process.readAllStandardError()) +
           (process.exitCode() != 0 ? QStringLiteral("exit code %1").arg(process.exitCode())
                                    : QString());
}

// Lower-case hex, the form in which the HTML test compares the digests reported for the embedded
// pictures.
QString md5(const QByteArray &bytes) {
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
}

// Runs the Python script whose path is compiled in as QV_ZIRUR_HTML_STRUCTURE and parses what it
// prints. Output that is not a JSON object gives an empty object, where lookups yield "", 0 or an
// empty array, so callers need at least one check that expects real content.
QJsonObject htmlStructure(const QString &path) {
    const QString out = runTool(QStringLiteral("/usr/bin/python3"),
                                {QStringLiteral(QV_ZIRUR_HTML_STRUCTURE), path});
    return QJsonDocument::fromJson(out.toUtf8()).object();
}

// The structure of the document's HTML, written to `path` first.
QJsonObject htmlStructureOf(const TDocument &document, const QString &path) {
    return writeFile(path, writeHtml(document)) ? htmlStructure(path) : QJsonObject();
}

// The HTML of an RTF body in Times New Roman (US Letter, inch margins).
QString htmlOfRtf(const QByteArray &body) {
    const auto document =
        readRtf("{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Times New Roman;}}" + body + "}",
                QStringLiteral("body.rtf"));
    return QString::fromUtf8(writeHtml(*document));
}

// The list table and override of list \ls1: one level, numbered in the
// style \levelnfc names from `start`, items indented an inch, hanging half of it.
QByteArray oneLevelList(int nfc, int start) {
    return "{\\*\\listtable{\\list\\listtemplateid1{\\listlevel\\levelnfc" +
           QByteArray::number(nfc) + "\\levelstartat" + QByteArray::number(start) +
           "{\\leveltext\\'02\\'00.;}{\\levelnumbers\\'01;}\\fi-720\\li1440}\\listid100}}"
           "{\\*\\listoverridetable{\\listoverride\\listid100\\listoverridecount0\\ls1}}";
}

} // namespace

class TestWriters : public QObject {
    Q_OBJECT

private slots:
    void rvf_roundTripKeepsEverything_data();
    void rvf_roundTripKeepsEverything();
    void rvf_readsVersionOne();
    void rvf_keepsListStartAndBreakJustification_data();
    void rvf_keepsListStartAndBreakJustification();
    void rtf_fixtureRoundTripsKeepTheDocument_data();
    void rtf_fixtureRoundTripsKeepTheDocument();
    void rtf_writtenDocumentReadsBack();
    void rtf_writesValidSubset();
    void rtf_cellPaddingRoundTrips_data();
    void rtf_cellPaddingRoundTrips();
    void rtf_cellPaddingOfTableBuiltInCode();
    void lists_countFromTheirFirstNumber_data();
    void lists_countFromTheirFirstNumber();
    void pdf_holdsTextTablesAndInformation();
    void pdf_embedsFontsAndKeepsPicturesLossless();
    void pdf_defaultsToA4AndLeavesOutEmptyFields();
    void html_holdsStructureLinksAndImages();
    void html_rowHeightsAndLeftEdge_data();
    void html_rowHeightsAndLeftEdge();
    void html_headerRowsAndMergedCells();
    void html_hasTheLettersWidth_data();
    void html_hasTheLettersWidth();
    void html_fontStacksPutTwinsFirst_data();
    void html_fontStacksPutTwinsFirst();
    void html_listMarkersAsText();
    void html_wideTableEndsAtThePageEdge();
    void html_lengthsInCellsAreSharesOfTheCell_data();
    void html_lengthsInCellsAreSharesOfTheCell();
    void html_raisedTextInTwoThirdsOfItsSize_data();
    void html_raisedTextInTwoThirdsOfItsSize();
    void html_emptyLinesBesideTablesAsInThePdf_data();
    void html_emptyLinesBesideTablesAsInThePdf();
    void html_spaceBetweenParagraphsAddsUp();
    void html_lineHeightsInPoints_data();
    void html_lineHeightsInPoints();
    void save_choosesFormatByExtension_data();
    void save_choosesFormatByExtension();
    void save_givenUpDocument_writesTheSameFile_data();
    void save_givenUpDocument_writesTheSameFile();
    void save_givenUpDocument_noneRefused();

private:
    // One directory for the whole run, removed with the object. Tests keep apart by using
    // different file names, while the rows of one test may reuse a name and overwrite the previous
    // row's file.
    QTemporaryDir FDir;
};

void TestWriters::rvf_roundTripKeepsEverything_data() {
    QTest::addColumn<int>("which");
    QTest::newRow("rich document") << 0;
    QTest::newRow("letter template, filled") << 1;
}

void TestWriters::rvf_roundTripKeepsEverything() {
    QFETCH(int, which);
    auto original = which == 0 ? richDocument() : letterTemplate();
    // The values cover a non-ASCII letter and an empty value, so the native format has to carry
    // both through writing and reading.
    if (which == 1)
        fillFields(*original->text(), parseFieldValues(QStringLiteral("Name=Zörez\nBetrag=")));
    const QByteArray written = writeRvf(*original);
    // The writer produces version 2 only; version 1 is something the reader still accepts, as the
    // next test shows.
    QVERIFY(written.startsWith("QVRVF 2\n"));
    const auto read = readRvf(written, QStringLiteral("round.rvf"));
    // The documents are compared through a text description, which lets a failure name the first
    // line that differs. The byte comparison further down then covers whatever the writer stores
    // but the description might not mention.
    const QString expected = describeDocumentInDetail(*original);
    const QString actual = describeDocumentInDetail(*read);
    QVERIFY2(expected == actual, qPrintable(firstDifference(expected, actual)));
    // Writing what was read gives the same bytes.
    QCOMPARE(writeRvf(*read), written);
    // Pictures keep their original bytes.
    for (auto it = original->images.cbegin(); it != original->images.cend(); ++it)
        QCOMPARE(read->images.value(it.key()), it.value());
}

void TestWriters::rvf_readsVersionOne() {
    // Written by hand because the writer no longer produces this version. It has a title, one
    // paragraph, a bold text, and a field with its name and its shown text, but no page line.
    const QByteArray v1 =
        "QVRVF 1\ntitle \"Alt\"\nparagraph align=center left=0 right=0 first=0 "
        "before=0 after=0\ntext \"Hallo \" bold\nfield \"Name\" \"«Name»\"\nend\n";
    const auto read = readRvf(v1, QStringLiteral("v1.rvf"));
    QCOMPARE(read->title, QStringLiteral("Alt"));
    // With no page line in the input, the page setup has to stay at its default values.
    QCOMPARE(read->page, TPageSetup());
    const QString description = describeDocumentInDetail(*read);
    // The trailing space belongs to the expected text: it stands inside the quotes in the file and
    // must survive parsing.
    QVERIFY2(description.contains(QStringLiteral("text [bold] Hallo ")), qPrintable(description));
    // The empty brackets show that the field has no attributes: the bold of the text before it
    // must not carry over.
    QVERIFY2(description.contains(QStringLiteral("field Name [] «Name»")), qPrintable(description));
}

void TestWriters::rvf_keepsListStartAndBreakJustification_data() {
    QTest::addColumn<int>("start");         // \levelstartat
    QTest::addColumn<bool>("unwidened");    // \expshrtn
    QTest::addColumn<QByteArray>("header"); // the .rvf's first line
    QTest::addColumn<QStringList>("markers");

    QTest::newRow("list from 7, lines widened")
        << 7 << false << QByteArray("QVRVF 4") << QStringList{"7.", "8."};
    QTest::newRow("list from 0, lines not widened")
        << 0 << true << QByteArray("QVRVF 4") << QStringList{"0.", "1."};
    QTest::newRow("list from 1, lines not widened")
        << 1 << true << QByteArray("QVRVF 4") << QStringList{"1.", "2."};
    // The items' own indents from the RTF are version 4 as well.
    QTest::newRow("list from 1, lines widened")
        << 1 << false << QByteArray("QVRVF 4") << QStringList{"1.", "2."};
}

// RTF -> document -> .rvf -> document: the list counts from its first
// number and a justified line before \line is widened as the RTF asked,
// in the document and in its PDF.
void TestWriters::rvf_keepsListStartAndBreakJustification() {
    QFETCH(int, start);
    QFETCH(bool, unwidened);
    QFETCH(QByteArray, header);
    QFETCH(QStringList, markers);
    const QByteArray rtf =
        "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\froman Times New Roman;}}" + oneLevelList(0, start) +
        "\\paperw12240\\paperh15840\\margl1440\\margr1440\\margt1440\\margb1440" +
        QByteArray(unwidened ? "\\expshrtn" : "") +
        "\\f0\\fs24\\pard\\qj Short words here\\line then the rest of the paragraph, long "
        "enough to wrap over the right margin of the page so that it has a line of its own.\\par"
        "\\pard\\fi-720\\li1440\\ls1 First\\par\\pard\\fi-720\\li1440\\ls1 Second\\par}";
    const auto original = readRtf(rtf, QStringLiteral("kept.rtf"));
    const QByteArray written = writeRvf(*original);
    QVERIFY2(written.startsWith(header + '\n'), written.left(12).constData());
    const auto read = readRvf(written, QStringLiteral("kept.rvf"));
    QCOMPARE(read->justifyBeforeLineBreaks, !unwidened);
    QStringList readBack;
    for (QTextBlock block = read->text()->begin(); block.isValid(); block = block.next())
        if (block.textList())
            readBack.append(listItemText(*block.textList(), block));
    QCOMPARE(readBack, markers);
    QCOMPARE(writeRvf(*read), written);

    const QString name = QStringLiteral("kept-%1-%2").arg(start).arg(unwidened);
    const QString path = FDir.filePath(name + QStringLiteral(".pdf"));
    QVERIFY(writeFile(path, writePdf(*read)));
    const QList<TPdfWord> words = pdfWords(path);
    // The PDF has the words the RTF gives; each marker stands where it stood.
    const QList<TPdfWord> before =
        pdfWords(rtfAsPdf(rtf, FDir.path(), name + QStringLiteral("-rtf")));
    QCOMPARE(words.size(), before.size());
    for (qsizetype i = 0; i < words.size(); ++i) {
        QCOMPARE(words[i].text, before[i].text);
        if (markers.contains(words[i].text))
            QVERIFY2((words[i].box.topLeft() - before[i].box.topLeft()).manhattanLength() < 0.1,
                     qPrintable(words[i].text));
    }
    auto boxOf = [&words](const QString &text) {
        for (const TPdfWord &word : words)
            if (word.text == text)
                return word.box;
        return QRectF();
    };
    // Each marker stands on its item's line.
    for (const auto &[marker, item] : {std::pair{markers[0], QStringLiteral("First")},
                                       std::pair{markers[1], QStringLiteral("Second")}}) {
        const QRectF markerBox = boxOf(marker), itemBox = boxOf(item);
        QVERIFY2(markerBox.isValid() && itemBox.isValid() &&
                     std::abs(markerBox.top() - itemBox.top()) < 2 &&
                     markerBox.right() <= itemBox.left(),
                 qPrintable(marker));
    }
    // "here" is about 21 pt wide: widened, the line ends at the margin (540).
    const QRectF here = boxOf(QStringLiteral("here"));
    QVERIFY2(here.isValid() && (here.left() > 515) == !unwidened,
             qPrintable(QString::number(here.left())));
}

void TestWriters::rtf_fixtureRoundTripsKeepTheDocument_data() {
    // The file name doubles as the row name, so a failure names its fixture and a single one can
    // be run by name.
    QTest::addColumn<QString>("file");
    for (const char *name : {"letter.rtf", "w_tables.rtf", "w_lists.rtf", "w_image.rtf",
                             "w_fields_links.rtf", "w_codepages.rtf", "w_page_header.rtf"})
        QTest::newRow(name) << QString::fromLatin1(name);
}

void TestWriters::rtf_fixtureRoundTripsKeepTheDocument() {
    QFETCH(QString, file);
    const QByteArray rtf = fixture(file);
    // Stops here when the fixture is missing or unreadable, since fixture() reports both as an
    // empty array.
    QVERIFY(!rtf.isEmpty());
    const auto original = readRtf(rtf, file);
    const QString expected = describeDocumentInDetail(*original);

    // RTF -> .rvf -> document.
    const auto viaRvf = readRvf(writeRvf(*original), file + QStringLiteral(".rvf"));
    // The native format is held to the full description, whereas the RTF path below uses the
    // reduced TDetail::Rtf one on both sides, so details RTF cannot carry do not count as losses.
    const QString rvfDescription = describeDocumentInDetail(*viaRvf);
    QVERIFY2(expected == rvfDescription, qPrintable(firstDifference(expected, rvfDescription)));
    // Saved again, the file is the same (indents go through layout units).
    QCOMPARE(writeRvf(*viaRvf), writeRvf(*original));

    // RTF -> RTF -> document, with what RTF carries.
    const QByteArray written = writeRtf(*original);
    const auto viaRtf = readRtf(written, file + QStringLiteral(" (written)"));
    const QString rtfExpected = describeDocumentInDetail(*original, TDetail::Rtf);
    const QString rtfDescription = describeDocumentInDetail(*viaRtf, TDetail::Rtf);
    QVERIFY2(rtfExpected == rtfDescription,
             qPrintable(firstDifference(rtfExpected, rtfDescription)));
    // One pass through the reader and writer must already be stable: reading the written RTF and
    // writing it again changes no byte, so repeated saving does not make a document drift.
    QCOMPARE(writeRtf(*viaRtf), written);
}

void TestWriters::rtf_writtenDocumentReadsBack() {
    auto document = richDocument();
    // An empty merge field reads back as its placeholder (the reader's rule for
    // a field without a result), so this one gets a value.
    fillFields(*document->text(), parseFieldValues(QStringLiteral("Leer=gefüllt")));
    const auto read = readRtf(writeRtf(*document), QStringLiteral("rich.rtf"));
    // Both sides are described with TDetail::Rtf, and the expected side is taken after the field
    // was filled, so the comparison sees the document exactly as it was written.
    const QString expected = describeDocumentInDetail(*document, TDetail::Rtf);
    const QString actual = describeDocumentInDetail(*read, TDetail::Rtf);
    QVERIFY2(expected == actual, qPrintable(firstDifference(expected, actual)));
}

void TestWriters::rtf_writesValidSubset() {
    auto document = richDocument();
    const QByteArray rtf = writeRtf(*document);
    // Plain 7-bit text with balanced groups.
    int depth = 0;
    // Counts braces by hand. In "{\b \}}" the first brace raises the depth to 1, the backslashes
    // make the scan pass over "b" and the escaped brace, and the last brace brings it back to 0.
    for (qsizetype i = 0; i < rtf.size(); ++i) {
        const char c = rtf[i];
        QVERIFY2(static_cast<uchar>(c) < 0x80, "RTF must be 7-bit");
        if (c == '\\') {
            ++i;
            continue;
        }
        if (c == '{')
            ++depth;
        else if (c == '}')
            QVERIFY2(--depth >= 0, qPrintable(QStringLiteral("unbalanced at %1").arg(i)));
    }
    // The check inside the loop catches a group closed before it was opened, as in "}{", which
    // would also end at 0. This one catches groups left open at the end.
    QCOMPARE(depth, 0);
    // The pictures are the original bytes, hex encoded.
    const QByteArray compact = QByteArray(rtf).replace('\n', "");
    QVERIFY(compact.contains(pngLogo().toHex()));
    QVERIFY(compact.contains(jpegPhoto().toHex()));
}

namespace {

// Each side's padding of the first cell of the document's first table, in
// twips: top, left, bottom, right.
QList<int> firstCellPadding(const TDocument &document) {
    QTextTable *table = nullptr;
    for (QTextFrame *frame : document.text()->rootFrame()->childFrames())
        if ((table = qobject_cast<QTextTable *>(frame)))
            break;
    if (!table)
        return {};
    const QTextTableCellFormat cell = table->cellAt(0, 0).format().toTableCellFormat();
    const qreal fallback = table->format().cellPadding();
    QList<int> sides;
    for (const QTextFormat::Property side :
         {QTextFormat::TableCellTopPadding, QTextFormat::TableCellLeftPadding,
          QTextFormat::TableCellBottomPadding, QTextFormat::TableCellRightPadding})
        sides.append(
            units::twipsFromPixels(cell.hasProperty(side) ? cell.doubleProperty(side) : fallback));
    return sides;
}

} // namespace

void TestWriters::rtf_cellPaddingRoundTrips_data() {
    QTest::addColumn<QByteArray>("row");     // the row's and first cell's words before \cellx
    QTest::addColumn<QList<int>>("padding"); // twips: top, left, bottom, right

    QTest::newRow("gap only") << QByteArray("\\trgaph108") << QList<int>{0, 108, 0, 108};
    // Word writes and reads \clpadt as the left padding and \clpadl as the top.
    QTest::newRow("cell: Word's sides")
        << QByteArray("\\trgaph108\\clpadfl3\\clpadl100\\clpadft3\\clpadt200"
                      "\\clpadfb3\\clpadb50\\clpadfr3\\clpadr300")
        << QList<int>{100, 200, 50, 300};
    QTest::newRow("cell: the unit words swap too")
        << QByteArray("\\trgaph108\\clpadt200\\clpadft0\\clpadl100\\clpadfl3")
        << QList<int>{100, 108, 0, 108};
    QTest::newRow("row: its words name their own sides")
        << QByteArray("\\trgaph108\\trpaddt100\\trpaddft3\\trpaddl200\\trpaddfl3")
        << QList<int>{100, 200, 0, 108};
    QTest::newRow("cell over the row's")
        << QByteArray("\\trgaph108\\trpaddt100\\trpaddft3\\clpadl0\\clpadfl3")
        << QList<int>{0, 108, 0, 108};
    QTest::newRow("LibreOffice's invoice")
        << QByteArray("\\trleft-70\\trpaddft3\\trpaddt0\\trpaddfl3\\trpaddl0\\trpaddfb3"
                      "\\trpaddb0\\trpaddfr3\\trpaddr0\\clpadft3\\clpadt70\\clpadfr3\\clpadr70")
        << QList<int>{0, 70, 0, 70};
}

// Read, written and read again, each cell keeps the paddings Word gives it.
void TestWriters::rtf_cellPaddingRoundTrips() {
    QFETCH(QByteArray, row);
    QFETCH(QList<int>, padding);
    const QByteArray rtf = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Liberation Sans;}}\\trowd" + row +
                           "\\cellx3000\\cellx6000\\pard\\intbl A\\cell B\\cell\\row\\pard "
                           "After\\par}";
    const auto read = readRtf(rtf, QStringLiteral("padding.rtf"));
    QCOMPARE(firstCellPadding(*read), padding);
    const QByteArray written = writeRtf(*read);
    const auto again = readRtf(written, QStringLiteral("padding.rtf (written)"));
    QVERIFY2(firstCellPadding(*again) == padding, written.constData());
    QCOMPARE(writeRtf(*again), written);
}

// Qt pads the sides a cell does not set with the table's padding: written,
// they read back as they were drawn.
void TestWriters::rtf_cellPaddingOfTableBuiltInCode() {
    TDocument document;
    QTextCursor cursor(document.text());
    QTextTableFormat format;
    format.setCellPadding(4);
    QTextTable *table = cursor.insertTable(1, 2, format);
    QTextTableCellFormat cell;
    cell.setLeftPadding(10);
    table->cellAt(0, 0).setFormat(cell);
    table->cellAt(0, 0).firstCursorPosition().insertText(QStringLiteral("A"));
    const QList<int> drawn = firstCellPadding(document);
    QCOMPARE(drawn, (QList<int>{60, 150, 60, 60}));
    const auto read = readRtf(writeRtf(document), QStringLiteral("built.rtf"));
    QCOMPARE(firstCellPadding(*read), drawn);
}

void TestWriters::lists_countFromTheirFirstNumber_data() {
    QTest::addColumn<bool>("legacy"); // Word 95's \pn numbering, not the list table
    QTest::addColumn<int>("nfc");     // \levelnfc
    QTest::addColumn<int>("start");   // \levelstartat or \pnstart
    QTest::addColumn<QStringList>("markers");

    QTest::newRow("digits from 7") << false << 0 << 7 << QStringList{"7.", "8."};
    QTest::newRow("digits from 0") << false << 0 << 0 << QStringList{"0.", "1."};
    QTest::newRow("roman from 4") << false << 2 << 4 << QStringList{"iv.", "v."};
    QTest::newRow("letters from 26, as Word goes past z")
        << false << 3 << 26 << QStringList{"Z.", "AA."};
    QTest::newRow("from 1: as without it") << false << 0 << 1 << QStringList{"1.", "2."};
    QTest::newRow("Word 95: digits from 7") << true << 0 << 7 << QStringList{"7.", "8."};
    QTest::newRow("Word 95: roman from 4") << true << 2 << 4 << QStringList{"iv.", "v."};
}

// \levelstartat and \pnstart: the PDF's and the HTML's markers and the RTF
// written again count from it.
void TestWriters::lists_countFromTheirFirstNumber() {
    QFETCH(bool, legacy);
    QFETCH(int, nfc);
    QFETCH(int, start);
    QFETCH(QStringList, markers);
    const QByteArray from = QByteArray::number(start);
    const QByteArray pnKind = nfc == 0 ? "\\pndec" : nfc == 2 ? "\\pnlcrm" : "\\pnucltr";
    const QByteArray item = legacy ? "\\pard\\fi-720\\li1440{\\*\\pn\\pnlvlbody" + pnKind +
                                         "\\pnstart" + from + "{\\pntxta .}}"
                                   : QByteArray("\\pard\\fi-720\\li1440\\ls1");
    const QByteArray rtf = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Times New Roman;}}" +
                           oneLevelList(nfc, start) +
                           "\\f0\\fs24"
                           "\\pard Before\\par" +
                           item + " First\\par" + item + " Second\\par}";
    const auto read = readRtf(rtf, QStringLiteral("list.rtf"));
    // Each marker stands before its item's text; pdftotext may read the
    // markers as a column of their own.
    static const QRegularExpression space(QStringLiteral("\\s+"));
    const QStringList words = pdfText(rtfAsPdf(rtf, FDir.path(), QStringLiteral("list")))
                                  .split(space, Qt::SkipEmptyParts);
    const qsizetype first = words.indexOf(markers[0]);
    QVERIFY2(first > words.indexOf(QStringLiteral("Before")) && words.indexOf(markers[1]) > first &&
                 words.indexOf(QStringLiteral("First")) > first,
             qPrintable(words.join(QLatin1Char(' '))));

    // The HTML writes an item's marker as text before it, as the PDF does.
    static const QRegularExpression tag(QStringLiteral("<[^>]*>"));
    const QString html =
        QString::fromUtf8(writeHtml(*read)).replace(tag, QStringLiteral(" ")).simplified();
    QVERIFY2(html.contains(markers[0] + QStringLiteral(" First")) &&
                 html.contains(markers[1] + QStringLiteral(" Second")),
             qPrintable(html));

    const auto again = readRtf(writeRtf(*read), QStringLiteral("list.rtf (written)"));
    QStringList readBack;
    for (QTextBlock block = again->text()->begin(); block.isValid(); block = block.next())
        if (block.textList())
            readBack.append(listItemText(*block.textList(), block));
    QCOMPARE(readBack, markers);
}

void TestWriters::pdf_holdsTextTablesAndInformation() {
    auto document = richDocument();
    // The values hold an umlaut and the characters & < >, which must come out of the PDF as plain
    // text, neither escaped nor dropped.
    fillFields(*document->text(),
               parseFieldValues(QStringLiteral("Anrede=Frau\nName=Ärger & <Co>")));
    const QString path = FDir.filePath(QStringLiteral("rich.pdf"));
    QVERIFY(writeFile(path, writePdf(*document)));

    // Poppler reads every object without complaint.
    for (const QString &tool : {QStringLiteral("pdfinfo"), QStringLiteral("pdffonts")})
        QCOMPARE(toolErrors(tool, {path}), QString());
    // pdftotext gets an output file of its own because it would otherwise write a text file next
    // to the PDF. Only its error stream matters here.
    QCOMPARE(toolErrors(QStringLiteral("pdftotext"), {path, QStringLiteral("/dev/null")}),
             QString());
    const QJsonObject info = pdfInfo(path);
    QCOMPARE(info.value("Title").toString(), document->title);
    QCOMPARE(info.value("Author").toString(), document->author);
    // The values arrive as text, so the page count is compared as the string "2".
    QCOMPARE(info.value("Pages").toString(), QStringLiteral("2"));
    // US Letter in points: 8.5 x 72 = 612 and 11 x 72 = 792. Only the start is compared because
    // pdfinfo adds the unit and possibly a paper name after the numbers.
    QVERIFY2(info.value("Page size").toString().startsWith(QStringLiteral("612 x 792")),
             qPrintable(info.value("Page size").toString()));

    const QString text =
        runTool(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), QStringLiteral("-enc"),
                                              QStringLiteral("UTF-8"), path, QStringLiteral("-")});
    // pdftotext ends every page with a form feed, so two pages split into three parts, the last of
    // them empty. That is why the size is checked as at least 2 and only the first two parts are
    // looked at.
    const QStringList pages = text.split(QChar(0x0C));
    QVERIFY(pages.size() >= 2);
    // Header and footer have to be repeated on each page, not just placed once in the text flow.
    for (const QString &page : pages.mid(0, 2)) {
        QVERIFY2(page.contains(QStringLiteral("Kopfzeile Quorvane")), qPrintable(page));
        QVERIFY2(page.contains(QStringLiteral("Fußzeile Köln")), qPrintable(page));
    }
    const QString first = pages[0];
    for (const QString &expected :
         {QStringLiteral("Frau Ärger & <Co>,"), QStringLiteral("Grüße: Ωμέγα Ünïcödé € “quoted”"),
          QStringLiteral("Webseite und Trick"), QStringLiteral("Erster Punkt"),
          QStringLiteral("1. Schritt eins"), QStringLiteral("zweite Zeile")})
        QVERIFY2(first.contains(expected), qPrintable(expected + QStringLiteral(" in:\n") + first));
    // Table cells keep their columns: one line per row.
    static const QRegularExpression header(QStringLiteral("Artikel +Beschreibung +Preis"));
    // The layout mode pads columns with a varying number of spaces, hence " +" between the cells.
    // Matching them in one expression proves that the cells of a row share a line, since the
    // pattern cannot cross a line break.
    static const QRegularExpression row(QStringLiteral("A-100 +Tisch & Stuhl +120,00 €"));
    static const QRegularExpression merged(QStringLiteral("Zusammengefasst +5,00 €"));
    static const QRegularExpression nested(QStringLiteral("Innen: +N1 +N2 +Ende"));
    for (const QRegularExpression *re : {&header, &row, &merged, &nested})
        QVERIFY2(re->match(first).hasMatch(),
                 qPrintable(re->pattern() + QStringLiteral(" in:\n") + first));
    QVERIFY(pages[1].contains(QStringLiteral("Seite zwei mit Foto:")));
    // No page numbers the document does not have.
    static const QRegularExpression number(QStringLiteral("(^|\\n)\\s*\\d+\\s*(\\n|$)"));
    // Looks for a line holding nothing but digits, such as "  2  ". The line breaks are spelled
    // out in the pattern because ^ and $ match only at the ends of the whole text here. Digits
    // beside other words are not affected.
    QVERIFY2(!number.match(pages[1]).hasMatch(), qPrintable(pages[1]));
    // Together with the check for the same words on page two, this shows that the page break fell
    // where the document has it.
    QVERIFY(!first.contains(QStringLiteral("Seite zwei")));
}

void TestWriters::pdf_embedsFontsAndKeepsPicturesLossless() {
    auto document = richDocument();
    const QString path = FDir.filePath(QStringLiteral("fonts.pdf"));
    QVERIFY(writeFile(path, writePdf(*document)));
    const QString fonts = runTool(QStringLiteral("pdffonts"), {path});
    // pdffonts prints a title line and a line of dashes before the fonts, so two lines are
    // dropped. An empty rest would let the loop below pass without checking anything, which the
    // next line rules out.
    const QStringList lines = fonts.split(QLatin1Char('\n'), Qt::SkipEmptyParts).mid(2);
    QVERIFY(!lines.isEmpty());
    for (const QString &line : lines) {
        // name type encoding emb sub uni ...: embedded, with a Unicode map.
        const QStringList columns = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        QVERIFY2(columns.size() >= 7, qPrintable(line));
        // Columns are counted from the end because a font type such as "CID TrueType" contains a
        // space. A line ends with emb, sub, uni and the two numbers of the object ID, so with nine
        // columns emb is at index 4 and uni at index 6.
        QCOMPARE(columns[columns.size() - 5], QStringLiteral("yes"));
        QCOMPARE(columns[columns.size() - 3], QStringLiteral("yes"));
    }
    // The list shows page, number, type, width, height, colour, components, bits and encoding in
    // this order, and the expressions below follow it. Each starts with a line break, so the page
    // number is matched only at the beginning of a line.
    const QString images = runTool(QStringLiteral("pdfimages"), {QStringLiteral("-list"), path});
    // The PNG logo: deflated samples plus a soft mask; the JPEG photo: its own DCT data.
    static const QRegularExpression png(
        QStringLiteral("\\n +1 +\\d+ +image +48 +24 +rgb +3 +8 +image"));
    static const QRegularExpression mask(
        QStringLiteral("\\n +1 +\\d+ +smask +48 +24 +gray +1 +8 +image"));
    // The encoding "jpeg" on page 2 shows that the photo was not unpacked into samples. The logo's
    // encoding "image" stands for samples that are not in a picture format of their own.
    static const QRegularExpression jpeg(
        QStringLiteral("\\n +2 +\\d+ +image +64 +40 +rgb +3 +8 +jpeg"));
    for (const QRegularExpression *re : {&png, &mask, &jpeg})
        QVERIFY2(re->match(images).hasMatch(),
                 qPrintable(re->pattern() + QStringLiteral(" in:\n") + images));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Searches for the complete JPEG as one unbroken run of bytes, which any recompression, added
    // encoding or removed header would break.
    QVERIFY2(file.readAll().contains(jpegPhoto()), "the JPEG bytes are embedded unchanged");
}

void TestWriters::pdf_defaultsToA4AndLeavesOutEmptyFields() {
    auto document = letterTemplate();
    // The first name is set to an empty value on purpose: the greeting has to close up to "Herr
    // Zörez," without it.
    fillFields(*document->text(),
               parseFieldValues(QStringLiteral("Anrede=Herr\nVorname=\nName=Zörez")));
    const QString path = FDir.filePath(QStringLiteral("letter.pdf"));
    QVERIFY(writeFile(path, writePdf(*document)));
    const QJsonObject info = pdfInfo(path);
    // A4 in points: 210 mm / 25.4 x 72 = 595.276 and 297 mm / 25.4 x 72 = 841.89.
    QVERIFY2(info.value("Page size").toString().startsWith(QStringLiteral("595.276 x 841.89")),
             qPrintable(info.value("Page size").toString()));
    QCOMPARE(info.value("Pages").toString(), QStringLiteral("1"));
    const QString text = pdfText(path);
    QVERIFY(text.contains(QStringLiteral("Herr Zörez,")));
    // A field with an empty value must leave no trace in the PDF, neither the marker character
    // nor, as checked next, its placeholder.
    QVERIFY(!text.contains(QChar(cEmptyFieldMarker)));
    QVERIFY(!text.contains(QStringLiteral("«Vorname»")));
}

void TestWriters::html_holdsStructureLinksAndImages() {
    auto document = richDocument();
    // The value looks like markup. If the writer did not escape it, the parser would take <b> as
    // an element and the tags would be absent from the body text compared below. "Anrede" gets no
    // value and therefore keeps its placeholder.
    fillFields(*document->text(), parseFieldValues(QStringLiteral("Name=<b>Ärger</b> & \"Co\"")));
    const QString path = FDir.filePath(QStringLiteral("rich.html"));
    QVERIFY(writeFile(path, writeHtml(*document)));
    const QJsonObject html = htmlStructure(path);
    QCOMPARE(html.value("title").toString(), document->title);
    QCOMPARE(html.value("author").toString(), document->author);
    // An empty parser result would also pass this check, but it could not satisfy the counts of
    // tables, links and images that follow.
    QCOMPARE(html.value("external").toArray().size(), 0);
    const QString body = html.value("body").toString();
    QVERIFY(body.contains(QStringLiteral("«Anrede» <b>Ärger</b> & \"Co\",")));
    QVERIFY(body.contains(QStringLiteral("Kopfzeile Quorvane")));

    // Each table is an array of rows and each row an array of cells. The nested table is listed as
    // an entry of its own after the outer one, so the total is 2.
    const QJsonArray tables = html.value("tables").toArray();
    QCOMPARE(tables.size(), 2);
    const QJsonArray outer = tables[0].toArray();
    QCOMPARE(outer.size(), 4);
    QCOMPARE(outer[0].toArray()[1].toObject().value("text").toString(),
             QStringLiteral("Beschreibung"));
    QVERIFY(outer[0].toArray()[0].toObject().value("style").toString().contains(
        QStringLiteral("background-color:#dde6f0")));
    const QJsonObject mergedCell = outer[2].toArray()[0].toObject();
    QCOMPARE(mergedCell.value("text").toString(), QStringLiteral("Zusammengefasst"));
    QCOMPARE(mergedCell.value("colspan").toInt(), 2);
    // The merged cell covers two of the three columns, so the row holds two cells: 2 + 1 = 3.
    QCOMPARE(outer[2].toArray().size(), 2);
    QCOMPARE(tables[1].toArray()[0].toArray().size(), 2);

    const QJsonArray links = html.value("links").toArray();
    QCOMPARE(links.size(), 1); // the javascript: link is dropped
    // The parser has undone the attribute's escaping, so the address must come back with its plain
    // & and quotation marks. A quotation mark written unescaped would have ended the attribute
    // early.
    QCOMPARE(links[0].toObject().value("href").toString(),
             QStringLiteral("https://example.com/a?b=1&c=\"2\""));
    QCOMPARE(links[0].toObject().value("text").toString(), QStringLiteral("Webseite"));

    const QJsonArray images = html.value("images").toArray();
    QCOMPARE(images.size(), 2);
    QCOMPARE(images[0].toObject().value("type").toString(), QStringLiteral("image/png"));
    // Equal digests mean that the picture's original bytes were embedded, not a re-encoded
    // version.
    QCOMPARE(images[0].toObject().value("md5").toString(), md5(pngLogo()));
    // The logo is 48 samples wide, as the PDF test lists it, but the page shows it at 96: the
    // display size is kept apart from the picture's own.
    QCOMPARE(images[0].toObject().value("width").toString(), QStringLiteral("96"));
    QCOMPARE(images[1].toObject().value("type").toString(), QStringLiteral("image/jpeg"));
    QCOMPARE(images[1].toObject().value("md5").toString(), md5(jpegPhoto()));

    const QJsonArray lists = html.value("lists").toArray();
    QCOMPARE(lists.size(), 2);
    QCOMPARE(lists[0].toObject().value("tag").toString(), QStringLiteral("ul"));
    QCOMPARE(lists[1].toObject().value("tag").toString(), QStringLiteral("ol"));
    // Comparing the second item shows that the steps became separate entries of one list.
    QCOMPARE(lists[1].toObject().value("items").toArray()[1].toString(),
             QStringLiteral("Schritt zwei"));
}

void TestWriters::html_rowHeightsAndLeftEdge_data() {
    QTest::addColumn<QByteArray>("row");   // the row's words before its \cellx
    QTest::addColumn<QString>("margin");   // the table's margin-left, if any
    QTest::addColumn<QString>("rowStyle"); // of the <tr>
    QTest::addColumn<QString>("box");      // of the <div> around the cell's content

    const QString clip = QStringLiteral("max-height:33.3333px;overflow:hidden");
    QTest::newRow("no height") << QByteArray() << QString() << QString() << QString();
    QTest::newRow("at least") << QByteArray("\\trrh500") << QString()
                              << QStringLiteral("height:33.3333px") << QString();
    QTest::newRow("exact: the content cut off")
        << QByteArray("\\trrh-500") << QString() << QStringLiteral("height:33.3333px") << clip;
    QTest::newRow("exact: the padding's room left out")
        << QByteArray("\\trrh-500\\trpaddt100\\trpaddft3\\trpaddb50\\trpaddfb3") << QString()
        << QStringLiteral("height:33.3333px")
        << QStringLiteral("max-height:23.3333px;overflow:hidden");
    // A share of the text's width (US Letter with inch margins: 624 px), so
    // the table shrinks with the window.
    QTest::newRow("left edge") << QByteArray("\\trleft720")
                               << QStringLiteral("margin-left:7.69231%") << QString() << QString();
    QTest::newRow("left edge into the margin")
        << QByteArray("\\trleft-108") << QStringLiteral("margin-left:-1.15385%") << QString()
        << QString();
    QTest::newRow("centred: no left edge")
        << QByteArray("\\trqc\\trleft720") << QStringLiteral("margin-left:auto") << QString()
        << QString();
}

void TestWriters::html_rowHeightsAndLeftEdge() {
    QFETCH(QByteArray, row);
    QFETCH(QString, margin);
    QFETCH(QString, rowStyle);
    QFETCH(QString, box);
    const auto document = readRtf("{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Times New Roman;}}"
                                  "\\trowd\\trgaph108" +
                                      row +
                                      "\\cellx3000\\cellx6000\\pard\\intbl Top\\line Mid\\line "
                                      "Low\\cell Other\\cell\\row\\pard After\\par}",
                                  QStringLiteral("rows.rtf"));
    const QJsonObject html = htmlStructureOf(*document, FDir.filePath(QStringLiteral("rows.html")));
    static const QRegularExpression marginLeft(QStringLiteral("margin-left:[^;]*"));
    QCOMPARE(marginLeft.match(html.value("tableStyles").toArray()[0].toString()).captured(),
             margin);
    QCOMPARE(html.value("rowStyles").toArray()[0].toArray()[0].toString(), rowStyle);
    const QJsonArray cells = html.value("tables").toArray()[0].toArray()[0].toArray();
    QCOMPARE(cells.size(), 2);
    for (const QJsonValue &cell : cells)
        QCOMPARE(cell.toObject().value("box").toString(), box);
    // Cut off or not, the text is all there, as a reader may copy it.
    QCOMPARE(cells[0].toObject().value("text").toString(), QStringLiteral("TopMidLow"));
}

// The body is a box as wide as the page, centred; the page's side margins
// are its padding as shares of that width, the top the header's distance
// when there is a header, else the margin.
void TestWriters::html_hasTheLettersWidth_data() {
    QTest::addColumn<QByteArray>("setup");
    QTest::addColumn<QString>("box");     // the outer box's style
    QTest::addColumn<QString>("padding"); // the inner box's padding
    QTest::newRow("no page setup: US Letter, inch margins")
        << QByteArray() << QStringLiteral("max-width:816px;margin:0 auto")
        << QStringLiteral("padding:72pt 11.7647% 72pt 11.7647%");
    QTest::newRow("A4 with DIN margins")
        << QByteArray("\\paperw11906\\paperh16838\\margl1417\\margr1134\\margt1417\\margb1134")
        << QStringLiteral("max-width:793.733px;margin:0 auto")
        << QStringLiteral("padding:70.85pt 9.52461% 56.7pt 11.9016%");
    QTest::newRow("a header: the top at its distance")
        << QByteArray("\\paperw11906\\paperh16838\\margl1417\\margr1134\\margt1417\\margb1134"
                      "\\headery567{\\header Kopf\\par}")
        << QStringLiteral("max-width:793.733px;margin:0 auto")
        << QStringLiteral("padding:28.35pt 9.52461% 56.7pt 11.9016%");
}

void TestWriters::html_hasTheLettersWidth() {
    QFETCH(QByteArray, setup);
    QFETCH(QString, box);
    QFETCH(QString, padding);
    const auto document = readRtf("{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Times New Roman;}}" + setup +
                                      "\\pard Text\\par}",
                                  QStringLiteral("page.rtf"));
    const QString html = QString::fromUtf8(writeHtml(*document));
    static const QRegularExpression boxes(
        QStringLiteral("<body[^>]*>\\n<div style=\"([^\"]*)\">\\n<div style=\"([^\"]*)\">"));
    const QRegularExpressionMatch match = boxes.match(html);
    QVERIFY2(match.hasMatch(), qPrintable(html.left(600)));
    QCOMPARE(match.captured(1), box);
    QCOMPARE(match.captured(2).section(QLatin1Char(';'), 0, 0), padding);
    QVERIFY(html.contains(QStringLiteral("name=\"viewport\" content=\"width=device-width")));
}

// A run names the twin the PDF takes first, then the font the file names,
// then the generic family, so a reader's browser keeps the PDF's widths.
void TestWriters::html_fontStacksPutTwinsFirst_data() {
    QTest::addColumn<QByteArray>("font"); // a font table entry
    QTest::addColumn<QString>("css");
    QTest::newRow("Arial") << QByteArray("\\fswiss Arial")
                           << QStringLiteral("font-family:'Liberation Sans','Arial',sans-serif");
    QTest::newRow("Helvetica") << QByteArray("\\fswiss Helvetica")
                               << QStringLiteral(
                                      "font-family:'Liberation Sans','Helvetica',sans-serif");
    QTest::newRow("Times New Roman")
        << QByteArray("\\froman Times New Roman")
        << QStringLiteral("font-family:'Liberation Serif','Times New Roman',serif");
    QTest::newRow("Courier New") << QByteArray("\\fmodern Courier New")
                                 << QStringLiteral(
                                        "font-family:'Liberation Mono','Courier New',monospace");
    QTest::newRow("Calibri, the kind's twin after its own")
        << QByteArray("\\fswiss Calibri")
        << QStringLiteral("font-family:'Carlito','Liberation Sans','Calibri',sans-serif");
    // The PDF draws it in the fallback, which the model's list ends in.
    QTest::newRow("a font without twin or kind")
        << QByteArray("\\fnil Frutiger") << QStringLiteral("font-family:'Frutiger','DejaVu Sans'");
}

void TestWriters::html_fontStacksPutTwinsFirst() {
    QFETCH(QByteArray, font);
    QFETCH(QString, css);
    const auto document =
        readRtf("{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0" + font + ";}}\\pard\\f0 Text\\par}",
                QStringLiteral("fonts.rtf"));
    const QString html = QString::fromUtf8(writeHtml(*document))
                             .replace(QStringLiteral("&#39;"), QStringLiteral("'"));
    static const QRegularExpression span(QStringLiteral("<span style=\"(font-family:[^;\"]*)"));
    const QRegularExpressionMatch match = span.match(html);
    QVERIFY2(match.hasMatch(), qPrintable(html));
    QCOMPARE(match.captured(1), css);
}

// Items read from RTF show their marker as text in a box as wide as the
// hanging indent, where the PDF sets it, not as a list the client numbers.
void TestWriters::html_listMarkersAsText() {
    const auto document =
        readRtf(fixture(QStringLiteral("w_lists.rtf")), QStringLiteral("w_lists.rtf"));
    const QString html = QString::fromUtf8(writeHtml(*document));
    QVERIFY2(!html.contains(QStringLiteral("<ul")) && !html.contains(QStringLiteral("<ol")),
             qPrintable(html));
    // The items set no indents of their own: the marker at the margin, its
    // column to the first default stop (48 of 624 px).
    static const QRegularExpression marker(QStringLiteral(
        "<span style=\"display:inline-block;text-indent:0;width:([^;]*);[^\"]*\">([^<]*)</span>"
        "(?:<span[^>]*>)?([^<]*)"));
    QStringList items;
    for (const QRegularExpressionMatch &m : marker.globalMatch(html)) {
        QCOMPARE(m.captured(1), QStringLiteral("7.69231%"));
        items << m.captured(2) + QLatin1Char(' ') + m.captured(3);
    }
    QCOMPARE(items, (QStringList{QStringLiteral("\u2022 Apfel"), QStringLiteral("\u2022 Birne"),
                                 QStringLiteral("1. Erstens"), QStringLiteral("2. Zweitens")}));
}

// A table wider than the page (12,000 twips on US Letter's 624 px of text
// and 96 px of right margin) ends at the page's right edge, 720 px, so no
// window scrolls sideways; its columns keep their proportions.
void TestWriters::html_wideTableEndsAtThePageEdge() {
    const auto document = readRtf("{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Times New Roman;}}"
                                  "\\trowd\\cellx3000\\cellx12000\\pard\\intbl A\\cell B\\cell\\row"
                                  "\\pard After\\par}",
                                  QStringLiteral("wide.rtf"));
    const QJsonObject html = htmlStructureOf(*document, FDir.filePath(QStringLiteral("wide.html")));
    const QString style = html.value("tableStyles").toArray()[0].toString();
    QVERIFY2(style.contains(QStringLiteral("width:115.385%;table-layout:fixed")),
             qPrintable(style));
    const QJsonArray cells = html.value("tables").toArray()[0].toArray()[0].toArray();
    QVERIFY2(cells[0].toObject().value("style").toString().contains(QStringLiteral("width:25%")),
             qPrintable(cells[0].toObject().value("style").toString()));
}

// Inside a cell, lengths are shares of the cell's content, so a narrow
// screen shrinks them with the cell. The cell (6,000 twips: 400 px, 64.1026 %
// of US Letter's 624 px of text) has 7.2 px of padding on each side: 385.6 px.
void TestWriters::html_lengthsInCellsAreSharesOfTheCell_data() {
    QTest::addColumn<QByteArray>("cell");   // the cell's content, ended by \cell
    QTest::addColumn<QString>("pattern");   // captures the lengths, in order
    QTest::addColumn<QStringList>("found"); // what it captures
    const QString tables = QStringLiteral("<table style=\"[^\"]*width:([^;\"]*)");
    QTest::newRow("a nested table")
        << QByteArray("Text\\par\\pard\\intbl\\itap2 N\\nestcell{\\*\\nesttableprops"
                      "\\trowd\\trgaph108\\cellx3000\\nestrow}\\pard\\intbl\\itap1\\cell")
        << tables << QStringList{QStringLiteral("64.1026%"), QStringLiteral("51.8672%")};
    // 12,000 twips (800 px) would pass the page's right edge, which lies
    // 712.8 px from the cell's content: it ends there.
    QTest::newRow("a nested table wider than the page")
        << QByteArray("Text\\par\\pard\\intbl\\itap2 N\\nestcell{\\*\\nesttableprops"
                      "\\trowd\\trgaph108\\cellx12000\\nestrow}\\pard\\intbl\\itap1\\cell")
        << tables << QStringList{QStringLiteral("64.1026%"), QStringLiteral("184.855%")};
    QTest::newRow("an indent") << QByteArray("\\li720 Indented\\cell")
                               << QStringLiteral("<p style=\"[^\"]*margin:0pt 0px 0pt ([0-9.]+%)")
                               << QStringList{QStringLiteral("12.4481%")};
    QTest::newRow("the column of a tab stop")
        << QByteArray("\\tqr\\tx3000 A\\tab B\\cell")
        << QStringLiteral(
               "text-indent:0\"><table role=\"presentation\"[^>]*><tr><td style=\"width:([^;\"]*)")
        << QStringList{QStringLiteral("51.8672%")};
}

void TestWriters::html_lengthsInCellsAreSharesOfTheCell() {
    QFETCH(QByteArray, cell);
    QFETCH(QString, pattern);
    QFETCH(QStringList, found);
    const QString html = htmlOfRtf("\\trowd\\trgaph108\\cellx6000\\pard\\intbl\\itap1 " + cell +
                                   "\\row\\pard After\\par");
    QStringList seen;
    for (const QRegularExpressionMatch &m : QRegularExpression(pattern).globalMatch(html))
        seen << m.captured(1);
    QCOMPARE(seen, found);
}

// Superscript and subscript text is set, as Qt and so the PDF set it, in
// two thirds of its size in whole points, raised by half its font's height
// or lowered by a sixth of it (Liberation Sans, Arial's twin: ascent and
// descent 1.1172 em).
void TestWriters::html_raisedTextInTwoThirdsOfItsSize_data() {
    QTest::addColumn<QByteArray>("run");
    QTest::addColumn<double>("size");  // pt
    QTest::addColumn<double>("shift"); // pt, up
    constexpr double em = 1.1172;
    QTest::newRow("superscript, 10 pt") << QByteArray("\\fs20\\super 1") << 6.0 << 6 * em / 2;
    QTest::newRow("subscript, 11 pt") << QByteArray("\\fs22\\sub 2") << 7.0 << -7 * em / 6;
    QTest::newRow("superscript, 10.5 pt: of 11")
        << QByteArray("\\fs21\\super 3") << 7.0 << 7 * em / 2;
}

void TestWriters::html_raisedTextInTwoThirdsOfItsSize() {
    QFETCH(QByteArray, run);
    QFETCH(double, size);
    QFETCH(double, shift);
    const auto document = readRtf(
        "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fswiss Arial;}}\\pard\\f0 Text{" + run + "}\\par}",
        QStringLiteral("raised.rtf"));
    const QString html = QString::fromUtf8(writeHtml(*document));
    static const QRegularExpression raised(
        QStringLiteral("font-size:([0-9.]+)pt;vertical-align:(-?[0-9.]+)pt\">"));
    const QRegularExpressionMatch match = raised.match(html);
    QVERIFY2(match.hasMatch(), qPrintable(html));
    QCOMPARE(match.captured(1).toDouble(), size);
    QVERIFY2(qAbs(match.captured(2).toDouble() - shift) < 0.01,
             qPrintable(match.captured(2) + QStringLiteral(" pt, not ") + QString::number(shift)));
}

// A table that starts or ends a cell or the text comes with an empty
// paragraph beside it, which the PDF hides: the HTML has no line for it
// either. An empty paragraph of the author's (after text, between two
// tables) is an empty line in both.
void TestWriters::html_emptyLinesBesideTablesAsInThePdf_data() {
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("emptyLines");
    const QByteArray row = "\\trowd\\cellx6000\\pard\\intbl\\itap1 ";
    const QByteArray nested = "\\pard\\intbl\\itap2 N\\nestcell{\\*\\nesttableprops\\trowd"
                              "\\cellx3000\\nestrow}\\pard\\intbl\\itap1 ";
    const QByteArray end = "\\cell\\row\\pard After\\par";
    QTest::newRow("a table starting and ending a cell") << row + nested + end << 0;
    QTest::newRow("a table ending a cell after text") << row + "Text\\par" + nested + end << 0;
    QTest::newRow("the author's empty paragraph before a table")
        << row + "Text\\par\\par" + nested + end << 1;
    QTest::newRow("an empty paragraph between two tables")
        << row + nested + "\\par" + nested + end << 1;
    QTest::newRow("a table starting the text")
        << QByteArray("\\trowd\\cellx3000\\pard\\intbl A\\cell\\row\\pard After\\par") << 0;
}

void TestWriters::html_emptyLinesBesideTablesAsInThePdf() {
    QFETCH(QByteArray, body);
    QFETCH(int, emptyLines);
    QCOMPARE(htmlOfRtf(body).count(QStringLiteral("<br></p>")), emptyLines);
}

// Space after and space before add up between two paragraphs, as in the
// PDF (CSS margins would keep the larger); not across a table.
void TestWriters::html_spaceBetweenParagraphsAddsUp() {
    const auto document =
        readRtf("{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Times New Roman;}}\\pard\\sa200 A\\par"
                "\\pard\\sb100\\sa200 B\\par\\trowd\\cellx3000\\pard\\intbl C\\cell\\row"
                "\\pard\\sb100 D\\par}",
                QStringLiteral("spacing.rtf"));
    const QString html = QString::fromUtf8(writeHtml(*document));
    static const QRegularExpression paragraph(
        QStringLiteral("<p style=\"([^\"]*)\">(?:<[^>]*>)*(\\w)"));
    QStringList tops;
    for (const QRegularExpressionMatch &m : paragraph.globalMatch(html)) {
        static const QRegularExpression top(QStringLiteral("margin-top:([^;]*)"));
        tops << m.captured(2) + QLatin1Char('=') + top.match(m.captured(1)).captured(1);
    }
    QCOMPARE(tops, (QStringList{QStringLiteral("A="), QStringLiteral("B=15pt"),
                                QStringLiteral("C="), QStringLiteral("D=")}));
}

// Lines as high as the PDF makes them: Word's single line of Liberation Sans
// (Arial's twin) is 1.1499 em, its Windows ascent and descent and the rest
// of its line gap.
void TestWriters::html_lineHeightsInPoints_data() {
    QTest::addColumn<QByteArray>("spacing");
    QTest::addColumn<double>("points");
    QTest::newRow("single") << QByteArray() << 11 * 1.14990;
    QTest::newRow("one and a half") << QByteArray("\\sl360\\slmult1") << 1.5 * 11 * 1.14990;
    QTest::newRow("exact") << QByteArray("\\sl-300") << 15.0;
    QTest::newRow("at least, above single") << QByteArray("\\sl400") << 20.0;
    QTest::newRow("at least, below single") << QByteArray("\\sl100") << 11 * 1.14990;
}

void TestWriters::html_lineHeightsInPoints() {
    QFETCH(QByteArray, spacing);
    QFETCH(double, points);
    const auto document = readRtf("{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fswiss Arial;}}\\pard" +
                                      spacing + "\\f0\\fs22 Text\\par}",
                                  QStringLiteral("lines.rtf"));
    const QString html = QString::fromUtf8(writeHtml(*document));
    static const QRegularExpression height(QStringLiteral("<p [^>]*line-height:([0-9.]+)pt"));
    const QRegularExpressionMatch match = height.match(html);
    QVERIFY2(match.hasMatch(), qPrintable(html));
    QVERIFY2(qAbs(match.captured(1).toDouble() - points) < 0.01,
             qPrintable(match.captured(1) + QStringLiteral(" pt, not ") + QString::number(points)));
}

void TestWriters::html_headerRowsAndMergedCells() {
    // Two columns of equal width, shared by the first three rows. A cell property applies to the
    // next \cellx, so a word placed directly before this text affects the first column only. The
    // last row needs a property on both cells and spells out its own columns.
    const QByteArray cells = "\\cellx3000\\cellx6000\\pard\\intbl ";
    const auto document =
        readRtf("{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Times New Roman;}}"
                "\\trowd\\trhdr" +
                    cells +
                    "H1\\cell H2\\cell\\row"
                    "\\trowd\\clvmgf" +
                    cells +
                    "A\\cell B\\cell\\row"
                    "\\trowd\\clvmrg" +
                    cells +
                    "\\cell C\\cell\\row"
                    "\\trowd\\clmgf\\cellx3000\\clmrg\\cellx6000\\pard\\intbl D\\cell\\cell\\row"
                    "\\pard After\\par}",
                QStringLiteral("merged.rtf"));
    const QString path = FDir.filePath(QStringLiteral("merged.html"));
    QVERIFY(writeFile(path, writeHtml(*document)));
    // Each row as "text header rowspan colspan" per cell.
    QStringList rows;
    // toArray() returns the rows by value, and the loop keeps that array alive although the parsed
    // object it came from is gone.
    for (const QJsonValue &row : htmlStructure(path).value("tables").toArray()[0].toArray()) {
        QStringList described;
        for (const QJsonValue &value : row.toArray()) {
            const QJsonObject cell = value.toObject();
            described << QStringLiteral("%1 %2 %3 %4")
                             .arg(cell.value("text").toString(), cell.value("header").toBool()
                                                                     ? QStringLiteral("th")
                                                                     : QStringLiteral("td"))
                             .arg(cell.value("rowspan").toInt())
                             .arg(cell.value("colspan").toInt());
        }
        rows << described.join(QStringLiteral(", "));
    }
    // Cells swallowed by a merge are not written at all: A spans two rows, so the third row holds
    // just C, and D spans both columns of the last one. Only the row marked with \trhdr has th
    // cells.
    QCOMPARE(rows, QStringList({QStringLiteral("H1 th 1 1, H2 th 1 1"),
                                QStringLiteral("A td 2 1, B td 1 1"), QStringLiteral("C td 1 1"),
                                QStringLiteral("D td 1 2")}));
}

void TestWriters::save_choosesFormatByExtension_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("start");
    // Each format is recognised by its first bytes, so a file written in the wrong format under
    // the right name would fail.
    QTest::newRow("pdf") << QStringLiteral("a.pdf") << QByteArray("%PDF-1.7");
    QTest::newRow("html, upper case") << QStringLiteral("a.HTML") << QByteArray("<!DOCTYPE html>");
    QTest::newRow("rtf") << QStringLiteral("a.rtf") << QByteArray("{\\rtf1");
    QTest::newRow("rvf") << QStringLiteral("a.rvf") << QByteArray("QVRVF 2\n");
}

void TestWriters::save_choosesFormatByExtension() {
    QFETCH(QString, name);
    QFETCH(QByteArray, start);
    auto document = letterTemplate();
    const QString path = FDir.filePath(name);
    saveDocument(*document, path);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(file.readAll().startsWith(start));
    // Only RTF and the native format are loaded again here; for PDF and HTML the first bytes have
    // to do.
    if (!name.endsWith(QLatin1String("pdf"), Qt::CaseInsensitive) &&
        !name.endsWith(QLatin1String("html"), Qt::CaseInsensitive)) {
        const auto loaded = loadDocument(path);
        QVERIFY(loaded->text()->toPlainText().contains(QStringLiteral("Mit freundlichen Grüßen")));
    }
    // An unknown extension has to be refused with an error naming the file, and before anything is
    // created on disk, so a failed save leaves no empty file behind.
    const QString docx = FDir.filePath(QStringLiteral("a.docx"));
    try {
        saveDocument(*document, docx);
        QFAIL("saving as docx was accepted");
    } catch (const EZirurError &e) {
        QCOMPARE(e.fileName(), docx);
        QVERIFY(e.reason().endsWith(QStringLiteral("the extension must be pdf, html, rtf or rvf")));
        QVERIFY(!QFileInfo::exists(docx));
    }
}

namespace {

// A document of the given kind: "rich" and "letter" are built in code, any
// other is read as RTF.
std::unique_ptr<TDocument> documentOf(const QByteArray &source) {
    // Every call builds a new document, so two calls with the same source give equal documents
    // that share no state the test could disturb.
    if (source == "rich")
        return richDocument();
    if (source == "letter")
        return letterTemplate();
    return readRtf(source, QStringLiteral("given-up.rtf"));
}

} // namespace

// A document given up to its last save is laid out for the PDF in place of
// a copy; the file must be the one a kept document gives.
void TestWriters::save_givenUpDocument_writesTheSameFile_data() {
    QTest::addColumn<QByteArray>("source");
    QTest::addColumn<QString>("suffix");
    // The opening group is left open here; each source built on it ends with its own closing
    // brace.
    const QByteArray head = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Liberation Sans;}}\\f0\\fs22 ";
    const QByteArray bordered =
        head + "Before.\\par\\trowd\\trgaph108\\trrh400\\clbrdrt\\brdrs\\brdrw10"
               "\\clbrdrb\\brdrs\\brdrw30\\cellx3000\\clbrdrb\\brdrs\\brdrw10\\cellx6000"
               "\\pard\\intbl\\sa120 A\\cell B\\line C\\cell\\row\\pard After.\\par}";
    QTest::newRow("rich: header, footer, lists, pictures, nested table")
        << QByteArray("rich") << QStringLiteral("pdf");
    QTest::newRow("mail-merge letter") << QByteArray("letter") << QStringLiteral("pdf");
    QTest::newRow("table whose borders the engine draws") << bordered << QStringLiteral("pdf");
    QTest::newRow("footer with the page's number, two pages")
        << head + "{\\footer\\pard\\qc Page {\\field{\\*\\fldinst PAGE}{\\fldrslt 1}} of "
                  "{\\field{\\*\\fldinst NUMPAGES}{\\fldrslt 1}}\\par}"
                  "One.\\par\\page Two.\\par}"
        << QStringLiteral("pdf");
    // The other PDF rows have a single section; with two, this row takes the path where the
    // sections are copied even if the document was given up.
    QTest::newRow("two sections: each copied")
        << head + "First section.\\sect\\sectd\\sbkpage Second section.\\par}"
        << QStringLiteral("pdf");
    QTest::newRow("html") << QByteArray("rich") << QStringLiteral("html");
}

void TestWriters::save_givenUpDocument_writesTheSameFile() {
    QFETCH(QByteArray, source);
    QFETCH(QString, suffix);
    const QString kept = FDir.filePath(QStringLiteral("kept.") + suffix);
    const QString givenUp = FDir.filePath(QStringLiteral("given-up.") + suffix);
    const auto document = documentOf(source);
    // Passing a reference leaves the document with the test, while the next call hands over
    // ownership of an equal one. Those are the two ways of saving being compared.
    saveDocument(*document, kept);
    saveDocument(documentOf(source), givenUp);
    QFile a(kept), b(givenUp);
    QVERIFY(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
    const QByteArray expected = a.readAll();
    // Guards against two equal but practically empty files counting as a success.
    QVERIFY(expected.size() > 500);
    QCOMPARE(b.readAll(), expected);
    // The kept document is the one it was: its PDF was laid out in a copy.
    const auto fresh = documentOf(source);
    // Laying out for pages sets the document's page size, so a size differing from a freshly built
    // document would reveal that the kept one had been laid out in place.
    QCOMPARE(document->text()->pageSize(), fresh->text()->pageSize());
    QCOMPARE(document->text()->toPlainText(), fresh->text()->toPlainText());
}

void TestWriters::save_givenUpDocument_noneRefused() {
    const QString path = FDir.filePath(QStringLiteral("none.pdf"));
    try {
        // The empty pointer is given its full type so that the overload taking ownership is
        // chosen.
        saveDocument(std::unique_ptr<TDocument>(), path);
        QFAIL("saving no document was accepted");
    } catch (const EZirurError &e) {
        QCOMPARE(e.fileName(), path);
        QCOMPARE(e.reason(), QStringLiteral("there is no document to save"));
    }
    // The refusal has to come before the file is opened, or an empty PDF would remain.
    QVERIFY(!QFileInfo::exists(path));
}

// Provides main() with the application object that text layout and fonts depend on. The moc
// include after it is needed because the Q_OBJECT class is defined in a source file, not in a
// header.
QTEST_MAIN(TestWriters)
#include "tst_zirur_writers.moc"
