// The RTF reader's structures: tables, lists, pictures, links, page setup,
// headers and footers. Each case is RTF written here and the compact form of
// what it reads as (describeStructure in DocumentDescribe.h).
#include "DocumentDescribe.h"
#include "ZError.h"
#include "model/Budgets.h"
#include "model/CellSides.h"
#include "model/ParagraphDecor.h"
#include "model/ZDocument.h"
#include "rtf/RtfReader.h"
#include "rtf/RtfWriter.h"
#include "rvf/RvfReader.h"
#include "rvf/RvfWriter.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextTable>

Q_DECLARE_METATYPE(qv::zirur::TPageSetup)

using namespace qv::zirur;
using namespace zirurtest;

namespace {

QByteArray encoded(const QImage &image, const char *format) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

QImage tinyImage(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(200, 30, 40));
    return image;
}

QByteArray tinyPng() {
    return encoded(tinyImage(4, 3), "PNG");
}

QByteArray tinyJpeg() {
    return encoded(tinyImage(8, 6), "JPEG");
}

// A PNG chunk with its length and CRC.
QByteArray pngChunk(const QByteArray &type, const QByteArray &data) {
    QByteArray chunk;
    const auto put32 = [&](quint32 value) {
        for (int shift = 24; shift >= 0; shift -= 8)
            chunk.append(char((value >> shift) & 0xff));
    };
    put32(quint32(data.size()));
    const QByteArray covered = type + data;
    quint32 crc = 0xffffffff;
    for (const char byte : covered) {
        crc ^= quint8(byte);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xedb88320 & (0u - (crc & 1)));
    }
    chunk += covered;
    put32(~crc);
    return chunk;
}

// The tiny PNG with `header` as its IHDR data and `extra` chunks before its IDAT.
QByteArray pngWith(const QByteArray &header, const QByteArray &extra = {}) {
    const QByteArray png = tinyPng();
    const qsizetype idat = png.indexOf("IDAT") - 4;
    return png.left(8) + pngChunk("IHDR", header) + extra + png.mid(idat);
}

QByteArray rtf(const QByteArray &body) {
    return "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0 Arial;}}"
           "{\\colortbl;\\red255\\green0\\blue0;\\red0\\green0\\blue255;"
           "\\red230\\green230\\blue230;}" +
           body + "}";
}

// Word's way of writing one level-1 row: definition first, then the cells.
QByteArray row(const QByteArray &definition, const QList<QByteArray> &cells) {
    QByteArray out = "\\trowd\\trgaph108" + definition;
    for (const QByteArray &cell : cells)
        out += "\\pard\\intbl " + cell + "\\cell";
    return out + "\\row\\pard ";
}

} // namespace

class TestRtfStructure : public QObject {
    Q_OBJECT

private slots:
    void structure_data();
    void structure();
    void paragraph_tabStopsAndLineSpacing();
    void characters_highlightAndScripts();
    void tableCells_haveBordersAndShading();
    void tableColumns_followTheCellBoundaries();
    void tableLeftEdge_isKeptAndWritten();
    void rowHeight_isKeptAndWritten_data();
    void rowHeight_isKeptAndWritten();
    void pictures_data();
    void pictures();
    void picture_keepsItsBytes();
    void picture_decodedWhenShown_data();
    void picture_decodedWhenShown();
    void pngSize_asQtReadsIt_data();
    void pngSize_asQtReadsIt();
    void pageSetup_data();
    void pageSetup();
    void headerAndFooter_data();
    void headerAndFooter();
    void groupsOfOtherFlows_leaveTheSectionAndParagraph_data();
    void groupsOfOtherFlows_leaveTheSectionAndParagraph();
    void codePages_data();
    void codePages();
    void utf8CodePage_escapedBytes_data();
    void utf8CodePage_escapedBytes();
    void hostileTables_stayBounded();
    void readDocument_canBeUndoneNoFurther_data();
    void readDocument_canBeUndoneNoFurther();
};

void TestRtfStructure::structure_data() {
    QTest::addColumn<QByteArray>("rtf");
    QTest::addColumn<QString>("expected");

    // Tables.
    QTest::newRow("simple table") << rtf("Before\\par " +
                                         row("\\cellx2000\\cellx4000", {"a", "b"}) +
                                         row("\\cellx2000\\cellx4000", {"c", "d"}) + "After\\par")
                                  << "Before\n{table 2x2|0,0:a|0,1:b|1,0:c|1,1:d}\nAfter";
    QTest::newRow("table as the last thing")
        << rtf(row("\\cellx2000", {"only"})) << "{table 1x1|0,0:only}\n";
    QTest::newRow("cell with two paragraphs")
        << rtf(row("\\cellx2000", {"one\\par two"}) + "x") << "{table 1x1|0,0:one/two}\nx";
    QTest::newRow("cell ended with par and cell has an empty last paragraph")
        << rtf(row("\\cellx2000", {"one\\par"}) + "x") << "{table 1x1|0,0:one/}\nx";
    QTest::newRow("empty cell is one empty paragraph")
        << rtf(row("\\cellx2000\\cellx4000", {"", "b\\par\\par"}) + "x")
        << "{table 1x2|0,0:|0,1:b//}\nx";
    QTest::newRow("horizontal merge clmgf clmrg")
        << rtf(row("\\clmgf\\cellx2000\\clmrg\\cellx4000\\cellx6000", {"wide", "", "c"}) +
               row("\\cellx2000\\cellx4000\\cellx6000", {"d", "e", "f"}))
        << "{table 2x3|0,0 1x2:wide|0,2:c|1,0:d|1,1:e|1,2:f}\n";
    QTest::newRow("vertical merge clvmgf clvmrg")
        << rtf(row("\\clvmgf\\cellx2000\\cellx4000", {"tall", "b"}) +
               row("\\clvmrg\\cellx2000\\cellx4000", {"", "d"}) +
               row("\\clvmrg\\cellx2000\\cellx4000", {"", "f"}))
        << "{table 3x2|0,0 3x1:tall|0,1:b|1,1:d|2,1:f}\n";
    QTest::newRow("rows of different cell boundaries share a grid")
        << rtf(row("\\cellx4000", {"all"}) + row("\\cellx2000\\cellx4000", {"l", "r"}))
        << "{table 2x2|0,0 1x2:all|1,0:l|1,1:r}\n";
    QTest::newRow("row definition after the cells")
        << rtf("\\pard\\intbl a\\cell b\\cell\\trowd\\cellx1000\\cellx2000\\row\\pard x")
        << "{table 1x2|0,0:a|0,1:b}\nx";
    QTest::newRow("cells without intbl stay in their row")
        << rtf("\\trowd\\cellx1000\\cellx2000 a\\cell b\\cell\\row\\pard x")
        << "{table 1x2|0,0:a|0,1:b}\nx";
    QTest::newRow("nested table, Word 2000 style")
        << rtf("\\trowd\\cellx5000\\pard\\intbl outer\\par"
               "\\pard\\intbl\\itap2 n1\\nestcell n2\\nestcell"
               "{\\*\\nesttableprops\\trowd\\cellx2000\\cellx4000\\nestrow}"
               "{\\nonesttables fallback\\par}"
               "\\pard\\intbl\\itap1 after\\cell\\row\\pard x")
        << "{table 1x1|0,0:outer/{table 1x2|0,0:n1|0,1:n2}/after}\nx";
    QTest::newRow("two levels of nesting")
        << rtf("\\trowd\\cellx5000\\pard\\intbl\\itap2 L2\\par"
               "\\pard\\intbl\\itap3 L3\\nestcell{\\*\\nesttableprops\\trowd\\cellx1000\\nestrow}"
               "\\pard\\intbl\\itap2 L2b\\nestcell{\\*\\nesttableprops\\trowd\\cellx3000\\nestrow}"
               "\\pard\\intbl\\itap1 L1\\cell\\row\\pard x")
        << "{table 1x1|0,0:{table 1x1|0,0:L2/{table 1x1|0,0:L3}/L2b}/L1}\nx";
    QTest::newRow("skipped itap level opens one table")
        << rtf("\\trowd\\cellx5000\\pard\\intbl\\itap2 a\\par\\pard\\intbl\\itap5 deep\\nestcell"
               "{\\*\\nesttableprops\\trowd\\cellx4000\\nestrow}\\pard\\intbl\\itap2 b\\nestcell"
               "{\\*\\nesttableprops\\trowd\\cellx4000\\nestrow}\\pard\\intbl\\itap1 c\\cell\\row}")
        << "{table 1x1|0,0:{table 1x1|0,0:a/{table 1x1|0,0:deep}/b}/c}\n";
    QTest::newRow("row left open at the end still counts")
        << rtf("\\trowd\\cellx1000\\pard\\intbl a\\cell") << "{table 1x1|0,0:a}\n";

    // Lists.
    const QByteArray lists =
        "{\\*\\listtable"
        "{\\list\\listtemplateid1{\\listlevel\\levelnfc23\\levelstartat1{\\leveltext\\'01\\u8226 "
        "?;}"
        "{\\levelnumbers;}\\fi-360\\li720}{\\listlevel\\levelnfc23{\\leveltext\\'01o;}\\li1440}"
        "\\listid10}"
        "{\\list\\listtemplateid2{\\listlevel\\levelnfc0{\\leveltext\\'02\\'00.;}{\\levelnumbers\\'"
        "01;}"
        "\\fi-360\\li720}{\\listlevel\\levelnfc4{\\leveltext\\'03(\\'01);}\\li1440}\\listid20}}"
        "{\\*\\listoverridetable{\\listoverride\\listid10\\listoverridecount0\\ls1}"
        "{\\listoverride\\listid20\\listoverridecount0\\ls2}}";
    QTest::newRow("bullet list from the list table, listtext not shown")
        << rtf(lists + "{\\listtext\\'b7\\tab}\\pard\\ls1\\ilvl0 one\\par"
                       "{\\listtext\\'b7\\tab}\\pard\\ls1\\ilvl0 two\\par\\pard after\\par")
        << "(disc:1)one\n(disc:1)two\nafter";
    QTest::newRow("numbered list with its suffix, second level")
        << rtf(lists + "{\\listtext 1.\\tab}\\pard\\ls2\\ilvl0 one\\par"
                       "{\\listtext a)\\tab}\\pard\\ls2\\ilvl1 sub\\par"
                       "{\\listtext 2.\\tab}\\pard\\ls2\\ilvl0 two\\par")
        << "(decimal:1 '' '.')one\n(lower-alpha:2 '(' ')')sub\n(decimal:1 '' '.')two";
    QTest::newRow("circle bullet on level two")
        << rtf(lists + "\\pard\\ls1\\ilvl1 x\\par") << "(circle:2)x";
    QTest::newRow("legacy pn numbering")
        << rtf("{\\pntext 1.\\tab}{\\*\\pn\\pnlvlbody\\pndec\\pnstart1{\\pntxta .}}\\fi-360\\li360 "
               "A\\par B\\par\\pard "
               "{\\pntext\\'b7\\tab}{\\*\\pn\\pnlvlblt{\\pntxtb\\'b7}}C\\par")
        << "(decimal:1 '' '.')A\n(decimal:1 '' '.')B\n(disc:1)C";
    QTest::newRow("list reference without a list table is text")
        << rtf("\\pard\\ls7 plain\\par") << "plain";
    QTest::newRow("list inside a table cell")
        << rtf(lists + "\\trowd\\cellx3000\\pard\\intbl\\ls1 item\\cell\\row\\pard x")
        << "{table 1x1|0,0:(disc:1)item}\nx";

    // Links and fields.
    QTest::newRow("hyperlink field")
        << rtf("see {\\field{\\*\\fldinst HYPERLINK \"https://example.org/a?b=1\"}"
               "{\\fldrslt {\\ul\\cf2 here}}}.")
        << "see <a https://example.org/a?b=1>here</a>.";
    QTest::newRow("hyperlink to a bookmark")
        << rtf("{\\field{\\*\\fldinst HYPERLINK \\\\l \"part2\"}{\\fldrslt go}}")
        << "<a #part2>go</a>";
    QTest::newRow("hyperlink with switches before the url")
        << rtf("{\\field{\\*\\fldinst HYPERLINK \\\\o \"tip\" \"http://x.test/\"}{\\fldrslt go}}")
        << "<a http://x.test/>go</a>";
    QTest::newRow("includepicture shows its result only")
        << rtf("{\\field{\\*\\fldinst INCLUDEPICTURE \"http://evil.test/x.png\" \\\\* "
               "MERGEFORMATINET}{\\fldrslt shown}}")
        << "shown";
    QTest::newRow("includetext shows its result only")
        << rtf("{\\field{\\*\\fldinst INCLUDETEXT \"C:\\\\\\\\secret.txt\"}{\\fldrslt old text}}")
        << "old text";
    // Form fields show as Word and LibreOffice draw them: a box, crossed
    // when checked, and the drop-down entry \ffres names (25: \ffdefres).
    const auto checkBox = [](const QByteArray &words, const QByteArray &result) {
        return rtf("Box {\\field{\\*\\fldinst FORMCHECKBOX {\\*\\formfield{\\fftype1" + words +
                   "}}}" + result + "} end");
    };
    QTest::newRow("check box checked by default")
        << checkBox("\\ffres25\\ffhps20\\ffdefres1", "{\\fldrslt }")
        << QStringLiteral("Box \u2612 end");
    QTest::newRow("check box cleared by its result")
        << checkBox("\\ffres0\\ffdefres1", "{\\fldrslt }") << QStringLiteral("Box \u2610 end");
    QTest::newRow("check box checked by its result, no default")
        << checkBox("\\ffres1", "{\\fldrslt }") << QStringLiteral("Box \u2612 end");
    QTest::newRow("check box without a result group")
        << checkBox("\\ffres25", QByteArray()) << QStringLiteral("Box \u2610 end");
    const auto dropDown = [](const QByteArray &words) {
        return rtf("List {\\field{\\*\\fldinst FORMDROPDOWN {\\*\\formfield{\\fftype2" + words +
                   "\\ffhaslistbox{\\*\\ffl First entry}{\\*\\ffl Second \\'e9ntry}}}}"
                   "{\\fldrslt Second \\'e9ntry}} end");
    };
    QTest::newRow("drop-down shows its default entry")
        << dropDown("\\ffres25\\ffdefres0") << QStringLiteral("List First entry end");
    QTest::newRow("drop-down shows the entry its result names")
        << dropDown("\\ffres1\\ffdefres0") << QStringLiteral("List Second \u00e9ntry end");
    QTest::newRow("drop-down naming no entry keeps its stored result")
        << dropDown("\\ffres7") << QStringLiteral("List Second \u00e9ntry end");
    QTest::newRow("text form field keeps its result")
        << rtf("{\\field{\\*\\fldinst FORMTEXT {\\*\\formfield{\\fftype0\\ffres25}}}"
               "{\\fldrslt typed}}")
        << "typed";
    QTest::newRow("merge field with switches")
        << rtf("{\\field{\\*\\fldinst MERGEFIELD  \"First Name\" \\\\b \"Dear \" \\\\f \",\" \\\\* "
               "Upper \\\\* MERGEFORMAT}{\\fldrslt \\'abFirst Name\\'bb}}")
        << QStringLiteral("[First Name=\u00abFirst Name\u00bb]");
    QTest::newRow("merge field in a table cell")
        << rtf(row("\\cellx3000", {"{\\field{\\*\\fldinst MERGEFIELD City}{\\fldrslt }}"}))
        << QStringLiteral("{table 1x1|0,0:[City=\u00abCity\u00bb]}\n");
    QTest::newRow("merge field inside a hyperlink result")
        << rtf("{\\field{\\*\\fldinst HYPERLINK \"mailto:x@y.test\"}{\\fldrslt "
               "{\\field{\\*\\fldinst MERGEFIELD Mail}{\\fldrslt m}}}}")
        << "<a mailto:x@y.test>[Mail=m]</a>";

    // Page breaks.
    QTest::newRow("page break between paragraphs")
        << rtf("one\\par\\page two\\par") << "one\n<pb>two";
    QTest::newRow("page break inside a paragraph splits it")
        << rtf("one\\page two\\par") << "one\n<pb>two";
    QTest::newRow("page break before property")
        << rtf("one\\par\\pard\\pagebb two\\par") << "one\n<pb>two";
    // How a section starts is the section's; its first paragraph is marked.
    QTest::newRow("section break starts a section") << rtf("one\\sect two") << "one\n<sect 1>two";
    QTest::newRow("continuous section break too")
        << rtf("one\\sect\\sectd\\sbknone two") << "one\n<sect 1>two";
    QTest::newRow("section break after a paragraph mark adds no paragraph")
        << rtf("one\\par\\sect\\sectd\\sbknone two\\par") << "one\n<sect 1>two";
    QTest::newRow("empty paragraph before a section break stays")
        << rtf("one\\par\\par\\sect two") << "one\n\n<sect 1>two";

    // Pictures that are not PNG or JPEG.
    QTest::newRow("metafile becomes a placeholder")
        << rtf("a{\\pict\\wmetafile8\\picw100\\pich100 0100090000}b") << "a[picture]b";
    QTest::newRow("emf in shppict, wmf in nonshppict")
        << rtf("{\\*\\shppict{\\pict\\emfblip 0102}}{\\nonshppict{\\pict\\wmetafile8 0304}}")
        << "[picture]";
    QTest::newRow("png marker with garbage bytes is a placeholder")
        << rtf("{\\pict\\pngblip 0011223344}") << "[picture]";

    // Text boxes and objects.
    QTest::newRow("text of a shape's text box shows")
        << rtf("{\\shp{\\*\\shpinst{\\sp{\\sn shapeType}{\\sv 202}}{\\shptxt boxed\\par}}"
               "{\\shprslt fallback}}after")
        << "boxed\nafter";
    QTest::newRow("object shows its result")
        << rtf("{\\object\\objemb{\\*\\objclass Excel}{\\*\\objdata 0102}{\\result res}}") << "res";
    // Notes: after the body, in order, each with its number.
    QTest::newRow("footnotes follow the body")
        << rtf("Text{\\super\\chftn}{\\footnote\\pard{\\super\\chftn} First note.}more\\chftn"
               "{\\footnote\\pard\\chftn  Second\\par note.\\par}end\\par")
        << "Text1more2end\n1 First note.\n2 Second\nnote.";
    QTest::newRow("note of a table cell")
        << rtf(row("\\cellx2000", {"a\\chftn{\\footnote\\chftn  cell note}"}) + "x")
        << "{table 1x1|0,0:a1}\nx\n1 cell note";
    QTest::newRow("note with a table")
        << rtf("a\\chftn{\\footnote\\chftn  n\\par " + row("\\cellx2000", {"t"}) + "}b")
        << "a1b\n1 n\n{table 1x1|0,0:t}\n";
    QTest::newRow("note in a note is left out")
        << rtf("a\\chftn{\\footnote\\chftn  outer{\\footnote inner} end}") << "a1\n1 outer end";
    QTest::newRow("note in a header is left out")
        << rtf("{\\header h{\\footnote n}}body") << "body";
    QTest::newRow("empty note adds nothing") << rtf("a{\\footnote}b") << "ab";
    QTest::newRow("upr reads the unicode part")
        << rtf("{\\upr{ansi text}{\\*\\ud{unicode \\u8364?}}}") << QStringLiteral("unicode \u20ac");
}

void TestRtfStructure::structure() {
    QFETCH(QByteArray, rtf);
    QFETCH(QString, expected);
    const auto document = readRtf(rtf, QStringLiteral("case.rtf"));
    QCOMPARE(describeStructure(*document->text()), expected);
}

void TestRtfStructure::paragraph_tabStopsAndLineSpacing() {
    const auto document =
        readRtf(rtf("\\pard\\tx1440\\tqr\\tldot\\tx7200\\tqc\\tx4320\\sl360\\slmult1 a\\tab b\\par"
                    "\\pard\\sl-300 exact\\par\\pard\\sl300\\slmult0 least\\par"),
                QStringLiteral("tabs.rtf"));
    const QTextBlock first = document->text()->begin();
    const QList<QTextOption::Tab> tabs = first.blockFormat().tabPositions();
    QCOMPARE(tabs.size(), 3);
    QCOMPARE(tabs[0].position, 96.0);
    QCOMPARE(tabs[0].type, QTextOption::LeftTab);
    QCOMPARE(tabs[1].position, 480.0);
    QCOMPARE(tabs[1].type, QTextOption::RightTab);
    QCOMPARE(tabs[2].type, QTextOption::CenterTab);
    QCOMPARE(first.blockFormat().lineHeightType(), int(QTextBlockFormat::ProportionalHeight));
    QCOMPARE(first.blockFormat().lineHeight(), 150.0);
    const QTextBlock exact = first.next();
    QCOMPARE(exact.blockFormat().lineHeightType(), int(QTextBlockFormat::FixedHeight));
    QCOMPARE(exact.blockFormat().lineHeight(), 20.0);
    QCOMPARE(exact.next().blockFormat().lineHeightType(), int(QTextBlockFormat::MinimumHeight));
}

void TestRtfStructure::characters_highlightAndScripts() {
    const auto document =
        readRtf(rtf("\\highlight3 H\\highlight0  {\\chcbpat1 C} x{\\sub S}{\\super P}{\\v hidden}"
                    "{\\caps k}"),
                QStringLiteral("chars.rtf"));
    const QTextDocument &text = *document->text();
    QCOMPARE(charFormatAt(text, "H").background().color(), QColor(230, 230, 230));
    QVERIFY(!charFormatAt(text, " ").hasProperty(QTextFormat::BackgroundBrush));
    QCOMPARE(charFormatAt(text, "C").background().color(), QColor(255, 0, 0));
    QCOMPARE(charFormatAt(text, "S").verticalAlignment(), QTextCharFormat::AlignSubScript);
    QCOMPARE(charFormatAt(text, "P").verticalAlignment(), QTextCharFormat::AlignSuperScript);
    QCOMPARE(charFormatAt(text, "k").fontCapitalization(), QFont::AllUppercase);
    QCOMPARE(text.toPlainText(), QStringLiteral("H C xSPk"));
}

void TestRtfStructure::tableCells_haveBordersAndShading() {
    const auto document =
        readRtf(rtf("\\trowd\\trgaph108\\clbrdrt\\brdrs\\brdrw30\\brdrcf1\\clbrdrb\\brdrdb\\brdrw15"
                    "\\clcbpat3\\clvertalc\\cellx2000\\clbrdrl\\brdrdot\\brdrw15\\cellx4000"
                    "\\pard\\intbl a\\cell b\\cell\\row"),
                QStringLiteral("borders.rtf"));
    QTextFrame *root = document->text()->rootFrame();
    QTextTable *table = nullptr;
    for (QTextFrame *child : root->childFrames())
        table = table ? table : qobject_cast<QTextTable *>(child);
    QVERIFY(table);
    const QTextTableCellFormat first = table->cellAt(0, 0).format().toTableCellFormat();
    QCOMPARE(first.topBorder(), 2.0);
    QCOMPARE(first.topBorderStyle(), QTextFrameFormat::BorderStyle_Solid);
    QCOMPARE(first.topBorderBrush().color(), QColor(255, 0, 0));
    QCOMPARE(first.bottomBorderStyle(), QTextFrameFormat::BorderStyle_Double);
    QCOMPARE(first.background().color(), QColor(230, 230, 230));
    QCOMPARE(first.verticalAlignment(), QTextCharFormat::AlignMiddle);
    const QTextTableCellFormat second = table->cellAt(0, 1).format().toTableCellFormat();
    QCOMPARE(second.leftBorderStyle(), QTextFrameFormat::BorderStyle_Dotted);
    QVERIFY(!second.hasProperty(QTextFormat::BackgroundBrush));
    QCOMPARE(table->format().cellPadding(), 108 / 15.0);
}

void TestRtfStructure::tableColumns_followTheCellBoundaries() {
    const auto document =
        readRtf(rtf(row("\\cellx1500\\cellx4500", {"a", "b"})), QStringLiteral("widths.rtf"));
    QTextTable *table = nullptr;
    for (QTextFrame *child : document->text()->rootFrame()->childFrames())
        table = table ? table : qobject_cast<QTextTable *>(child);
    QVERIFY(table);
    const QList<QTextLength> widths = table->format().columnWidthConstraints();
    QCOMPARE(widths.size(), 2);
    QCOMPARE(widths[0].rawValue(), 1500 / 15.0);
    QCOMPARE(widths[1].rawValue(), 3000 / 15.0);
}

namespace {

// The document's first table at the top level, or none.
QTextTable *firstTable(const TDocument &document) {
    for (QTextFrame *child : document.text()->rootFrame()->childFrames())
        if (auto *table = qobject_cast<QTextTable *>(child))
            return table;
    return nullptr;
}

} // namespace

void TestRtfStructure::tableLeftEdge_isKeptAndWritten() {
    const auto document = readRtf(rtf(row("\\trleft-108\\cellx1500\\cellx4500", {"a", "b"})),
                                  QStringLiteral("left.rtf"));
    QTextTable *table = nullptr;
    for (QTextFrame *child : document->text()->rootFrame()->childFrames())
        table = table ? table : qobject_cast<QTextTable *>(child);
    QVERIFY(table);
    QCOMPARE(table->format().leftMargin(), -108 / 15.0);
    QCOMPARE(table->format().columnWidthConstraints().value(0).rawValue(), 1608 / 15.0);
    // The cell boundaries stay where they were: they count from the page margin.
    const QByteArray written = writeRtf(*document);
    QVERIFY2(written.contains("\\trleft-108"), written.constData());
    QVERIFY2(written.contains("\\cellx1500") && written.contains("\\cellx4500"),
             written.constData());
    // The native format keeps the edge too.
    const auto reread = readRvf(writeRvf(*document), QStringLiteral("left.rvf"));
    QVERIFY(firstTable(*reread));
    QCOMPARE(firstTable(*reread)->format().leftMargin(), -108 / 15.0);
}

void TestRtfStructure::rowHeight_isKeptAndWritten_data() {
    QTest::addColumn<QByteArray>("words");
    QTest::addColumn<QVariant>("pixels"); // RowHeightProperty on every cell of the row

    QTest::newRow("at least") << QByteArray("\\trrh340") << QVariant(340 / 15.0);
    QTest::newRow("exactly") << QByteArray("\\trrh-300") << QVariant(-20.0);
    QTest::newRow("by the content") << QByteArray("\\trrh0") << QVariant();
    QTest::newRow("not given") << QByteArray() << QVariant();
}

void TestRtfStructure::rowHeight_isKeptAndWritten() {
    QFETCH(QByteArray, words);
    QFETCH(QVariant, pixels);
    const auto document = readRtf(rtf(row(words + "\\cellx2000\\cellx4000", {"a", "b"}) +
                                      row("\\cellx2000\\cellx4000", {"c", "d"})),
                                  QStringLiteral("heights.rtf"));
    QTextTable *table = nullptr;
    for (QTextFrame *child : document->text()->rootFrame()->childFrames())
        table = table ? table : qobject_cast<QTextTable *>(child);
    QVERIFY(table);
    for (int column = 0; column < 2; ++column) {
        QCOMPARE(table->cellAt(0, column).format().property(RowHeightProperty), pixels);
        QVERIFY(!table->cellAt(1, column).format().hasProperty(RowHeightProperty));
    }
    // Written back on its own row only.
    const QByteArray written = writeRtf(*document);
    QCOMPARE(written.count("\\trrh"), pixels.isValid() ? 1 : 0);
    if (pixels.isValid())
        QVERIFY2(written.contains(words), written.constData());
    // The native format keeps it on the same cells.
    const auto reread = readRvf(writeRvf(*document), QStringLiteral("heights.rvf"));
    QTextTable *kept = firstTable(*reread);
    QVERIFY(kept);
    for (int column = 0; column < 2; ++column) {
        QCOMPARE(kept->cellAt(0, column).format().property(RowHeightProperty), pixels);
        QVERIFY(!kept->cellAt(1, column).format().hasProperty(RowHeightProperty));
    }
}

void TestRtfStructure::pictures_data() {
    QTest::addColumn<QByteArray>("rtf");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QByteArray>("mime");

    const QByteArray png = tinyPng().toHex();
    const QByteArray jpeg = tinyJpeg().toHex();
    QTest::newRow("png in hex, own size") << rtf("a{\\pict\\pngblip\\picw4\\pich3 " + png + "}b")
                                          << "a<img 4x3>b" << QByteArray("image/png");
    QTest::newRow("png with goal size in twips")
        << rtf("{\\pict\\pngblip\\picw4\\pich3\\picwgoal1500\\pichgoal750 " + png + "}")
        << "<img 100x50>" << QByteArray("image/png");
    QTest::newRow("png scaled")
        << rtf("{\\pict\\pngblip\\picwgoal1500\\pichgoal750\\picscalex50\\picscaley200 " + png +
               "}")
        << "<img 50x100>" << QByteArray("image/png");
    QTest::newRow("png as raw bytes after bin")
        << rtf("{\\pict\\pngblip\\bin" + QByteArray::number(tinyPng().size()) + " " + tinyPng() +
               "}x")
        << "<img 4x3>x" << QByteArray("image/png");
    QTest::newRow("hex split over lines")
        << rtf("{\\pict\\pngblip\r\n" + png.left(10) + "\r\n" + png.mid(10) + "}") << "<img 4x3>"
        << QByteArray("image/png");
    QTest::newRow("jpeg") << rtf("{\\pict\\jpegblip " + jpeg + "}") << "<img 8x6>"
                          << QByteArray("image/jpeg");
    QTest::newRow("Word 2007: shppict read, nonshppict skipped")
        << rtf("{\\*\\shppict{\\pict{\\*\\picprop{\\sp{\\sn x}{\\sv 1}}}\\pngblip " + png +
               "}}{\\nonshppict{\\pict\\wmetafile8 0102}}")
        << "<img 4x3>" << QByteArray("image/png");
    QTest::newRow("floating picture in a shape")
        << rtf("{\\shp{\\*\\shpinst{\\sp{\\sn fillColor}{\\sv 255}}{\\sp{\\sn pib}{\\sv "
               "{\\pict\\pngblip " +
               png + "}}}}{\\shprslt {\\pict\\wmetafile8 0102}}}")
        << "<img 4x3>" << QByteArray("image/png");
    QTest::newRow("picture in a table cell")
        << rtf(row("\\cellx2000", {"{\\pict\\pngblip " + png + "}"}))
        << "{table 1x1|0,0:<img 4x3>}\n"
        << QByteArray("image/png");
}

void TestRtfStructure::pictures() {
    QFETCH(QByteArray, rtf);
    QFETCH(QString, expected);
    QFETCH(QByteArray, mime);
    const auto document = readRtf(rtf, QStringLiteral("picture.rtf"));
    QCOMPARE(describeStructure(*document->text()), expected);
    QCOMPARE(document->images.size(), 1);
    const TImage image = document->images.cbegin().value();
    QCOMPARE(image.mimeType, mime);
    QVERIFY(!image.pixelSize.isEmpty());
    // The picture is a resource of the text, so it lays out and shows.
    const QVariant resource = document->text()->resource(QTextDocument::ImageResource,
                                                         QUrl(document->images.cbegin().key()));
    QVERIFY(resource.isValid());
}

void TestRtfStructure::picture_keepsItsBytes() {
    const QByteArray png = tinyPng();
    const auto document =
        readRtf(rtf("{\\pict\\pngblip\\picwgoal600\\pichgoal450 " + png.toHex() + "}"),
                QStringLiteral("bytes.rtf"));
    QCOMPARE(document->images.size(), 1);
    const TImage image = document->images.cbegin().value();
    QCOMPARE(image.bytes, png);
    QCOMPARE(image.pixelSize, QSize(4, 3));
    QCOMPARE(image.displaySizePt, QSizeF(30, 22.5));
}

void TestRtfStructure::picture_decodedWhenShown_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("shows");
    QTest::newRow("whole") << tinyPng() << true;
    // Its size reads from the header, but the pixel data is garbage: it is
    // kept and read without error, and shows as nothing.
    QByteArray broken = tinyPng();
    broken.replace(broken.indexOf("IDAT") + 4, 4, "\xff\xff\xff\xff");
    QTest::newRow("undecodable") << broken << false;
}

void TestRtfStructure::picture_decodedWhenShown() {
    QFETCH(QByteArray, bytes);
    QFETCH(bool, shows);
    auto document =
        readRtf(rtf("{\\pict\\pngblip " + bytes.toHex() + "}"), QStringLiteral("decode.rtf"));
    QCOMPARE(document->images.size(), 1);
    QCOMPARE(document->images.cbegin()->pixelSize, QSize(4, 3));
    const QUrl name(document->images.cbegin().key());
    // A copy shows its pictures after the document it was made from is gone.
    const auto copy = document->clone();
    document.reset();
    for (int ask = 0; ask < 2; ++ask) {
        const QVariant resource = copy->text()->resource(QTextDocument::ImageResource, name);
        QVERIFY(resource.isValid());
        const QImage shown = resource.value<QImage>();
        QCOMPARE(shown.isNull(), !shows);
        if (shows)
            QCOMPARE(shown.pixelColor(3, 2), QColor(200, 30, 40));
    }
}

// The reader reads a plain PNG's size from its header itself; every file,
// plain or not, must come out as Qt's reader sees it.
void TestRtfStructure::pngSize_asQtReadsIt_data() {
    QTest::addColumn<QByteArray>("bytes");
    const QByteArray png = tinyPng();
    const QByteArray header = png.mid(16, 13); // 4x3, 8-bit, colour type of Qt's choice
    const auto withSize = [&](quint32 width, quint32 height, char depth = 8, char color = 2) {
        QByteArray h;
        for (const quint32 value : {width, height})
            for (int shift = 24; shift >= 0; shift -= 8)
                h.append(char((value >> shift) & 0xff));
        return h + QByteArray(1, depth) + QByteArray(1, color) + QByteArray(3, '\0');
    };
    QTest::newRow("as Qt writes it") << png;
    QTest::newRow("palette") << encoded(tinyImage(4, 3).convertToFormat(QImage::Format_Indexed8),
                                        "PNG");
    QTest::newRow("text chunk before the data") << pngWith(header, pngChunk("tEXt", "Title\0Logo"));
    QTest::newRow("ancillary chunk with a bad CRC")
        << pngWith(header, pngChunk("tIME", "0123456").chopped(1) + "x");
    QTest::newRow("cut short in an ancillary chunk")
        << pngWith(header, pngChunk("tEXt", QByteArray(40, 'a'))).left(60);
    QTest::newRow("unknown critical chunk") << pngWith(header, pngChunk("ABCD", "xyz"));
    QTest::newRow("end before the data") << png.left(33) + pngChunk("IEND", {});
    QTest::newRow("header CRC broken") << png.left(29) + "\x01\x02\x03\x04" + png.mid(33);
    QTest::newRow("zero width") << pngWith(withSize(0, 3));
    QTest::newRow("wide") << pngWith(withSize(70000, 1));
    QTest::newRow("16-bit grey") << pngWith(withSize(4, 3, 16, 0));
    QTest::newRow("bit depth the colour type lacks") << pngWith(withSize(4, 3, 4, 2));
    QTest::newRow("interlace method unknown") << pngWith(withSize(4, 3).left(12) + "\x02");
    QTest::newRow("header too short") << png.left(8) + pngChunk("IHDR", header.left(12));
}

void TestRtfStructure::pngSize_asQtReadsIt() {
    QFETCH(QByteArray, bytes);
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    const QSize qtSize = QImageReader(&buffer, "png").size();
    const auto document =
        readRtf(rtf("{\\pict\\pngblip " + bytes.toHex() + "}"), QStringLiteral("size.rtf"));
    if (!qtSize.isValid() || qtSize.isEmpty()) {
        QCOMPARE(document->images.size(), 0);
        return;
    }
    QCOMPARE(document->images.size(), 1);
    QCOMPARE(document->images.cbegin()->pixelSize, qtSize);
}

void TestRtfStructure::pageSetup_data() {
    QTest::addColumn<QByteArray>("rtf");
    QTest::addColumn<TPageSetup>("expected");

    QTest::newRow("none: US Letter with one-inch margins, as LibreOffice sets it")
        << rtf("x") << TPageSetup{QSizeF(612, 792), QMarginsF(72, 72, 72, 72)};
    QTest::newRow("A4 named, margins not: the default margins")
        << rtf("\\paperw11906\\paperh16838 x")
        << TPageSetup{QSizeF(595.3, 841.9), QMarginsF(72, 72, 72, 72)};
    QTest::newRow("letter with one-inch margins")
        << rtf("\\paperw12240\\paperh15840\\margl1440\\margr1440\\margt1440\\margb1440 x")
        << TPageSetup{QSizeF(612, 792), QMarginsF(72, 72, 72, 72)};
    QTest::newRow("section values in the first section win")
        << rtf("\\paperw12240\\paperh15840\\sectd\\pgwsxn11906\\pghsxn16838\\marglsxn1134"
               "\\margrsxn567\\margtsxn850\\margbsxn850 x")
        << TPageSetup{QSizeF(595.3, 841.9), QMarginsF(56.7, 42.5, 28.35, 42.5)};
    QTest::newRow("absurd numbers are clamped")
        << rtf("\\paperw99999999999\\paperh-5\\margl-100\\margr99999 x")
        << TPageSetup{QSizeF(1584, 72), QMarginsF(0, 72, 792, 72)};
}

void TestRtfStructure::pageSetup() {
    QFETCH(QByteArray, rtf);
    QFETCH(TPageSetup, expected);
    const auto document = readRtf(rtf, QStringLiteral("page.rtf"));
    const TPageSetup &page = document->page;
    QCOMPARE(page.sizePt.width(), expected.sizePt.width());
    QCOMPARE(page.sizePt.height(), expected.sizePt.height());
    QCOMPARE(page.marginsPt, expected.marginsPt);
}

void TestRtfStructure::headerAndFooter_data() {
    QTest::addColumn<QByteArray>("rtf");
    QTest::addColumn<QString>("header");
    QTest::addColumn<QString>("footer");
    QTest::addColumn<QString>("body");

    QTest::newRow("header and footer")
        << rtf("{\\header \\pard\\qc Head\\par}{\\footer \\pard Foot}Body") << "Head"
        << "Foot"
        << "Body";
    QTest::newRow("headerr serves all pages; headerl and headerf have their own")
        << rtf("{\\headerl left}{\\headerf first}{\\headerr right\\par}{\\footerf ff}Body")
        << "right"
        << ""
        << "Body";
    QTest::newRow("the first section's header is kept")
        << rtf("{\\header one}Body\\sect{\\header two}More") << "one"
        << ""
        << "Body\n<sect 1>More";
    QTest::newRow("field and table in a header")
        << rtf("{\\header p.{\\field{\\*\\fldinst PAGE}{\\fldrslt 1}} "
               "{\\field{\\*\\fldinst MERGEFIELD Name}{\\fldrslt N}}\\par"
               "\\trowd\\cellx2000\\pard\\intbl c\\cell\\row}Body")
        << "p.1 [Name=N]\n{table 1x1|0,0:c}\n"
        << ""
        << "Body";
    // Found by fuzzing: the body's end closed a footer opened on the root group.
    QTest::newRow("footer word on the root group is not a footer")
        << QByteArray("{\\rtf1\\footerr x}") << ""
        << ""
        << "";
    QTest::newRow("a table open in the body stays open around a header")
        << rtf("\\trowd\\cellx2000\\pard\\intbl a\\cell{\\header H}b\\cell\\row") << "H"
        << ""
        << "{table 1x2|0,0:a|0,1:b}\n";
}

void TestRtfStructure::headerAndFooter() {
    QFETCH(QByteArray, rtf);
    QFETCH(QString, header);
    QFETCH(QString, footer);
    QFETCH(QString, body);
    const auto document = readRtf(rtf, QStringLiteral("hf.rtf"));
    QCOMPARE(document->header ? describeStructure(*document->header) : QString(), header);
    QCOMPARE(document->footer ? describeStructure(*document->footer) : QString(), footer);
    QCOMPARE(describeStructure(*document->text()), body);
}

void TestRtfStructure::groupsOfOtherFlows_leaveTheSectionAndParagraph_data() {
    QTest::addColumn<QByteArray>("group"); // read where the body's paragraph is set up

    // Word writes a \sectd in a header after a field; LibreOffice reads it there.
    QTest::newRow("header: sectd after a field")
        << QByteArray("{\\header\\pard Other{\\field{\\*\\fldinst PAGE}{\\fldrslt 1}}"
                      "\\sectd\\endnhere Header\\par}");
    QTest::newRow("footer: section and page words")
        << QByteArray("{\\footer\\pard\\sectd\\pgwsxn5000\\headery100\\pgnrestart\\pgnstarts9"
                      "\\pgnucrm\\sbkodd\\lndscpsxn Foot\\par}");
    QTest::newRow("left header: titlepg off")
        << QByteArray("{\\headerl\\pard\\titlepg0 Left\\par}");
    QTest::newRow("footnote: pard and a border side of its own")
        << QByteArray("{\\footnote\\pard\\sectd\\brdrt Note\\par}");
}

// A header, footer or note is content of the section, not its setup: the
// section and the body's paragraph around the group read as without it.
void TestRtfStructure::groupsOfOtherFlows_leaveTheSectionAndParagraph() {
    QFETCH(QByteArray, group);
    const auto read = [](const QByteArray &inside) {
        return readRtf("{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Times New Roman;}}\\paperw12240"
                       "\\sectd\\titlepg\\headery1000\\footery800\\pgnrestart\\pgnstarts3"
                       "{\\headerf\\pard Title\\par}\\pard\\qc\\li400\\brdrb\\brdrs" +
                           inside + "\\brdrw40 Body\\par}",
                       QStringLiteral("groups.rtf"));
    };
    const auto plain = read({});
    const auto withGroup = read(group);
    QCOMPARE(withGroup->page, plain->page);
    QCOMPARE(withGroup->titlePage, plain->titlePage);
    QCOMPARE(withGroup->numbering, plain->numbering);
    QVERIFY(withGroup->sections.empty());
    const QTextBlockFormat expected = plain->text()->begin().blockFormat();
    const QTextBlockFormat actual = withGroup->text()->begin().blockFormat();
    QCOMPARE(actual.alignment(), expected.alignment());
    QCOMPARE(actual.leftMargin(), expected.leftMargin());
    QCOMPARE(paraBorders(actual), paraBorders(expected));
    QCOMPARE(paraBorders(expected)[BorderBottom].widthPx, 40 / 15.0);
}

void TestRtfStructure::codePages_data() {
    QTest::addColumn<QByteArray>("rtf");
    QTest::addColumn<QString>("expected");

    QTest::newRow("cp1252 document")
        << QByteArray("{\\rtf1\\ansi\\ansicpg1252 Gr\\'fc\\'dfe \\'80 \\'93q\\'94}")
        << QStringLiteral("Gr\u00fc\u00dfe \u20ac \u201cq\u201d");
    QTest::newRow("raw 8-bit cp1252 bytes") << QByteArray("{\\rtf1\\ansi\\ansicpg1252 Gr\xfc\xdf"
                                                          "e}")
                                            << QStringLiteral("Gr\u00fc\u00dfe");
    QTest::newRow("cp1251 through fcharset204 in a cp1252 document")
        << QByteArray("{\\rtf1\\ansi\\ansicpg1252{\\fonttbl{\\f0 Arial;}{\\f1\\fcharset204 Arial "
                      "Cyr;}}\\f1 \\'cf\\'f0\\'e8\\'e2\\'e5\\'f2\\f0  \\'e4}")
        << QStringLiteral("\u041f\u0440\u0438\u0432\u0435\u0442 \u00e4");
    QTest::newRow("cp932 through fcharset128, hex pairs")
        << QByteArray("{\\rtf1\\ansi\\ansicpg1252{\\fonttbl{\\f1\\fcharset128 MS Mincho;}}\\f1 "
                      "\\'93\\'fa\\'96\\'7b\\'8c\\'ea}")
        << QStringLiteral("\u65e5\u672c\u8a9e");
    QTest::newRow("cp932 raw bytes whose trail byte is a backslash")
        << QByteArray("{\\rtf1\\ansi\\ansicpg932 \x95\\\x83\\\x82\xa0}")
        << QStringLiteral("\u8868\u30bd\u3042");
    QTest::newRow("cp932 font name")
        << QByteArray("{\\rtf1\\ansi{\\fonttbl{\\f0\\fcharset128 \\'82\\'6c\\'82\\'72 "
                      "Mincho;}}\\f0 x}")
        << QStringLiteral("x");
    QTest::newRow("uc2 inside a group, uc1 again outside")
        << QByteArray("{\\rtf1\\uc1{\\uc2\\u8364\\'80\\'80}\\u8364?x}")
        << QStringLiteral("\u20ac\u20acx");
    QTest::newRow("uc0 in a group")
        << QByteArray("{\\rtf1{\\uc0\\u8364}\\u8364?}") << QStringLiteral("\u20ac\u20ac");
    QTest::newRow("uN fallback is a control word")
        << QByteArray("{\\rtf1\\uc1\\u8212\\emdash x}") << QStringLiteral("\u2014x");
    QTest::newRow("negative u above the BMP pair")
        << QByteArray("{\\rtf1\\uc1\\u-10179?\\u-8704?}") << QStringLiteral("\U0001F600");
    QTest::newRow("unpaired surrogates become replacement characters")
        << QByteArray("{\\rtf1\\uc0 a\\u-10240 b\\u-9216 c}") << QStringLiteral("a\ufffdb\ufffdc");
    QTest::newRow("u out of range")
        << QByteArray("{\\rtf1\\u99999999?x}") << QStringLiteral("\ufffdx");
    QTest::newRow("broken hex escape is the skipped fallback")
        << QByteArray("{\\rtf1 x\\u345\\'3?x}") << QStringLiteral("x\u0159x");
    QTest::newRow("control characters and paragraph marks in text are not structure")
        << QByteArray("{\\rtf1 a\\u8233?b\\u65532?c\x01"
                      "d}")
        << QStringLiteral("a\u2028b\ufffdcd");
    QTest::newRow("mac roman") << QByteArray("{\\rtf1\\mac \\'8a\\'9a}")
                               << QStringLiteral("\u00e4\u00f6");
    QTest::newRow("utf-8 code page") << QByteArray("{\\rtf1\\ansicpg65001 \xc3\xa4\\'c3\\'b6}")
                                     << QStringLiteral("\u00e4\u00f6");
}

void TestRtfStructure::codePages() {
    QFETCH(QByteArray, rtf);
    QFETCH(QString, expected);
    const auto document = readRtf(rtf, QStringLiteral("cp.rtf"));
    QCOMPARE(describeParagraphTexts(*document->text()), expected);
}

// A document in UTF-8 writes a character as a run of \'hh bytes, or (Cocoa)
// an accent as one Windows-1252 byte: bytes that form no valid sequence are
// read as Windows-1252. A sequence is read from bytes that follow one
// another, not across a group or a control word.
void TestRtfStructure::utf8CodePage_escapedBytes_data() {
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("expected");

    QTest::newRow("two-byte sequences")
        << QByteArray("r\\'c3\\'a9sum\\'c3\\'a9") << QStringLiteral("r\u00e9sum\u00e9");
    QTest::newRow("three- and four-byte sequences")
        << QByteArray("\\'e2\\'82\\'ac \\'f0\\'9f\\'98\\'80")
        << QStringLiteral("\u20ac \U0001F600");
    QTest::newRow("lone Latin-1 bytes")
        << QByteArray("r\\'e9alisation J\\'e9r\\'f4me \\'80")
        << QStringLiteral("r\u00e9alisation J\u00e9r\u00f4me \u20ac");
    QTest::newRow("a lead byte without its continuation")
        << QByteArray("\\'e9\\'e9 \\'c3x \\'e2\\'82")
        << QStringLiteral("\u00e9\u00e9 \u00c3x \u00e2\u201a");
    QTest::newRow("an overlong form is no sequence")
        << QByteArray("\\'c0\\'80") << QStringLiteral("\u00c0\u20ac");
    QTest::newRow("a sequence cut by a group end")
        << QByteArray("{\\'c3}\\'a9") << QStringLiteral("\u00c3\u00a9");
    QTest::newRow("a sequence cut by a control word")
        << QByteArray("\\'c3\\b\\'a9") << QStringLiteral("\u00c3\u00a9");
    QTest::newRow("a sequence cut by a space")
        << QByteArray("\\'c3 \\'a9") << QStringLiteral("\u00c3 \u00a9");
    QTest::newRow("raw and escaped bytes of one sequence")
        << QByteArray("\xc3\\'a9") << QStringLiteral("\u00e9");
    QTest::newRow("sequences around a \\u character")
        << QByteArray("\\uc1\\'c3\\'a9\\u8364?\\'c3\\'b6") << QStringLiteral("\u00e9\u20ac\u00f6");
    QTest::newRow("a sequence as the \\u character's fallback")
        << QByteArray("\\uc2\\u233\\'c3\\'a9x") << QStringLiteral("\u00e9x");
    QTest::newRow("a one-byte fallback leaves the continuation alone")
        << QByteArray("\\uc1\\u233\\'c3\\'a9x") << QStringLiteral("\u00e9\u00a9x");
    QTest::newRow("a font's charset still decides")
        << QByteArray(
               "{\\fonttbl{\\f0 Arial;}{\\f1\\fcharset238 Arial CE;}}\\f1 \\'b9\\f0  \\'c4\\'85")
        << QStringLiteral("\u0105 \u0105");
}

void TestRtfStructure::utf8CodePage_escapedBytes() {
    QFETCH(QByteArray, body);
    QFETCH(QString, expected);
    const auto document =
        readRtf("{\\rtf1\\ansi\\ansicpg65001 " + body + "}", QStringLiteral("utf8.rtf"));
    QCOMPARE(describeParagraphTexts(*document->text()), expected);
}

void TestRtfStructure::hostileTables_stayBounded() {
    // One wide row definition, then many rows of a single cell: every row
    // takes the grid's 128 columns, so the rows a document may hold are
    // bounded by its cell budget; more are refused, naming the limit.
    const auto rows = [](int count) {
        QByteArray body = "\\trowd";
        for (int i = 1; i <= 200; ++i)
            body += "\\cellx" + QByteArray::number(i * 10);
        for (int i = 0; i < count; ++i)
            body += "\\intbl\\cell\\row";
        return rtf(body);
    };
    const int fitting = int(cMaxTableCells / 128); // the grid: at most 128 columns
    const auto document = readRtf(rows(fitting), QStringLiteral("wide.rtf"));
    QTextTable *table = nullptr;
    for (QTextFrame *child : document->text()->rootFrame()->childFrames())
        table = table ? table : qobject_cast<QTextTable *>(child);
    QVERIFY(table);
    QCOMPARE(table->rows(), fitting);
    QVERIFY(qint64(table->rows()) * table->columns() <= cMaxTableCells);

    const QByteArray hostile = rows(20000);
    try {
        readRtf(hostile, QStringLiteral("wide.rtf"));
        QFAIL("20,000 rows of 128 cells were read");
    } catch (const EZirurError &e) {
        QVERIFY2(e.reason().contains(QStringLiteral("limit of %1").arg(cMaxTableCells)), e.what());
        QVERIFY(e.offset() > 0 && e.offset() < hostile.size());
    }
}

void TestRtfStructure::readDocument_canBeUndoneNoFurther_data() {
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("plain text") << QByteArray("text");
    // Its tab stops are placed once the document is built.
    QTest::newRow("indented paragraph") << QByteArray("\\li720\\fi-360 one\\tab two\\par");
}

void TestRtfStructure::readDocument_canBeUndoneNoFurther() {
    // Loading is not an edit: nothing to undo, but editing afterwards is.
    QFETCH(QByteArray, body);
    const auto document = readRtf(rtf(body), QStringLiteral("undo.rtf"));
    QVERIFY(!document->text()->isUndoAvailable());
    QVERIFY(document->text()->isUndoRedoEnabled());
    QTextCursor cursor(document->text());
    cursor.insertText(QStringLiteral("x"));
    QVERIFY(document->text()->isUndoAvailable());
}

QTEST_MAIN(TestRtfStructure)
#include "tst_zirur_rtfstructure.moc"
