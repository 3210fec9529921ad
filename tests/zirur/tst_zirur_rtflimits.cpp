// Numeric parameters at and beyond the int limits, for every RTF keyword the
// reader computes with: each file reads, and what it computes stays in range.
// And the budgets of a document (model/Budgets.h), in both readers: a file
// that claims more is refused naming the limit and the byte. Also run in the
// sanitizer build, where an overflow would be reported.
#include "CraftedDocuments.h"
#include "ZError.h"
#include "model/Budgets.h"
#include "model/Units.h"
#include "model/ZDocument.h"
#include "rtf/RtfReader.h"
#include "rtf/RtfRecord.h"
#include "rvf/RvfReader.h"

#include <QImage>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QUrl>

#include <cmath>

using namespace qv::zirur;

namespace {

// Each names the keywords it holds; "%1" is replaced by the number.
struct TKeywordCase {
    // Shown in the row name together with the limit, as in "bin = -1", so a failure tells both the
    // keywords and the number.
    const char *name;
    // QString::arg puts the same number at each "%1". No digit may follow the marker directly,
    // since "%10" would be read as marker ten. The text also needs a visible x that survives the
    // number, because the test looks for one after reading.
    const char *rtf;
};

constexpr TKeywordCase cKeywordCases[] = {
    {"pnlvl pnstart", "{\\rtf1\\pard{\\*\\pn\\pnlvl%1\\pnstart%1\\pndec{\\pntxta .}}x\\par}"},
    {"list table and ls ilvl",
     "{\\rtf1{\\*\\listtable{\\list\\listtemplateid%1{\\listlevel\\levelnfc%1\\levelstartat%1"
     "\\li%1\\fi%1{\\leveltext\\'01\\'00;}{\\levelnumbers\\'01;}}\\listid%1}}"
     "{\\*\\listoverridetable{\\listoverride\\listid%1\\listoverridecount0\\ls%1}}"
     "\\pard\\ls%1\\ilvl%1 x\\par}"},
    {"fs f cf cb highlight up dn",
     "{\\rtf1{\\colortbl;\\red%1\\green%1\\blue%1;}\\fs%1\\f%1\\cf%1\\cb%1\\highlight%1\\up%1 "
     "x\\dn%1 y}"},
    {"li ri fi sb sa sl itap",
     "{\\rtf1\\pard\\li%1\\ri%1\\fi%1\\sb%1\\sa%1\\sl%1\\slmult%1 x\\par}"},
    {"tabs", "{\\rtf1\\pard\\tqr\\tx%1\\tqdec\\tb%1 x\\par}"},
    {"cellx trleft trgaph",
     "{\\rtf1\\trowd\\trleft%1\\trgaph%1\\clcbpat%1\\clshdng%1\\clbrdrt\\brdrs\\brdrw%1"
     "\\brdrcf%1\\cellx%1 a\\cell\\row\\pard x\\par}"},
    {"nested table itap", "{\\rtf1\\pard\\intbl\\itap%1 a\\nestcell{\\*\\nesttableprops"
                          "\\trowd\\cellx%1\\nestrow}\\cell\\row\\pard x\\par}"},
    {"u uc", "{\\rtf1{\\uc%1 \\u%1 }x}"},
    {"ansicpg deff cpg fcharset",
     "{\\rtf1\\ansicpg%1\\deff%1{\\fonttbl{\\f%1\\fcharset%1\\cpg%1 A;}}x}"},
    {"picture sizes", "{\\rtf1{\\pict\\pngblip\\picw%1\\pich%1\\picwgoal%1\\pichgoal%1"
                      "\\picscalex%1\\picscaley%1 89504e47}x}"},
    {"page setup", "{\\rtf1\\paperw%1\\paperh%1\\margl%1\\margr%1\\margt%1\\margb%1 x}"},
    {"bin", "{\\rtf1{\\pict\\bin%1 }x}"},
};

// Both ends of int, one step past each end, eleven digits that fit no 32-bit type, then 0 and -1,
// where a count, a divisor or an index tends to go wrong.
constexpr const char *cLimits[] = {"-2147483648", "2147483647",   "-2147483649", "2147483648",
                                   "99999999999", "-99999999999", "0",           "-1"};

// The most a reader may put into a length, in pixels (lists add their indent).
constexpr qreal cMaxPixels = 2 * units::cMaxTwips / qreal(units::cTwipsPerPixel);

} // namespace

// Qt Test runs a slot once for each row that the slot of the same name with _data adds. Limits are
// taken from the constants of the reader and the model, so changing a budget moves the crafted
// files along with it.
class TestRtfLimits : public QObject {
    Q_OBJECT

private slots:
    void extremeParameters_readInRange_data();
    void extremeParameters_readInRange();
    void overBudget_refusedNamingLimitAndByte_data();
    void overBudget_refusedNamingLimitAndByte();
    void samePictureTwice_decodedAndCountedOnce_data();
    void samePictureTwice_decodedAndCountedOnce();
};

namespace {

// Rows of one cell each, whose cell boundaries differ: few cells are read,
// but the table's grid has a column for every boundary.
QByteArray staggeredRows(int rows) {
    QByteArray rtf = "{\\rtf1";
    // Row 0 ends at 100 twips, row 1 at 110, and so on. The modulo starts over after
    // cMaxTableColumns rows, so the grid never needs more columns than a table may have and the
    // limit on columns stays out of the way.
    for (int r = 0; r < rows; ++r)
        rtf += "\\trowd\\cellx" + QByteArray::number(100 + (r % rtf::cMaxTableColumns) * 10) +
               "\\pard\\intbl a\\cell\\row\n";
    return rtf + "\\pard x\\par}";
}

// A table at the cell limit whose rows are merged pairwise until merging
// has visited more cells than its limit allows.
QByteArray mergedRvfTable() {
    // Rows times columns comes to the cell limit or just under it, so declaring the table is
    // accepted and the refusal can come from the merging alone.
    const qint64 columns = 100, rows = cMaxTableCells / columns;
    QByteArray rvf = "QVRVF 2\nparagraph\ntable rows=" + QByteArray::number(rows) +
                     " columns=" + QByteArray::number(columns) + "\n";
    // This counts one merge as a visit to about the whole table. The quotient of the two limits,
    // plus one, then takes the work past its budget.
    const qint64 merges = cMaxMergeWork / cMaxTableCells + 1;
    // With 100 columns there are 50 pairs in a row: k = 0 merges columns 0 and 1 of row 0, k = 51
    // merges columns 2 and 3 of row 1. No cell is named twice, so no merge overlaps an earlier
    // one.
    for (qint64 k = 0; k < merges; ++k)
        rvf += "cell row=" + QByteArray::number(k / (columns / 2)) +
               " column=" + QByteArray::number(k % (columns / 2) * 2) + " colspan=2\n";
    return rvf + "endtable\nend\n";
}

std::unique_ptr<TDocument> readAs(bool rvf, const QByteArray &bytes) {
    return rvf ? readRvf(bytes, QStringLiteral("budget.rvf"))
               : readRtf(bytes, QStringLiteral("budget.rtf"));
}

} // namespace

void TestRtfLimits::extremeParameters_readInRange_data() {
    QTest::addColumn<QByteArray>("rtf");
    // Twelve cases times eight limits give 96 rows. The texts are plain ASCII, so going through
    // Latin-1 and back leaves their bytes unchanged.
    for (const TKeywordCase &c : cKeywordCases)
        for (const char *limit : cLimits)
            QTest::addRow("%s = %s", c.name, limit)
                << QString::fromLatin1(c.rtf).arg(QLatin1String(limit)).toLatin1();
}

void TestRtfLimits::extremeParameters_readInRange() {
    QFETCH(QByteArray, rtf);
    std::unique_ptr<TDocument> document;
    // A number may end in a document or in a refusal, but the refusal has to be the one about data
    // running past the end. Another EZirurError fails the row, and an exception of another type is
    // not caught here.
    try {
        document = readRtf(rtf, QStringLiteral("limits.rtf"));
    } catch (const EZirurError &e) {
        // The one refusal a number may cause: binary data longer than the file.
        QVERIFY2(e.reason().contains(QStringLiteral("runs past the end")), e.what());
        return;
    }
    // Finding the x shows that the reader got past the keywords and went on with the text, rather
    // than dropping the rest of the file.
    QVERIFY(document->text()->toPlainText().contains(QLatin1Char('x')));
    // Walking the blocks from begin() also visits those inside table cells, so the cell contents
    // of the table cases are measured as well.
    for (QTextBlock block = document->text()->begin(); block.isValid(); block = block.next()) {
        const QTextBlockFormat format = block.blockFormat();
        // Indents are kept in layout units (model/Units.h).
        using units::pixelsFromLayoutUnits;
        // The first three are converted to pixels before comparing, while the space above and
        // below is compared as it stands. The absolute value is taken because a first-line indent
        // may be negative.
        for (const qreal length : {pixelsFromLayoutUnits(format.leftMargin()),
                                   pixelsFromLayoutUnits(format.rightMargin()),
                                   pixelsFromLayoutUnits(format.textIndent()), format.topMargin(),
                                   format.bottomMargin()})
            QVERIFY2(std::isfinite(length) && std::abs(length) <= cMaxPixels,
                     qPrintable(QString::number(length)));
        // A proportional line height is a percentage, 240 twips being 100.
        QVERIFY(std::abs(format.lineHeight()) <= 100.0 * units::cMaxTwips / 240);
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const qreal size = it.fragment().charFormat().fontPointSize();
            // fontPointSize() gives 0 when a format sets no size, hence the lower bound includes
            // 0. The upper one is the size at which the reader clamps an absurd \fs.
            QVERIFY2(size >= 0 && size <= 1638, qPrintable(QString::number(size)));
        }
    }
}

void TestRtfLimits::overBudget_refusedNamingLimitAndByte_data() {
    QTest::addColumn<bool>("rvf");
    QTest::addColumn<QByteArray>("bytes");
    // QTest checks the type of a streamed value against its column, so limits declared as plain
    // int are cast to qint64 in the rows below.
    QTest::addColumn<qint64>("limit");

    using namespace crafted;
    // Rounding the root down and adding one gives the smallest square above the limit: for a limit
    // of 100 pixels the side would be 11, which makes 121.
    const int pictureSide = int(std::sqrt(double(cMaxPicturePixels))) + 1;
    const QByteArray rvfTitle =
        "QVRVF 2\ntitle \"" + QByteArray(cMaxTitleChars + 1, 't') + "\"\nparagraph\nend\n";
    const QByteArray rtfAuthor =
        "{\\rtf1{\\info{\\author " + QByteArray(cMaxTitleChars + 1, 'a') + "}}x}";
    QTest::newRow("rtf: text") << false << largeText(cMaxTextChars * 13 / 10) << cMaxTextChars;
    QTest::newRow("rtf: cells read")
        << false << wideRows(int(cMaxTableCells / 100) + 1, 100) << cMaxTableCells;
    QTest::newRow("rtf: cells in a row")
        << false << wideRows(1, rtf::cMaxTableColumns + 1) << qint64(rtf::cMaxTableColumns);
    // Rows times cMaxTableColumns exceeds the cell limit by about the square of the column count,
    // although just one cell is read from each row. This tells the budget of the grid from that of
    // the cells read.
    QTest::newRow("rtf: cells of the grid")
        << false
        << staggeredRows(int(cMaxTableCells / rtf::cMaxTableColumns) + rtf::cMaxTableColumns)
        << cMaxTableCells;
    QTest::newRow("rtf: picture pixels")
        << false << rtfPictures(1, pictureSide, false) << cMaxPicturePixels;
    QTest::newRow("rtf: field instruction")
        << false << longInstruction(cMaxFieldInstructionChars / 2 + 1) << cMaxFieldInstructionChars;
    QTest::newRow("rtf: title") << false << longTitle(cMaxTitleChars + 1) << qint64(cMaxTitleChars);
    QTest::newRow("rtf: author") << false << rtfAuthor << qint64(cMaxTitleChars);
    QTest::newRow("rtf: nested groups")
        << false << deepGroups(cMaxRtfDepth) << qint64(cMaxRtfDepth);
    QTest::newRow("rvf: text") << true << largeRvfText(cMaxTextChars * 13 / 10) << cMaxTextChars;
    // The three counts multiply to slightly more than the cell limit, while the last two by
    // themselves give about half of it.
    QTest::newRow("rvf: cells") << true << declaredTables(2, 1000, int(cMaxTableCells / 2000) + 1)
                                << cMaxTableCells;
    QTest::newRow("rvf: merge work") << true << mergedRvfTable() << cMaxMergeWork;
    QTest::newRow("rvf: picture pixels")
        << true << rvfPictures(1, pictureSide, false) << cMaxPicturePixels;
    QTest::newRow("rvf: title") << true << rvfTitle << qint64(cMaxTitleChars);
    QTest::newRow("rvf: nested tables")
        << true << nestedRvfTables(cMaxTableDepth + 1) << qint64(cMaxTableDepth);
}

void TestRtfLimits::overBudget_refusedNamingLimitAndByte() {
    QFETCH(bool, rvf);
    QFETCH(QByteArray, bytes);
    QFETCH(qint64, limit);
    try {
        readAs(rvf, bytes);
        // QFAIL leaves the test function, so a file that is read after all cannot pass.
        QFAIL("read without refusal");
    } catch (const EZirurError &e) {
        // The number in the message must be the limit of this row. Otherwise a file stopped by
        // some other budget on the way would count as a success.
        QVERIFY2(e.reason().contains(QStringLiteral("than the limit of %1").arg(limit)), e.what());
        // Zero would mean that no position was recorded. The end of the file is allowed, as a
        // limit may be noticed at the last byte.
        QVERIFY2(e.offset() > 0 && e.offset() <= bytes.size(), e.what());
        QVERIFY(
            QString::fromUtf8(e.what()).endsWith(QStringLiteral(" at byte %1").arg(e.offset())));
    }
}

void TestRtfLimits::samePictureTwice_decodedAndCountedOnce_data() {
    QTest::addColumn<bool>("rvf");
    QTest::addColumn<QByteArray>("bytes");
    // Each within the limit, all together far beyond it.
    const int side = int(std::sqrt(double(cMaxPicturePixels) / 2));
    QTest::newRow("rtf") << false << crafted::rtfPictures(8, side, true);
    QTest::newRow("rvf") << true << crafted::rvfPictures(8, side, true);
}

void TestRtfLimits::samePictureTwice_decodedAndCountedOnce() {
    QFETCH(bool, rvf);
    QFETCH(QByteArray, bytes);
    // An EZirurError here fails the test, so getting a document at all shows that the repeats were
    // not added to the budget.
    const auto document = readAs(rvf, bytes);
    QCOMPARE(document->images.size(), 1);
    // The key in the image map is also the name under which the text asks for the picture.
    const QString name = document->images.keys().constFirst();
    const QImage shown =
        document->text()->resource(QTextDocument::ImageResource, QUrl(name)).value<QImage>();
    QVERIFY(!shown.isNull());
    int placed = 0;
    // Neighbouring pictures with equal formats share one fragment, so its length is added up
    // instead of counting fragments: eight in a row may be a single fragment of length 8.
    for (QTextBlock block = document->text()->begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it)
            placed += it.fragment().charFormat().isImageFormat() ? it.fragment().length() : 0;
    QCOMPARE(placed, 8);
}

// The class with Q_OBJECT is defined in this source file and not in a header, so its moc output
// has to be included here, after the definition.
QTEST_MAIN(TestRtfLimits)
#include "tst_zirur_rtflimits.moc"
