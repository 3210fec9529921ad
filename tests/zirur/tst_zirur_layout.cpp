// Fonts and line layout as the author's word processor sets them: which
// families an RTF font table's entries ask for, which faces the PDF embeds
// (poppler's pdffonts), and where lines land (pdftotext -bbox).
#include "ZirurTestSupport.h"
#include "export/PdfWriter.h"
#include "model/FontFamilies.h"
#include "rtf/RtfReader.h"
#include "rtf/RtfWriter.h"
#include "rvf/RvfReader.h"
#include "rvf/RvfWriter.h"
#include "widget/EditorView.h"

#include <QAbstractTextDocumentLayout>
#include <QFile>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QRawFont>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>

#include <algorithm>
#include <cmath>

using namespace qv::zirur;
using namespace zirurtest;

namespace {

// One word as pdftotext -bbox places it, in points from the page's top left.
struct TWordBox {
    QString text;
    int page = 0;
    qreal left = 0, top = 0, bottom = 0;
};

QList<TWordBox> wordBoxes(const QString &pdfPath) {
    const QString out = runTool(QStringLiteral("pdftotext"),
                                {QStringLiteral("-bbox"), QStringLiteral("-enc"),
                                 QStringLiteral("UTF-8"), pdfPath, QStringLiteral("-")});
    static const QRegularExpression word(
        QStringLiteral("<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\" xMax=\"[\\d.]+\" "
                       "yMax=\"([\\d.]+)\">([^<]*)</word>"));
    QList<TWordBox> boxes;
    int page = -1;
    for (const QString &line : out.split(QLatin1Char('\n'))) {
        if (line.contains(QLatin1String("<page ")))
            ++page;
        const QRegularExpressionMatch m = word.match(line);
        if (m.hasMatch())
            boxes.append({m.captured(4), page, m.captured(1).toDouble(), m.captured(2).toDouble(),
                          m.captured(3).toDouble()});
    }
    return boxes;
}

// The first word with this text; fails the test when there is none.
TWordBox findWord(const QList<TWordBox> &boxes, const QString &text) {
    for (const TWordBox &box : boxes)
        if (box.text == text)
            return box;
    QTest::qFail(qPrintable(QStringLiteral("no word \"%1\" in the PDF").arg(text)), __FILE__,
                 __LINE__);
    return {};
}

// The distinct tops of the lines that the words with this text stand on, in
// order of appearance (one page).
QList<qreal> lineTops(const QList<TWordBox> &boxes, const QString &text) {
    QList<qreal> tops;
    for (const TWordBox &box : boxes)
        if (box.text == text && (tops.isEmpty() || std::abs(tops.last() - box.top) > 0.5))
            tops.append(box.top);
    return tops;
}

// A letter-sized page with one-inch margins, the fonts 0 (Times New Roman)
// and 1 (Calibri), and `body`.
QByteArray page(const QByteArray &body) {
    return "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\froman Times New Roman;}{\\f1\\fswiss "
           "Calibri;}}\\paperw12240\\paperh15840\\margl1440\\margr1440\\margt1440\\margb1440 " +
           body + "}";
}

// A paragraph of `count` copies of `word`, long enough to wrap.
QByteArray words(const QByteArray &word, int count) {
    QByteArray text;
    for (int i = 0; i < count; ++i)
        text += word + ' ';
    return text;
}

// The faces pdffonts lists, as their PostScript names without the subset
// prefix ("LiberationSans-Bold"), sorted.
QStringList embeddedFaces(const QString &pdfPath) {
    const QString out = runTool(QStringLiteral("pdffonts"), {pdfPath});
    QStringList faces;
    for (const QString &line : out.split(QLatin1Char('\n'), Qt::SkipEmptyParts).mid(2)) {
        const QString name = line.section(QLatin1Char(' '), 0, 0);
        faces.append(name.mid(name.indexOf(QLatin1Char('+')) + 1));
    }
    faces.sort();
    return faces;
}

// The family names pdffonts lists (subset prefix and style cut off).
QStringList embeddedFamilies(const QString &pdfPath) {
    QStringList families;
    for (const QString &face : embeddedFaces(pdfPath))
        families.append(face.section(QLatin1Char('-'), 0, 0));
    families.sort();
    return families;
}

} // namespace

class TestLayout : public QObject {
    Q_OBJECT

private slots:
    void fontTable_asksForTheTwin_data();
    void fontTable_asksForTheTwin();
    void pdf_embedsTheTwin_data();
    void pdf_embedsTheTwin();
    void pdf_missingCharactersComeFromAFontThatHasThem();
    void fontList_oneFaceInEditorAndPdf_data();
    void fontList_oneFaceInEditorAndPdf();
    void lineHeight_asWordSetsIt_data();
    void lineHeight_asWordSetsIt();
    void lineHeight_ofEachLineByItsOwnFonts_data();
    void lineHeight_ofEachLineByItsOwnFonts();
    void paragraphSpacing_data();
    void paragraphSpacing();
    void paragraphSpacing_atTheTopAndAroundTables_data();
    void paragraphSpacing_atTheTopAndAroundTables();
    void indentsAndTabs_data();
    void indentsAndTabs();
    void defaultTabStops_data();
    void defaultTabStops();
    void tabsAfterIndentsAndListMarkers_data();
    void tabsAfterIndentsAndListMarkers();
    void cellPadding_data();
    void cellPadding();
    void tableSpacing_data();
    void tableSpacing();
    void tableSpacing_cellMergedDownLeavesTheRowHeights();
    void exactRowHeight_clipsTheText_data();
    void exactRowHeight_clipsTheText();
    void nestedTable_keepsItsWidthsAndTheOuterColumns_data();
    void nestedTable_keepsItsWidthsAndTheOuterColumns();
    void tableCells_pastTheBody_data();
    void tableCells_pastTheBody();
    void tableSpacing_rowHeightsAfterTheLetterBefore_data();
    void tableSpacing_rowHeightsAfterTheLetterBefore();
    void pageBreak_keepsParagraphsTogether_data();
    void pageBreak_keepsParagraphsTogether();
    void pageBreak_widowOfALongParagraph_data();
    void pageBreak_widowOfALongParagraph();
    void lineBreak_slashedWordStaysWhole_data();
    void lineBreak_slashedWordStaysWhole();
    void pageBreak_spaceBeforeAtThePageTop_data();
    void pageBreak_spaceBeforeAtThePageTop();
    void textLayer_readsAsDrawn_data();
    void textLayer_readsAsDrawn();
    void smallCaps_lowerCaseInSmallerCapitals();
    void optionalHyphen_showsWhereTheLineBreaks_data();
    void optionalHyphen_showsWhereTheLineBreaks();
    void justifiedLine_beforeAManualBreak_data();
    void justifiedLine_beforeAManualBreak();

private:
    // The RTF written as PDF into the test's folder; returns the path.
    QString pdfOf(const QByteArray &rtf, const QString &name);

    QTemporaryDir FDir;
};

QString TestLayout::pdfOf(const QByteArray &rtf, const QString &name) {
    return rtfAsPdf(rtf, FDir.path(), name);
}
void TestLayout::fontTable_asksForTheTwin_data() {
    QTest::addColumn<QByteArray>("table");
    QTest::addColumn<QStringList>("families");

    const QStringList serif{"Times New Roman", "Liberation Serif"};
    QTest::newRow("no font table") << QByteArray() << serif;
    QTest::newRow("font missing from the table") << QByteArray("{\\fonttbl{\\f1 Arial;}}") << serif;
    QTest::newRow("Times New Roman")
        << QByteArray("{\\fonttbl{\\f0\\froman\\fcharset0\\fprq2{\\*\\panose "
                      "02020603050405020304}Times New Roman;}}")
        << serif;
    QTest::newRow("Arial, letter case aside") << QByteArray("{\\fonttbl{\\f0\\fswiss ARIAL;}}")
                                              << QStringList{"ARIAL", "Liberation Sans"};
    QTest::newRow("Helvetica") << QByteArray("{\\fonttbl{\\f0\\fswiss Helvetica;}}")
                               << QStringList{"Helvetica", "Liberation Sans"};
    QTest::newRow("Courier New") << QByteArray("{\\fonttbl{\\f0\\fmodern Courier New;}}")
                                 << QStringList{"Courier New", "Liberation Mono"};
    QTest::newRow("Calibri") << QByteArray("{\\fonttbl{\\f0\\fswiss\\fcharset0 Calibri;}}")
                             << QStringList{"Calibri", "Carlito", "Liberation Sans"};
    QTest::newRow("Calibri Light: Calibri's twin")
        << QByteArray("{\\fonttbl{\\f0\\fswiss Calibri Light;}}")
        << QStringList{"Calibri Light", "Carlito", "Liberation Sans"};
    QTest::newRow("Cambria") << QByteArray("{\\fonttbl{\\f0\\froman Cambria;}}")
                             << QStringList{"Cambria", "Caladea", "Liberation Serif"};
    QTest::newRow("alternative name, then its twin")
        << QByteArray("{\\fonttbl{\\f0\\fnil Quorvane Grotesk{\\*\\falt Arial};}}")
        << QStringList{"Quorvane Grotesk", "Arial", "Liberation Sans"};
    QTest::newRow("roman family of an unknown font")
        << QByteArray("{\\fonttbl{\\f0\\froman Quorvane Antiqua;}}")
        << QStringList{"Quorvane Antiqua", "Liberation Serif"};
    QTest::newRow("modern family of an unknown font")
        << QByteArray("{\\fonttbl{\\f0\\fmodern\\fprq1 Quorvane Typewriter;}}")
        << QStringList{"Quorvane Typewriter", "Liberation Mono"};
    QTest::newRow("script family of an unknown font: the fallback")
        << QByteArray("{\\fonttbl{\\f0\\fscript Quorvane Hand;}}")
        << QStringList{"Quorvane Hand", "DejaVu Sans"};
    QTest::newRow("a name only in the generic family")
        << QByteArray("{\\fonttbl{\\f0\\fswiss;}}") << QStringList{"Liberation Sans"};
    QTest::newRow("East Asian family") << QByteArray("{\\fonttbl{\\f0\\fnil\\fcharset134 SimSun;}}")
                                       << QStringList{"SimSun", "WenQuanYi Micro Hei"};
}

void TestLayout::fontTable_asksForTheTwin() {
    QFETCH(QByteArray, table);
    QFETCH(QStringList, families);
    const auto document =
        readRtf("{\\rtf1\\ansi\\deff0" + table + " Text\\par}", QStringLiteral("fonts.rtf"));
    const QTextBlock block = document->text()->begin();
    QCOMPARE(block.begin().fragment().charFormat().fontFamilies().toStringList(), families);
    // Empty paragraphs and list marks take the default font: the same families, 12 pt.
    QCOMPARE(document->text()->defaultFont().families(), families);
    QCOMPARE(document->text()->defaultFont().pointSizeF(), 12.0);
}

void TestLayout::pdf_embedsTheTwin_data() {
    QTest::addColumn<QByteArray>("rtf");
    QTest::addColumn<QStringList>("embedded");

    QTest::newRow("no font table")
        << QByteArray("{\\rtf1\\ansi Text\\par}") << QStringList{"LiberationSerif"};
    QTest::newRow("Times New Roman")
        << QByteArray("{\\rtf1\\ansi{\\fonttbl{\\f0\\froman Times New Roman;}}\\f0 Text\\par}")
        << QStringList{"LiberationSerif"};
    QTest::newRow("Calibri and Arial")
        << QByteArray("{\\rtf1\\ansi{\\fonttbl{\\f0\\fswiss Calibri;}{\\f1\\fswiss Arial;}}"
                      "\\f0 Text \\f1 Text\\par}")
        << QStringList{"Carlito", "LiberationSans"};
    QTest::newRow("Cambria and Courier New")
        << QByteArray("{\\rtf1\\ansi{\\fonttbl{\\f0\\froman Cambria;}{\\f1\\fmodern Courier "
                      "New;}}\\f0 Text \\f1 Text\\par}")
        << QStringList{"Caladea", "LiberationMono"};
}

void TestLayout::pdf_embedsTheTwin() {
    QFETCH(QByteArray, rtf);
    QFETCH(QStringList, embedded);
    const QString path = pdfOf(rtf, QString::fromLatin1(QTest::currentDataTag()));
    QCOMPARE(embeddedFamilies(path), embedded);
}

// Each list resolves to its first family that is installed as itself and
// can be embedded, PostScript's core names to their twins; the editor draws
// that face and the PDF embeds it. With the URW base fonts installed, which
// fontconfig gives for Helvetica, Times, Courier and Palatino as Type 1
// files that cannot be embedded, nothing changes. A PostScript name that
// carries a style ("Times-BoldItalic") names one face: its text is bold or
// italic as the name says, read from RTF or .rvf alike.
void TestLayout::fontList_oneFaceInEditorAndPdf_data() {
    QTest::addColumn<QByteArray>("entry"); // the font table's entry
    QTest::addColumn<QString>("first");    // the first family the format keeps (the writers' name)
    QTest::addColumn<QString>("face");
    QTest::addColumn<bool>("bold");
    QTest::addColumn<bool>("italic");
    QTest::addColumn<QString>("embedded"); // the face's PostScript name

    const QString sans = QStringLiteral("Liberation Sans"),
                  serif = QStringLiteral("Liberation Serif"),
                  mono = QStringLiteral("Liberation Mono"),
                  fallback = QStringLiteral("DejaVu Sans");
    enum TStyle { Regular, Bold, Italic, BoldItalic };
    const auto row = [](const char *tag, const char *entry, const QString &first,
                        const QString &face, TStyle style, const char *embedded) {
        QTest::newRow(tag) << QByteArray(entry) << first << face
                           << (style == Bold || style == BoldItalic)
                           << (style == Italic || style == BoldItalic)
                           << QString::fromLatin1(embedded);
    };
    row("Helvetica", "\\fswiss Helvetica", "Helvetica", sans, Regular, "LiberationSans-Regular");
    row("Helvetica without a generic family", "\\fnil Helvetica", "Helvetica", sans, Regular,
        "LiberationSans-Regular");
    row("Helvetica-Bold", "\\fswiss Helvetica-Bold", "Helvetica-Bold", sans, Bold,
        "LiberationSans-Bold");
    row("Helvetica-Oblique", "\\fswiss Helvetica-Oblique", "Helvetica-Oblique", sans, Italic,
        "LiberationSans-Italic");
    row("Helvetica-BoldOblique", "\\fnil Helvetica-BoldOblique", "Helvetica-BoldOblique", sans,
        BoldItalic, "LiberationSans-BoldItalic");
    row("Times", "\\froman Times", "Times", serif, Regular, "LiberationSerif-Regular");
    row("Times-Roman", "\\fnil Times-Roman", "Times-Roman", serif, Regular,
        "LiberationSerif-Regular");
    row("Times-Italic", "\\froman Times-Italic", "Times-Italic", serif, Italic,
        "LiberationSerif-Italic");
    row("Times-BoldItalic", "\\froman Times-BoldItalic", "Times-BoldItalic", serif, BoldItalic,
        "LiberationSerif-BoldItalic");
    row("Courier", "\\fmodern Courier", "Courier", mono, Regular, "LiberationMono-Regular");
    row("Courier-Bold", "\\fmodern Courier-Bold", "Courier-Bold", mono, Bold,
        "LiberationMono-Bold");
    row("Courier-Oblique", "\\fnil Courier-Oblique", "Courier-Oblique", mono, Italic,
        "LiberationMono-Italic");
    row("ArialMT", "\\fnil ArialMT", "ArialMT", sans, Regular, "LiberationSans-Regular");
    row("Arial-BoldMT", "\\fswiss Arial-BoldMT", "Arial-BoldMT", sans, Bold, "LiberationSans-Bold");
    row("Arial-ItalicMT", "\\fswiss Arial-ItalicMT", "Arial-ItalicMT", sans, Italic,
        "LiberationSans-Italic");
    row("TimesNewRomanPSMT", "\\fnil TimesNewRomanPSMT", "TimesNewRomanPSMT", serif, Regular,
        "LiberationSerif-Regular");
    row("TimesNewRomanPS-ItalicMT", "\\fnil TimesNewRomanPS-ItalicMT", "TimesNewRomanPS-ItalicMT",
        serif, Italic, "LiberationSerif-Italic");
    row("TimesNewRomanPS-BoldItalicMT", "\\fnil TimesNewRomanPS-BoldItalicMT",
        "TimesNewRomanPS-BoldItalicMT", serif, BoldItalic, "LiberationSerif-BoldItalic");
    row("CourierNewPSMT", "\\fmodern CourierNewPSMT", "CourierNewPSMT", mono, Regular,
        "LiberationMono-Regular");
    // A demi face is its family's bold; without a twin the generic family draws it.
    row("Bookman-Demi, a roman font", "\\froman Bookman-Demi", "Bookman-Demi", serif, Bold,
        "LiberationSerif-Bold");
    row("an alternative that is a core name", "\\fnil Quorvane Grotesk{\\*\\falt Helvetica}",
        "Quorvane Grotesk", sans, Regular, "LiberationSans-Regular");
    // Installed, but as Type 1 only: the next family of the list.
    row("Nimbus Sans, a swiss font", "\\fswiss Nimbus Sans", sans, sans, Regular,
        "LiberationSans-Regular");
    row("Nimbus Roman, nothing else", "\\fnil Nimbus Roman", fallback, fallback, Regular,
        "DejaVuSans-Book");
    // Not installed: fontconfig would give URW's P052.
    row("Palatino, a roman font", "\\froman Palatino", "Palatino", serif, Regular,
        "LiberationSerif-Regular");
    row("Palatino, nothing else", "\\fnil Palatino", "Palatino", fallback, Regular,
        "DejaVuSans-Book");
    row("an installed family is itself", "\\froman DejaVu Serif", "DejaVu Serif",
        QStringLiteral("DejaVu Serif"), Regular, "DejaVuSerif-Book");
    row("Calibri", "\\fswiss Calibri", "Calibri", QStringLiteral("Carlito"), Regular,
        "Carlito-Regular");
}

void TestLayout::fontList_oneFaceInEditorAndPdf() {
    QFETCH(QByteArray, entry);
    QFETCH(QString, first);
    QFETCH(QString, face);
    QFETCH(bool, bold);
    QFETCH(bool, italic);
    QFETCH(QString, embedded);
    // What fontconfig would otherwise pick for these names must be there.
    QVERIFY2(QFontDatabase::hasFamily(QStringLiteral("Nimbus Sans")),
             "fonts-urw-base35 is not installed (scripts/install-deps.sh installs it)");
    const QByteArray rtf = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0" + entry + ";}}\\f0 Text\\par}";
    const auto document = readRtf(rtf, QStringLiteral("fonts.rtf"));
    const auto formatOf = [](const TDocument &read) {
        return read.text()->begin().begin().fragment().charFormat();
    };
    const QTextCharFormat format = formatOf(*document);
    const QStringList families = format.fontFamilies().toStringList();
    QVERIFY(!families.isEmpty());
    QCOMPARE(families.first(), first);
    QCOMPARE(drawnFamily(families), face);
    QCOMPARE(format.fontWeight() >= QFont::Bold, bold);
    QCOMPARE(format.fontItalic(), italic);
    // The editor lays the text out in that face: the font of the format on
    // the view's device, as Qt's layout takes it.
    {
        TEditorView view(document->text());
        const QFont font(format.font(), document->text()->documentLayout()->paintDevice());
        const QRawFont raw = QRawFont::fromFont(font);
        QCOMPARE(raw.familyName(), face);
        QCOMPARE(raw.weight() >= QFont::Bold, bold);
        QCOMPARE(raw.style() != QFont::StyleNormal, italic);
    }
    // The PDF embeds it, and only it.
    const QString path = pdfOf(rtf, QString::fromLatin1(QTest::currentDataTag()));
    QCOMPARE(embeddedFaces(path), QStringList{embedded});
    // The .rvf reader takes the style from the name as the RTF reader does.
    const auto native =
        readRvf("QVRVF 2\nparagraph\ntext \"Text\" font=\"" + first.toUtf8() + "\"\nend\n",
                QStringLiteral("named.rvf"));
    QCOMPARE(formatOf(*native).fontWeight() >= QFont::Bold, bold);
    QCOMPARE(formatOf(*native).fontItalic(), italic);
    // Saved in either format and read again, the text keeps the name and
    // the style (the generic family is not saved: a list that reached its
    // face only through it falls back after a save).
    std::vector<std::unique_ptr<TDocument>> saved;
    saved.push_back(readRvf(writeRvf(*document), QStringLiteral("fonts.rvf")));
    saved.push_back(readRtf(writeRtf(*document), QStringLiteral("saved.rtf")));
    for (const auto &again : saved) {
        const QTextCharFormat kept = formatOf(*again);
        QVERIFY(!kept.fontFamilies().toStringList().isEmpty());
        QCOMPARE(kept.fontFamilies().toStringList().first(), first);
        QCOMPARE(kept.fontWeight() >= QFont::Bold, bold);
        QCOMPARE(kept.fontItalic(), italic);
    }
}

void TestLayout::pdf_missingCharactersComeFromAFontThatHasThem() {
    // Liberation Serif has no Han characters: those come from a font that
    // has them, embedded as a font of its own, and extract as the same text.
    const QString path = pdfOf("{\\rtf1\\ansi{\\fonttbl{\\f0\\froman Times New Roman;}}\\f0 Name "
                               "\\u27721?\\u23383? Ende\\par}",
                               QStringLiteral("fallback"));
    const QStringList families = embeddedFamilies(path);
    QCOMPARE(families.size(), 2);
    QVERIFY2(families.contains(QStringLiteral("LiberationSerif")), qPrintable(families.join(',')));
    QVERIFY(pdfText(path).contains(QStringLiteral("Name \u6C49\u5B57 Ende")));
}

void TestLayout::lineHeight_asWordSetsIt_data() {
    QTest::addColumn<QByteArray>("paragraph");
    QTest::addColumn<qreal>("pitch"); // points from one line's top to the next

    // Single lines: the Windows ascent and descent plus the rest of the line
    // gap. Liberation Serif: (1825 + 443 + 87) / 2048 em; Carlito: (1950 +
    // 550) / 2048 em, where Qt's own measure adds a line gap of 452 more.
    QTest::newRow("single, Times New Roman 12 pt") << QByteArray("\\f0\\fs24 ") << 13.799;
    QTest::newRow("single, Calibri 11 pt") << QByteArray("\\f1\\fs22 ") << 13.428;
    QTest::newRow("exact 24 pt") << QByteArray("\\f0\\fs24\\sl-480 ") << 24.0;
    QTest::newRow("exact below the font") << QByteArray("\\f1\\fs22\\sl-200 ") << 10.0;
    QTest::newRow("at least 24 pt") << QByteArray("\\f0\\fs24\\sl480 ") << 24.0;
    QTest::newRow("at least, the font is higher") << QByteArray("\\f1\\fs22\\sl200 ") << 13.428;
    QTest::newRow("one and a half lines") << QByteArray("\\f0\\fs24\\sl360\\slmult1 ") << 20.699;
    QTest::newRow("multiple of Calibri's line")
        << QByteArray("\\f1\\fs22\\sl276\\slmult1 ") << 15.442;
}

void TestLayout::lineHeight_asWordSetsIt() {
    QFETCH(QByteArray, paragraph);
    QFETCH(qreal, pitch);
    const QString path =
        pdfOf(page("\\pard" + paragraph + words("lorem", 80) + "\\par"), QStringLiteral("pitch"));
    const QList<qreal> tops = lineTops(wordBoxes(path), QStringLiteral("lorem"));
    QVERIFY2(tops.size() >= 3, "the paragraph does not wrap");
    QVERIFY2(std::abs(tops[1] - tops[0] - pitch) < 0.1,
             qPrintable(QStringLiteral("pitch %1, expected %2").arg(tops[1] - tops[0]).arg(pitch)));
    QVERIFY(std::abs(tops[2] - tops[1] - pitch) < 0.1);
}

void TestLayout::lineHeight_ofEachLineByItsOwnFonts_data() {
    QTest::addColumn<QByteArray>("spacing");
    QTest::addColumn<qreal>("firstGap"); // between the tops of lines 1 and 2; 0: not checked
    QTest::addColumn<qreal>("pitch");    // of the lines after the first

    // A first line with Calibri 22 pt, the rest 11 pt: Word sets each line
    // by the fonts on it. Line 2 stands the big line's height (2500 / 2048
    // em) below, less its ascent (1950 / 2048 em), plus its own ascent.
    QTest::newRow("single") << QByteArray() << 16.382 << 13.428;
    QTest::newRow("multiple of each line") << QByteArray("\\sl276\\slmult1") << 0.0 << 15.442;
}

void TestLayout::lineHeight_ofEachLineByItsOwnFonts() {
    QFETCH(QByteArray, spacing);
    QFETCH(qreal, firstGap);
    QFETCH(qreal, pitch);
    const QString path =
        pdfOf(page("\\pard" + spacing + "\\f1\\fs44 Big\\fs22 " + words("lorem", 80) + "\\par"),
              QStringLiteral("mixed"));
    const QList<qreal> tops = lineTops(wordBoxes(path), QStringLiteral("lorem"));
    QVERIFY2(tops.size() >= 3, "the paragraph does not wrap");
    const QString gaps = QStringLiteral("%1 %2").arg(tops[1] - tops[0]).arg(tops[2] - tops[1]);
    QVERIFY2(std::abs(tops[2] - tops[1] - pitch) < 0.1, qPrintable(gaps));
    QVERIFY2(firstGap == 0 || std::abs(tops[1] - tops[0] - firstGap) < 0.2, qPrintable(gaps));
}

void TestLayout::paragraphSpacing_data() {
    QTest::addColumn<QByteArray>("first");
    QTest::addColumn<QByteArray>("second");
    QTest::addColumn<qreal>("gap"); // beyond the single line of 13.8 pt

    QTest::newRow("none") << QByteArray() << QByteArray() << 0.0;
    QTest::newRow("space after") << QByteArray("\\sa240") << QByteArray() << 12.0;
    QTest::newRow("space before") << QByteArray() << QByteArray("\\sb480") << 24.0;
    QTest::newRow("after and before add up")
        << QByteArray("\\sa200") << QByteArray("\\sb100") << 15.0;
    QTest::newRow("automatic after: 14 pt")
        << QByteArray("\\sa600\\saauto1") << QByteArray() << 14.0;
    QTest::newRow("automatic before: 14 pt") << QByteArray() << QByteArray("\\sbauto1") << 14.0;
    QTest::newRow("automatic off again")
        << QByteArray("\\saauto1\\saauto0\\sa100") << QByteArray() << 5.0;
    // Word's "no space between paragraphs of the same style", as its list
    // paragraphs have it.
    QTest::newRow("contextual, one style: no space")
        << QByteArray("\\s5\\contextualspace\\sa240") << QByteArray("\\s5\\contextualspace\\sb100")
        << 0.0;
    QTest::newRow("contextual, two styles: space kept")
        << QByteArray("\\s5\\contextualspace\\sa240") << QByteArray("\\s6\\contextualspace\\sb100")
        << 17.0;
    QTest::newRow("contextual off again: space kept")
        << QByteArray("\\s5\\contextualspace\\sa240")
        << QByteArray("\\s5\\contextualspace\\contextualspace0\\sb100") << 17.0;
}

void TestLayout::paragraphSpacing() {
    QFETCH(QByteArray, first);
    QFETCH(QByteArray, second);
    QFETCH(qreal, gap);
    const QString path =
        pdfOf(page("\\pard\\f0\\fs24" + first + " One\\par\\pard\\f0\\fs24" + second + " Two\\par"),
              QStringLiteral("spacing"));
    const QList<TWordBox> boxes = wordBoxes(path);
    const qreal actual = findWord(boxes, QStringLiteral("Two")).top -
                         findWord(boxes, QStringLiteral("One")).top - 13.799;
    QVERIFY2(std::abs(actual - gap) < 0.1,
             qPrintable(QStringLiteral("gap %1, expected %2").arg(actual).arg(gap)));
}

void TestLayout::paragraphSpacing_atTheTopAndAroundTables_data() {
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("word");
    QTest::addColumn<qreal>("top"); // of the word, in points from the page's top

    // Lines of 13.8 pt from the top margin at 72 pt; spaces of 20 pt.
    QTest::newRow("space before the first paragraph")
        << QByteArray(R"(\pard\sb400 A\par)") << "A" << 92.0;
    const QByteArray tables = R"(\pard\sa400 A\par)"
                              R"(\trowd\cellx3000\cellx6000\pard\intbl B\cell C\cell\row)"
                              R"(\pard\sb400 D\par)"
                              R"(\trowd\cellx3000\cellx6000\pard\intbl E\cell F\cell\row)"
                              R"(\pard\sa400\par\pard G\par)";
    QTest::newRow("space after the paragraph before a table") << tables << "B" << 105.8;
    QTest::newRow("space before the paragraph after a table") << tables << "D" << 139.6;
    QTest::newRow("empty paragraph after a table: a line and its space") << tables << "G" << 201.0;
}

void TestLayout::paragraphSpacing_atTheTopAndAroundTables() {
    QFETCH(QByteArray, body);
    QFETCH(QString, word);
    QFETCH(qreal, top);
    const QString path = pdfOf(page("\\f0\\fs24 " + body), QStringLiteral("spacing-top"));
    const qreal actual = findWord(wordBoxes(path), word).top;
    QVERIFY2(std::abs(actual - top) < 0.2, qPrintable(QString::number(actual)));
}

void TestLayout::indentsAndTabs_data() {
    QTest::addColumn<QByteArray>("paragraph");
    QTest::addColumn<qreal>("firstLeft"); // points right of the margin
    QTest::addColumn<qreal>("nextLeft");

    QTest::newRow("none") << QByteArray() << 0.0 << 0.0;
    QTest::newRow("left indent") << QByteArray("\\li720") << 36.0 << 36.0;
    QTest::newRow("first line") << QByteArray("\\fi360") << 18.0 << 0.0;
    QTest::newRow("hanging") << QByteArray("\\li720\\fi-360") << 18.0 << 36.0;
    QTest::newRow("right indent keeps the left") << QByteArray("\\ri2880") << 0.0 << 0.0;
}

void TestLayout::indentsAndTabs() {
    QFETCH(QByteArray, paragraph);
    QFETCH(qreal, firstLeft);
    QFETCH(qreal, nextLeft);
    const QString path =
        pdfOf(page("\\pard\\f0\\fs24" + paragraph + " " + words("lorem", 60) + "\\par"),
              QStringLiteral("indents"));
    const QList<TWordBox> boxes = wordBoxes(path);
    QList<qreal> lefts; // of each line
    qreal right = 0, top = -1;
    for (const TWordBox &box : boxes)
        if (box.text == QStringLiteral("lorem")) {
            if (std::abs(box.top - top) > 0.5)
                lefts.append(box.left);
            top = box.top;
            right = std::max(right, box.left);
        }
    QVERIFY(lefts.size() >= 2);
    QVERIFY2(std::abs(lefts[0] - 72 - firstLeft) < 0.1, qPrintable(QString::number(lefts[0])));
    QVERIFY2(std::abs(lefts[1] - 72 - nextLeft) < 0.1, qPrintable(QString::number(lefts[1])));
    // \ri: no word starts in the right indent (Letter: the margin is at 540 pt).
    const bool indented = paragraph.contains("\\ri");
    QVERIFY2(right < (indented ? 540 - 144 : 540), qPrintable(QString::number(right)));
    QVERIFY(!indented || right > 540 - 144 - 72);
}

void TestLayout::defaultTabStops_data() {
    QTest::addColumn<QByteArray>("document");
    QTest::addColumn<qreal>("stop"); // where the text after the tab starts, right of the margin

    QTest::newRow("every half inch") << QByteArray() << 36.0;
    QTest::newRow("every inch") << QByteArray("\\deftab1440") << 72.0;
    QTest::newRow("zero is ignored") << QByteArray("\\deftab0") << 36.0;
}

void TestLayout::defaultTabStops() {
    QFETCH(QByteArray, document);
    QFETCH(qreal, stop);
    const QString path = pdfOf(page(document + "\\pard\\f0 A\\tab B\\par"), QStringLiteral("tabs"));
    const qreal left = findWord(wordBoxes(path), QStringLiteral("B")).left;
    QVERIFY2(std::abs(left - 72 - stop) < 0.1, qPrintable(QString::number(left)));
}

void TestLayout::tabsAfterIndentsAndListMarkers_data() {
    QTest::addColumn<QByteArray>("paragraphs"); // the last one holds "Text"
    QTest::addColumn<QString>("marker");        // the word before "Text", if any
    QTest::addColumn<qreal>("markerLeft");      // points right of the margin
    QTest::addColumn<qreal>("textLeft");

    // List 1: bullets, list 2: numbers "1."; both indent their level by
    // 0.5 inch with a 0.25 inch hanging indent.
    const QByteArray lists =
        R"({\*\listtable{\list\listtemplateid1{\listlevel\levelnfc23\leveljc0\levelstartat1)"
        R"({\leveltext\'01\u8226 ?;}{\levelnumbers;}\fi-360\li720}\listid1})"
        R"({\list\listtemplateid2{\listlevel\levelnfc0\leveljc0\levelstartat1)"
        R"({\leveltext\'02\'00.;}{\levelnumbers\'01;}\fi-360\li720}\listid2}})"
        R"({\*\listoverridetable{\listoverride\listid1\listoverridecount0\ls1})"
        R"({\listoverride\listid2\listoverridecount0\ls2}})";
    QTest::newRow("list item without indents: marker at the margin, text at a default stop")
        << lists + R"(\pard\ls2\ilvl0{\listtext 1.\tab}Text\par)"
        << "1." << 0.0 << 36.0;
    QTest::newRow("list item with a hanging indent: text at the indent")
        << lists + R"(\pard\ls2\ilvl0\fi-360\li720{\listtext 1.\tab}Text\par)"
        << "1." << 18.0 << 36.0;
    QTest::newRow("second item: numbered on")
        << lists + R"(\pard\ls2\ilvl0\fi-360\li720{\listtext 1.\tab}One\par)" +
               R"(\pard\ls2\ilvl0\fi-360\li720{\listtext 2.\tab}Text\par)"
        << "2." << 18.0 << 36.0;
    QTest::newRow("bullet") << lists + R"(\pard\ls1\ilvl0\fi-360\li720{\listtext\'b7\tab}Text\par)"
                            << QStringLiteral("\u2022") << 18.0 << 36.0;
    QTest::newRow("hanging indent before the first stop set")
        << QByteArray(R"(\pard\fi-360\li720\tx1440 x\tab Text\par)") << "x" << 18.0 << 36.0;
    QTest::newRow("stop set at the marker: the hanging indent is next")
        << QByteArray(R"(\pard\fi-360\li720\tx360 x\tab Text\par)") << "x" << 18.0 << 36.0;
    QTest::newRow("stop set in an indented paragraph counts from the margin")
        << QByteArray(R"(\pard\li720\tx2880 x\tab Text\par)") << "x" << 36.0 << 144.0;
    QTest::newRow("default stops count from the margin, not the first line")
        << QByteArray(R"(\pard\fi360 x\tab Text\par)") << "x" << 18.0 << 36.0;
    QTest::newRow("text past the hanging indent: the next default stop")
        << QByteArray(R"(\pard\fi-360\li720 xxxxxxxxxxxx\tab Text\par)") << "xxxxxxxxxxxx" << 18.0
        << 108.0;
    QTest::newRow("default stops only beyond the last stop set")
        << QByteArray(R"(\pard\li720\tx1800 x\tab y\tab Text\par)") << "x" << 36.0 << 108.0;
}

// Word and LibreOffice set a list's marker as text at the first-line indent
// and count every tab stop from the margin, the hanging indent being one.
void TestLayout::tabsAfterIndentsAndListMarkers() {
    QFETCH(QByteArray, paragraphs);
    QFETCH(QString, marker);
    QFETCH(qreal, markerLeft);
    QFETCH(qreal, textLeft);
    const QString path = pdfOf(page("\\f0\\fs24 " + paragraphs), QStringLiteral("markers"));
    const QList<TWordBox> boxes = wordBoxes(path);
    const TWordBox text = findWord(boxes, QStringLiteral("Text"));
    QVERIFY2(std::abs(text.left - 72 - textLeft) < 0.2, qPrintable(QString::number(text.left)));
    const auto at = std::find_if(boxes.cbegin(), boxes.cend(), [&](const TWordBox &box) {
        return box.text == marker && std::abs(box.top - text.top) < 0.5;
    });
    QVERIFY2(at != boxes.cend(), qPrintable(QStringLiteral("no marker ") + marker));
    QVERIFY2(std::abs(at->left - 72 - markerLeft) < 0.2, qPrintable(QString::number(at->left)));
}

void TestLayout::cellPadding_data() {
    QTest::addColumn<QByteArray>("row");
    QTest::addColumn<qreal>("left");  // of the cell's text, right of the cell's edge
    QTest::addColumn<qreal>("below"); // of the text's top, under the paragraph before's line

    QTest::newRow("gap: left and right only") << QByteArray("\\trgaph108") << 5.4 << 0.0;
    QTest::newRow("left edge into the margin: text at the margin")
        << QByteArray("\\trgaph108\\trleft-108") << 0.0 << 0.0;
    QTest::newRow("left edge indented") << QByteArray("\\trgaph108\\trleft720") << 41.4 << 0.0;
    QTest::newRow("row padding") << QByteArray(
                                        "\\trgaph108\\trpaddl300\\trpaddfl3\\trpaddt200\\trpaddft3")
                                 << 15.0 << 10.0;
    QTest::newRow("padding without its unit is ignored")
        << QByteArray("\\trgaph108\\trpaddl300\\trpaddfl0") << 5.4 << 0.0;
    // Word writes and reads a cell's \clpadt as its left padding and
    // \clpadl as its top, and so does LibreOffice.
    QTest::newRow("cell padding over the row's")
        << QByteArray("\\trgaph108\\trpaddt200\\trpaddft3\\clpadl0\\clpadfl3\\clpadt40\\clpadft3")
        << 2.0 << 0.0;
    QTest::newRow("cell: \\clpadt is the left padding")
        << QByteArray("\\trgaph108\\clpadft3\\clpadt200") << 10.0 << 0.0;
    QTest::newRow("cell: \\clpadl is the top padding")
        << QByteArray("\\trgaph108\\clpadfl3\\clpadl200") << 5.4 << 10.0;
}

void TestLayout::cellPadding() {
    QFETCH(QByteArray, row);
    QFETCH(qreal, left);
    QFETCH(qreal, below);
    const QString path = pdfOf(page("\\pard\\f0 Before\\par\\trowd" + row +
                                    "\\cellx3000\\cellx6000\\pard\\intbl\\f0 Cell\\cell "
                                    "Other\\cell\\row\\pard\\f0 After\\par"),
                               QStringLiteral("cells"));
    const QList<TWordBox> boxes = wordBoxes(path);
    const TWordBox cell = findWord(boxes, QStringLiteral("Cell"));
    QVERIFY2(std::abs(cell.left - 72 - left) < 0.2, qPrintable(QString::number(cell.left)));
    const qreal gap = cell.top - findWord(boxes, QStringLiteral("Before")).top - 13.799;
    QVERIFY2(std::abs(gap - below) < 0.2, qPrintable(QString::number(gap)));
}

void TestLayout::tableSpacing_data() {
    QTest::addColumn<QByteArray>("before"); // what comes before the table
    QTest::addColumn<QByteArray>("row");    // row and first cell words before its \\cellx
    QTest::addColumn<QByteArray>("cell");   // marks of the first cell's paragraph
    QTest::addColumn<QByteArray>("after");  // after the table, before " After"
    QTest::addColumn<qreal>("cellTop");     // of "Cell", under the top of "Before"
    QTest::addColumn<qreal>("afterTop");    // of "After", under the top of "Before"

    const qreal line = 13.8; // Times New Roman 12 pt
    const QByteArray plain("\\pard\\f0 Before\\par");
    QTest::newRow("no spacing") << plain << QByteArray() << QByteArray() << QByteArray() << line
                                << 2 * line;
    QTest::newRow("space after the paragraph before")
        << QByteArray("\\pard\\f0\\sa240 Before\\par") << QByteArray() << QByteArray()
        << QByteArray() << line + 12 << 2 * line + 12;
    QTest::newRow("empty paragraph before")
        << QByteArray("\\pard\\f0 Before\\par\\par") << QByteArray() << QByteArray() << QByteArray()
        << 2 * line << 3 * line;
    QTest::newRow("empty paragraph after")
        << plain << QByteArray() << QByteArray() << QByteArray("\\par") << line << 3 * line;
    QTest::newRow("empty paragraph between two tables")
        << plain << QByteArray() << QByteArray()
        << QByteArray("\\par\\trowd\\cellx3000\\pard\\intbl\\f0 Second\\cell\\row\\pard\\f0")
        << line << 4 * line;
    QTest::newRow("space before the paragraph after")
        << plain << QByteArray() << QByteArray() << QByteArray("\\sb240") << line << 2 * line + 12;
    QTest::newRow("space around the cell's paragraph")
        << plain << QByteArray() << QByteArray("\\sb100\\sa200") << QByteArray() << line + 5
        << 2 * line + 15;
    QTest::newRow("row at least this high")
        << plain << QByteArray("\\trrh1000") << QByteArray() << QByteArray() << line << line + 50;
    QTest::newRow("row exactly this high")
        << plain << QByteArray("\\trrh-1000") << QByteArray() << QByteArray() << line << line + 50;
    QTest::newRow("row at least this high, cell of two paragraphs")
        << plain << QByteArray("\\trrh1000") << QByteArray(" First\\par") << QByteArray()
        << 2 * line << line + 50;
    QTest::newRow("row height below the content's")
        << plain << QByteArray("\\trrh100") << QByteArray() << QByteArray() << line << 2 * line;
    QTest::newRow("row height, cell centred")
        << plain << QByteArray("\\trrh1000\\clvertalc") << QByteArray() << QByteArray()
        << line + (50 - line) / 2 << line + 50;
    QTest::newRow("row height, cell at the bottom")
        << plain << QByteArray("\\trrh1000\\clvertalb") << QByteArray() << QByteArray() << 50.0
        << line + 50;
    QTest::newRow("top border of one cell: the row's text under it")
        << plain << QByteArray("\\clbrdrt\\brdrs\\brdrw40") << QByteArray() << QByteArray()
        << line + 2 << 2 * line + 2;
}

void TestLayout::tableSpacing() {
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, row);
    QFETCH(QByteArray, cell);
    QFETCH(QByteArray, after);
    QFETCH(qreal, cellTop);
    QFETCH(qreal, afterTop);
    const QString path =
        pdfOf(page(before + "\\trowd\\trgaph108" + row + "\\cellx3000\\cellx6000\\pard\\intbl\\f0" +
                   cell + " Cell\\cell\\pard\\intbl\\f0 Other\\cell\\row\\pard\\f0" + after +
                   " After\\par"),
              QStringLiteral("spacing"));
    const QList<TWordBox> boxes = wordBoxes(path);
    const qreal top = findWord(boxes, QStringLiteral("Before")).top;
    const qreal cellAt = findWord(boxes, QStringLiteral("Cell")).top - top;
    QVERIFY2(std::abs(cellAt - cellTop) < 0.3, qPrintable(QString::number(cellAt)));
    const qreal afterAt = findWord(boxes, QStringLiteral("After")).top - top;
    QVERIFY2(std::abs(afterAt - afterTop) < 0.3, qPrintable(QString::number(afterAt)));
    // A cell without spacing, alignment or border of its own shares the row's top.
    if (cell.isEmpty() && !row.contains("clvertal")) {
        const qreal otherAt = findWord(boxes, QStringLiteral("Other")).top - top;
        QVERIFY2(std::abs(otherAt - cellAt) < 0.1, qPrintable(QString::number(otherAt)));
    }
}

void TestLayout::tableSpacing_cellMergedDownLeavesTheRowHeights() {
    // The merged cell's three lines fit the two rows' set heights together:
    // each row grows to its own height from its one-row cell alone.
    const QByteArray row("\\trowd\\trgaph108\\trrh600");
    const QString path =
        pdfOf(page("\\pard\\f0 Before\\par" + row +
                   "\\clvmgf\\cellx3000\\cellx6000\\pard\\intbl\\f0 One\\line Two\\line Three\\cell"
                   "\\pard\\intbl\\f0 Upper\\cell\\row" +
                   row +
                   "\\clvmrg\\cellx3000\\cellx6000\\pard\\intbl\\f0\\cell\\pard\\intbl\\f0 "
                   "Lower\\cell\\row\\pard\\f0 After\\par"),
              QStringLiteral("merged"));
    const QList<TWordBox> boxes = wordBoxes(path);
    const qreal line = 13.8; // Times New Roman 12 pt
    const qreal top = findWord(boxes, QStringLiteral("Before")).top;
    const qreal lowerAt = findWord(boxes, QStringLiteral("Lower")).top - top;
    QVERIFY2(std::abs(lowerAt - (line + 30)) < 0.3, qPrintable(QString::number(lowerAt)));
    const qreal afterAt = findWord(boxes, QStringLiteral("After")).top - top;
    QVERIFY2(std::abs(afterAt - (line + 60)) < 0.3, qPrintable(QString::number(afterAt)));
}

void TestLayout::exactRowHeight_clipsTheText_data() {
    QTest::addColumn<QByteArray>("row");      // the first row's words before its \\cellx
    QTest::addColumn<QByteArray>("cell");     // the first cell's text
    QTest::addColumn<QStringList>("shown");   // words of the first row the PDF has
    QTest::addColumn<QStringList>("clipped"); // words of the first row it has not
    QTest::addColumn<qreal>("nextTop");       // of the next row's text, under "Top"

    const qreal line = 13.8; // Times New Roman 12 pt
    const QByteArray lines("Top\\line Mid\\line Low");
    const QStringList top{QStringLiteral("Top"), QStringLiteral("Other")};
    const QStringList past{QStringLiteral("Mid"), QStringLiteral("Low")};
    QTest::newRow("lines past the height")
        << QByteArray("\\trrh-500") << lines << top << past << 25.0;
    QTest::newRow("paragraphs past the height")
        << QByteArray("\\trrh-500") << QByteArray("Top\\par Mid\\par Low") << top << past << 25.0;
    QTest::newRow("two lines fit exactly")
        << QByteArray("\\trrh-552") << lines << QStringList{QStringLiteral("Mid")}
        << QStringList{QStringLiteral("Low")} << 2 * line;
    QTest::newRow("padding takes its room")
        << QByteArray("\\trrh-500\\trpaddt100\\trpaddft3") << lines << top << past << 20.0;
    QTest::newRow("at least: the row grows to its content")
        << QByteArray("\\trrh500") << lines << past << QStringList() << 3 * line;
}

void TestLayout::exactRowHeight_clipsTheText() {
    QFETCH(QByteArray, row);
    QFETCH(QByteArray, cell);
    QFETCH(QStringList, shown);
    QFETCH(QStringList, clipped);
    QFETCH(qreal, nextTop);
    const QString path =
        pdfOf(page("\\trowd\\trgaph108" + row + "\\cellx3000\\cellx6000\\pard\\intbl\\f0 " + cell +
                   "\\cell\\pard\\intbl\\f0 "
                   "Other\\cell\\row\\trowd\\trgaph108\\cellx3000\\pard\\intbl\\f0 "
                   "Next\\cell\\row\\pard\\f0 After\\par"),
              QStringLiteral("exact"));
    const QList<TWordBox> boxes = wordBoxes(path);
    for (const QString &word : shown)
        findWord(boxes, word);
    for (const QString &word : clipped)
        QVERIFY2(std::none_of(boxes.cbegin(), boxes.cend(),
                              [&](const TWordBox &box) { return box.text == word; }),
                 qPrintable(word));
    const qreal nextAt =
        findWord(boxes, QStringLiteral("Next")).top - findWord(boxes, QStringLiteral("Top")).top;
    QVERIFY2(std::abs(nextAt - nextTop) < 0.2, qPrintable(QString::number(nextAt)));
}

void TestLayout::nestedTable_keepsItsWidthsAndTheOuterColumns_data() {
    QTest::addColumn<QByteArray>("nested"); // the nested row's \cellx words
    QTest::addColumn<qreal>("second");      // the nested second cell's text, right of the first's

    // The outer cell is 100 pt wide, 93 pt of it inside its 3.5 pt gaps.
    QTest::newRow("fits in the cell") << QByteArray("\\cellx900\\cellx1800") << 45.0;
    QTest::newRow("wider than the cell: reaches past it")
        << QByteArray("\\cellx1000\\cellx2000") << 50.0;
}

void TestLayout::nestedTable_keepsItsWidthsAndTheOuterColumns() {
    QFETCH(QByteArray, nested);
    QFETCH(qreal, second);
    const QString path =
        pdfOf(page("\\trowd\\trgaph70\\cellx2000\\cellx4000\\cellx6000\\pard\\intbl\\f0 Left\\cell"
                   "\\pard\\intbl\\itap2\\f0 Inner\\nestcell Second\\nestcell{\\*\\nesttableprops"
                   "\\trowd\\trgaph70" +
                   nested +
                   "\\nestrow}{\\nonesttables\\par}\\pard\\intbl\\cell\\f0 Right\\cell\\row"
                   "\\pard\\f0 After\\par"),
              QStringLiteral("nested"));
    const QList<TWordBox> boxes = wordBoxes(path);
    // The columns stay where \cellx puts them, whatever the nested table needs.
    const qreal right = findWord(boxes, QStringLiteral("Right")).left;
    QVERIFY2(std::abs(right - (72 + 200 + 3.5)) < 0.2, qPrintable(QString::number(right)));
    const qreal inner = findWord(boxes, QStringLiteral("Inner")).left;
    const qreal apart = findWord(boxes, QStringLiteral("Second")).left - inner;
    QVERIFY2(std::abs(apart - second) < 0.2, qPrintable(QString::number(apart)));
}

void TestLayout::tableCells_pastTheBody_data() {
    QTest::addColumn<QByteArray>("row");  // the row's \\trleft and \\cellx words
    QTest::addColumn<QString>("outer");   // the text of the cell nearest a margin
    QTest::addColumn<bool>("outerShown"); // whether the PDF has it

    // The body is 9360 twips wide: a cell reaching into a margin shows, one
    // wholly in a margin is left out, as the page's clip leaves it.
    const QString first = QStringLiteral("First"), last = QStringLiteral("Last");
    QTest::newRow("inside the body")
        << QByteArray("\\cellx3000\\cellx6000\\cellx9000") << last << true;
    QTest::newRow("reaching into the right margin")
        << QByteArray("\\cellx3000\\cellx6000\\cellx10500") << last << true;
    QTest::newRow("reaching into the left margin")
        << QByteArray("\\trleft-500\\cellx3000\\cellx6000\\cellx9000") << first << true;
    QTest::newRow("wholly in the left margin")
        << QByteArray("\\trleft-1400\\cellx-300\\cellx3000\\cellx6000") << first << false;
    QTest::newRow("wholly in the right margin")
        << QByteArray("\\cellx3000\\cellx9800\\cellx11600") << last << false;
}

// Qt draws a page's text with the page as its clip, leaving out what lies
// outside it; the writer drops the clip where it would leave out nothing,
// which must not change what shows.
void TestLayout::tableCells_pastTheBody() {
    QFETCH(QByteArray, row);
    QFETCH(QString, outer);
    QFETCH(bool, outerShown);
    const QString path = pdfOf(page("\\trowd\\trgaph108" + row +
                                    "\\pard\\intbl\\f0 First\\cell\\pard\\intbl\\f0 Middle\\cell"
                                    "\\pard\\intbl\\f0 Last\\cell\\row\\pard\\f0 After\\par"),
                               QStringLiteral("past"));
    const QList<TWordBox> boxes = wordBoxes(path);
    findWord(boxes, QStringLiteral("Middle"));
    findWord(boxes, QStringLiteral("After"));
    const bool shown = std::any_of(boxes.cbegin(), boxes.cend(),
                                   [&](const TWordBox &box) { return box.text == outer; });
    QCOMPARE(shown, outerShown);
}

void TestLayout::tableSpacing_rowHeightsAfterTheLetterBefore_data() {
    QTest::addColumn<QByteArray>("rowBefore");  // row words of the letter written before
    QTest::addColumn<QByteArray>("cellBefore"); // its first cell's text
    QTest::addColumn<QByteArray>("row");        // the same for the letter checked
    QTest::addColumn<QByteArray>("cell");

    const QByteArray atLeast("\\trrh1000");
    const QByteArray twoLines("Cell\\par Two");
    const QByteArray sixLines("Cell\\par 2\\par 3\\par 4\\par 5\\par 6");
    QTest::newRow("same text") << atLeast << QByteArray("Cell") << atLeast << QByteArray("Cell");
    QTest::newRow("a line more") << atLeast << QByteArray("Cell") << atLeast << twoLines;
    QTest::newRow("a line less") << atLeast << twoLines << atLeast << QByteArray("Cell");
    QTest::newRow("now higher than the set height")
        << atLeast << QByteArray("Cell") << atLeast << sixLines;
    QTest::newRow("before higher than the set height")
        << atLeast << sixLines << atLeast << QByteArray("Cell");
    QTest::newRow("exact height after at least")
        << atLeast << QByteArray("Cell") << QByteArray("\\trrh-1000") << QByteArray("Cell");
    QTest::newRow("centred cell") << atLeast << twoLines << atLeast + "\\clvertalc"
                                  << QByteArray("Cell");
    // An exact row cut to its height grows back from the growth the letter
    // before left, not from none.
    const QByteArray exact("\\trrh-1000");
    QTest::newRow("exact height, cut after a letter that fitted")
        << exact << QByteArray("Cell") << exact << sixLines;
    QTest::newRow("exact height, fits after a letter that was cut")
        << exact << sixLines << exact << QByteArray("Cell");
}

// A mail merge writes one template again and again: what a row grew by in
// the letter before is tried first, and the letter must come out as if it
// were the first.
void TestLayout::tableSpacing_rowHeightsAfterTheLetterBefore() {
    QFETCH(QByteArray, rowBefore);
    QFETCH(QByteArray, cellBefore);
    QFETCH(QByteArray, row);
    QFETCH(QByteArray, cell);
    const auto letter = [](const QByteArray &rowWords, const QByteArray &text) {
        return page("\\pard\\f0 Before\\par\\trowd\\trgaph108" + rowWords +
                    "\\cellx3000\\cellx6000\\pard\\intbl\\f0 " + text +
                    "\\cell\\pard\\intbl\\f0 Other\\cell\\row\\pard\\f0 After\\par");
    };
    clearPdfCaches();
    const QList<TWordBox> first = wordBoxes(pdfOf(letter(row, cell), QStringLiteral("first")));
    clearPdfCaches();
    pdfOf(letter(rowBefore, cellBefore), QStringLiteral("before"));
    const QList<TWordBox> next = wordBoxes(pdfOf(letter(row, cell), QStringLiteral("next")));
    QCOMPARE(next.size(), first.size());
    for (qsizetype i = 0; i < first.size(); ++i) {
        QCOMPARE(next[i].text, first[i].text);
        QVERIFY2(std::abs(next[i].top - first[i].top) < 0.01 &&
                     std::abs(next[i].left - first[i].left) < 0.01,
                 qPrintable(QStringLiteral("%1 at %2 instead of %3")
                                .arg(first[i].text)
                                .arg(next[i].top)
                                .arg(first[i].top)));
    }
    const qreal afterTop = findWord(next, QStringLiteral("After")).top;
    QVERIFY(afterTop - findWord(next, QStringLiteral("Before")).top >= 13.8 + 50 - 0.3);
}

void TestLayout::pageBreak_keepsParagraphsTogether_data() {
    QTest::addColumn<QByteArray>("marks"); // of the paragraph "Heading"
    QTest::addColumn<int>("lines");        // of the paragraph after it
    QTest::addColumn<int>("headingPage");

    // Eight lines fit the page; seven come before the heading.
    QTest::newRow("Qt's break") << QByteArray() << 3 << 0;
    QTest::newRow("keep with next") << QByteArray("\\keepn") << 3 << 1;
    QTest::newRow("keep with next, chained") << QByteArray("\\keepn") << 3 << 1;
    QTest::newRow("orphan: first line alone") << QByteArray("\\widctlpar") << 0 << 1;
    QTest::newRow("no widow control") << QByteArray("\\nowidctlpar") << 0 << 0;
    QTest::newRow("document-wide widow control") << QByteArray("WIDOWCTRL") << 0 << 1;
}

void TestLayout::pageBreak_keepsParagraphsTogether() {
    QFETCH(QByteArray, marks);
    QFETCH(int, lines);
    QFETCH(int, headingPage);
    QByteArray body = "\\paperw12240\\paperh3000\\margt360\\margb360 ";
    if (marks == "WIDOWCTRL") {
        body = "\\widowctrl" + body;
        marks.clear();
    }
    for (int i = 0; i < 7; ++i)
        body += "\\pard\\f0\\fs24 Filler\\par";
    const bool chained = QByteArray(QTest::currentDataTag()).endsWith("chained");
    if (chained) // the heading's line moves, and the line before keeps with it
        body.replace(body.lastIndexOf("\\pard"), 5, "\\pard\\keepn");
    // The heading's paragraph: one line, or two when widow control is asked.
    body += "\\pard\\f0\\fs24" + marks + " Heading " +
            (lines == 0 ? words("lorem", 20) : QByteArray()) + "\\par";
    if (lines > 0)
        body += "\\pard\\f0\\fs24 " + words("ipsum", 20 * lines) + "\\par";
    const QString path = pdfOf(page(body), QStringLiteral("breaks"));
    const QList<TWordBox> boxes = wordBoxes(path);
    QCOMPARE(findWord(boxes, QStringLiteral("Heading")).page, headingPage);
    int fillerOnSecond = 0;
    for (const TWordBox &box : boxes)
        fillerOnSecond += box.text == QStringLiteral("Filler") && box.page == 1;
    QCOMPARE(fillerOnSecond, chained ? 1 : 0);
}

void TestLayout::pageBreak_spaceBeforeAtThePageTop_data() {
    QTest::addColumn<int>("fillers");      // 12 pt lines before "Target"
    QTest::addColumn<QByteArray>("marks"); // of "Target"
    QTest::addColumn<int>("targetPage");
    QTest::addColumn<qreal>("offset"); // of its line from the top of the page's body

    // Ten lines fit the page.
    QTest::newRow("mid-page: kept") << 2 << QByteArray("\\sb480") << 0 << 48.0;
    QTest::newRow("carried over a full page: dropped") << 9 << QByteArray("\\sb480") << 1 << 0.0;
    QTest::newRow("moved by keep with next: dropped")
        << 8 << QByteArray("\\sb240\\keepn") << 1 << 0.0;
    QTest::newRow("after a page break: kept") << 2 << QByteArray("\\sb480 PAGE") << 1 << 24.0;
}

void TestLayout::pageBreak_spaceBeforeAtThePageTop() {
    QFETCH(int, fillers);
    QFETCH(QByteArray, marks);
    QFETCH(int, targetPage);
    QFETCH(qreal, offset);
    // Exact line heights, so that the page holds the same lines in any font.
    const QByteArray line = "\\pard\\sl-240\\slmult0\\f0\\fs24";
    QByteArray body = "\\paperh3360\\margt480\\margb480 ";
    for (int i = 0; i < fillers; ++i)
        body += line + " Filler\\par";
    if (marks.endsWith(" PAGE")) {
        marks.chop(5);
        body += "\\page";
    }
    body += line + marks + " Target\\par" + line + " Next\\par";
    const QList<TWordBox> boxes = wordBoxes(pdfOf(page(body), QStringLiteral("spacetop")));
    const TWordBox target = findWord(boxes, QStringLiteral("Target"));
    const TWordBox first = findWord(boxes, QStringLiteral("Filler")); // at its page's top
    QCOMPARE(target.page, targetPage);
    QVERIFY2(std::abs(target.top - first.top - offset) < 1,
             qPrintable(QString::number(target.top - first.top)));
}

void TestLayout::pageBreak_widowOfALongParagraph_data() {
    QTest::addColumn<QByteArray>("marks"); // of the long paragraph, or the document
    QTest::addColumn<int>("fillers");      // one-line paragraphs before it
    QTest::addColumn<int>("words");        // 15 to a line
    QTest::addColumn<QList<int>>("lines"); // of the long paragraph on each page

    // Eight lines fit the page.
    QTest::newRow("widow: a second line goes with it")
        << QByteArray("\\widctlpar") << 4 << 70 << QList<int>{3, 2};
    QTest::newRow("document-wide widow control")
        << QByteArray("\\widowctrl") << 4 << 70 << QList<int>{3, 2};
    QTest::newRow("no widow control: Qt's break")
        << QByteArray("\\nowidctlpar") << 4 << 70 << QList<int>{4, 1};
    QTest::newRow("two lines over already")
        << QByteArray("\\widctlpar") << 4 << 85 << QList<int>{4, 2};
    QTest::newRow("orphan: the paragraph moves")
        << QByteArray("\\widctlpar") << 7 << 70 << QList<int>{0, 5};
    QTest::newRow("paragraph over three pages, widow on the last")
        << QByteArray("\\widctlpar") << 4 << 190 << QList<int>{4, 7, 2};
    // Qt lays a long document out only as far as it is asked: the checks
    // must ask before they read a paragraph's lines. Four pages lead.
    QTest::newRow("orphan far into the document: the paragraph moves")
        << QByteArray("\\widctlpar") << 7 << 70 << QList<int>{0, 0, 0, 0, 0, 5};
}

void TestLayout::pageBreak_widowOfALongParagraph() {
    QFETCH(QByteArray, marks);
    QFETCH(int, fillers);
    QFETCH(int, words);
    QFETCH(QList<int>, lines);
    QByteArray body = "\\paperw12240\\paperh3000\\margt360\\margb360 ";
    if (marks == "\\widowctrl") {
        body = marks + body;
        marks.clear();
    }
    for (int i = 0; i < fillers; ++i)
        body += "\\pard\\f0\\fs24 Filler\\par";
    if (QByteArray(QTest::currentDataTag()).contains("far into"))
        body.replace(body.indexOf("\\pard"), 0,
                     "\\pard\\f0\\fs24 " + ::words("ipsum", 400) + "\\par\\page");
    body += "\\pard\\qj\\f0\\fs24" + marks + ' ' + ::words("lorem", words) + "\\par";
    body += "\\pard\\f0\\fs24 After\\par";
    const QList<TWordBox> boxes = wordBoxes(pdfOf(page(body), QStringLiteral("widows")));
    QList<QList<qreal>> tops(lines.size()); // of the paragraph's lines, by page
    int drawn = 0;
    for (const TWordBox &box : boxes) {
        if (box.text != QStringLiteral("lorem"))
            continue;
        ++drawn;
        QVERIFY(box.page < lines.size());
        QList<qreal> &page = tops[box.page];
        if (page.isEmpty() || std::abs(page.last() - box.top) > 0.5)
            page.append(box.top);
    }
    // Each line is drawn once: none shows again in the next page's margin.
    QCOMPARE(drawn, words);
    QList<int> counted;
    for (const QList<qreal> &page : tops)
        counted.append(int(page.size()));
    QCOMPARE(counted, lines);
}

void TestLayout::lineBreak_slashedWordStaysWhole_data() {
    QTest::addColumn<QByteArray>("text"); // in a cell 40 pt wide
    QTest::addColumn<QStringList>("lines");

    // "ab F7/" fits the cell, "ab F7/M5" does not.
    QTest::newRow("letters and digits") << QByteArray("ab F7/M5") << QStringList{"ab", "F7/M5"};
    QTest::newRow("words") << QByteArray("ab and/or") << QStringList{"ab", "and/or"};
    QTest::newRow("room for it all") << QByteArray("F7/M5") << QStringList{"F7/M5"};
}

void TestLayout::lineBreak_slashedWordStaysWhole() {
    QFETCH(QByteArray, text);
    QFETCH(QStringList, lines);
    const QString path = pdfOf(page("\\trowd\\cellx800\\pard\\intbl\\f0\\fs24 " + text +
                                    "\\cell\\row\\pard\\f0 After\\par"),
                               QStringLiteral("slash"));
    // The words by line, as drawn; the joiner that keeps them is not in
    // the PDF's text.
    QStringList drawn;
    qreal top = -1;
    for (const TWordBox &box : wordBoxes(path)) {
        if (box.text == QStringLiteral("After"))
            break;
        if (drawn.isEmpty() || std::abs(box.top - top) > 0.5)
            drawn.append(box.text);
        else
            drawn.last() += QLatin1Char(' ') + box.text;
        top = box.top;
    }
    QCOMPARE(drawn, lines);
}

void TestLayout::textLayer_readsAsDrawn_data() {
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("text"); // what the PDF's text layer reads, spaces simplified

    QTest::newRow("caps") << QByteArray("\\pard\\f0 A test of {\\caps formatting}.\\par")
                          << QStringLiteral("A test of FORMATTING.");
    QTest::newRow("small caps") << QByteArray("\\pard\\f0 Then {\\scaps Small Caps}.\\par")
                                << QStringLiteral("Then SMALL CAPS.");
    // The box comes from a face that has it; Times New Roman has none.
    QTest::newRow("form fields: check box and drop-down")
        << QByteArray("\\pard\\f0 Box: {\\field{\\*\\fldinst FORMCHECKBOX {\\*\\formfield{"
                      "\\fftype1\\ffres25\\ffdefres1}}}{\\fldrslt }} List: {\\field{\\*\\fldinst "
                      "FORMDROPDOWN {\\*\\formfield{\\fftype2\\ffres25\\ffdefres0{\\*\\ffl First}"
                      "{\\*\\ffl Second}}}}{\\fldrslt Second}} end\\par")
        << QStringLiteral("Box: \u2612 List: First end");
    // Carlito has no glyph for the optional hyphen: it came from another face.
    QTest::newRow("optional hyphen mid-line, Calibri")
        << QByteArray("\\pard\\f1 Calibri: Thiswordhasanoptional\\-hyphen in it.\\par")
        << QStringLiteral("Calibri: Thiswordhasanoptionalhyphen in it.");
    QTest::newRow("optional hyphen mid-line, Times")
        << QByteArray("\\pard\\f0 Times: Thiswordhasanoptional\\-hyphen in it.\\par")
        << QStringLiteral("Times: Thiswordhasanoptionalhyphen in it.");
}

void TestLayout::textLayer_readsAsDrawn() {
    QFETCH(QByteArray, body);
    QFETCH(QString, text);
    const QString path = pdfOf(page(body), QStringLiteral("layer"));
    QCOMPARE(pdfText(path).simplified(), text);
}

// Qt sets a small capital at 70 % of the capital's size; it is drawn so, and
// not made smaller again.
void TestLayout::smallCaps_lowerCaseInSmallerCapitals() {
    const QString path = pdfOf(page("\\pard\\f0\\fs40 {\\scaps Small} {\\caps Large}\\par"),
                               QStringLiteral("scaps"));
    const QList<TWordBox> boxes = wordBoxes(path);
    const TWordBox capital = findWord(boxes, QStringLiteral("S"));
    const TWordBox small = findWord(boxes, QStringLiteral("MALL"));
    const qreal ratio = (small.bottom - small.top) / (capital.bottom - capital.top);
    QVERIFY2(std::abs(ratio - 0.7) < 0.02, qPrintable(QString::number(ratio)));
}

void TestLayout::optionalHyphen_showsWhereTheLineBreaks_data() {
    QTest::addColumn<QByteArray>("font");
    QTest::newRow("Times New Roman") << QByteArray("\\f0");
    QTest::newRow("Calibri, which has no glyph of its own for it") << QByteArray("\\f1");
}

// A word longer than the line, with optional hyphens: each line but the
// last ends in a hyphen, drawn as a hyphen, and nothing else shows of them.
void TestLayout::optionalHyphen_showsWhereTheLineBreaks() {
    QFETCH(QByteArray, font);
    const QByteArray part = "Donau\\-dampf\\-schiff\\-fahrts\\-gesell\\-schafts\\-kapitans\\-";
    const QString path = pdfOf(page("\\pard" + font + "\\fs24 " + part + part + part + "ende\\par"),
                               QStringLiteral("hyphen"));
    const QList<TWordBox> boxes = wordBoxes(path);
    QVERIFY2(boxes.size() >= 2, "the word fits one line: no break to look at");
    QString joined;
    for (qsizetype i = 0; i < boxes.size(); ++i) {
        QString word = boxes[i].text;
        QVERIFY2(!word.contains(QChar::SoftHyphen), qPrintable(word));
        const bool last = i + 1 == boxes.size();
        QVERIFY2(word.endsWith(QLatin1Char('-')) != last, qPrintable(word));
        if (!last)
            QVERIFY2(boxes[i + 1].top > boxes[i].top + 5, "one word per line");
        if (!last)
            word.chop(1);
        joined += word;
    }
    const QString whole = QStringLiteral("Donaudampfschifffahrtsgesellschaftskapitans");
    QCOMPARE(joined, whole + whole + whole + QStringLiteral("ende"));
}

void TestLayout::justifiedLine_beforeAManualBreak_data() {
    QTest::addColumn<QByteArray>("words"); // the document's and the paragraph's
    QTest::addColumn<bool>("widened");

    QTest::newRow("justified: widened, as Word sets it") << QByteArray("\\qj") << true;
    QTest::newRow("expshrtn: not widened") << QByteArray("\\expshrtn\\qj") << false;
    QTest::newRow("left aligned") << QByteArray("\\ql") << false;
}

// Qt leaves a justified line that ends in \line as it is; Word widens it
// to the margin unless the document says \expshrtn. The line breaks stay.
void TestLayout::justifiedLine_beforeAManualBreak() {
    QFETCH(QByteArray, words);
    QFETCH(bool, widened);
    const QByteArray rtf =
        page("\\pard" + words +
             "\\f0\\fs24 Short words here\\line then the rest of the paragraph, long enough to "
             "wrap over the right margin of the page so that it has a line of its own.\\par");
    const QList<TWordBox> boxes = wordBoxes(pdfOf(rtf, QStringLiteral("justified")));
    const TWordBox short_ = findWord(boxes, QStringLiteral("Short"));
    const TWordBox here = findWord(boxes, QStringLiteral("here"));
    QCOMPARE(here.top, short_.top);
    QVERIFY(findWord(boxes, QStringLiteral("then")).top > short_.top + 10);
    // "here" is 20.7 pt wide: it ends at the margin (540) when widened.
    QVERIFY2((here.left > 515) == widened, qPrintable(QString::number(here.left)));
    // The setting goes through the RTF writer.
    const auto read = readRtf(rtf, QStringLiteral("justified.rtf"));
    QCOMPARE(readRtf(writeRtf(*read), QStringLiteral("justified.rtf (written)"))
                 ->justifyBeforeLineBreaks,
             read->justifyBeforeLineBreaks);
}

QTEST_MAIN(TestLayout)
#include "tst_zirur_layout.moc"
