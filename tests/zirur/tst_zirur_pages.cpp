// Pages as the author's word processor shows them: section breaks, headers
// and footers by page kind, page fields and how each section numbers its
// pages, the document's own dates, table rows kept whole on a page. Each
// case is a short RTF written to PDF and read back with poppler: which words
// stand on which page, and where.
#include "DocumentDescribe.h"
#include "ZError.h"
#include "ZirurTestSupport.h"
#include "export/HtmlWriter.h"
#include "export/PdfWriter.h"
#include "model/CellSides.h"
#include "model/ComputedFields.h"
#include "model/ZDocument.h"
#include "rtf/RtfReader.h"
#include "rtf/RtfWriter.h"
#include "rvf/RvfReader.h"
#include "rvf/RvfWriter.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTextTable>

using namespace qv::zirur;
using namespace zirurtest;

namespace {

// A word as pdftotext -bbox places it: its page (from 1) and its box in points.
struct TPlacedWord {
    int page = 0;
    QString text;
    qreal top = 0, bottom = 0, left = 0;
};

// Every word of the PDF with its page and box.
QList<TPlacedWord> placedWords(const QString &pdfPath) {
    const QString html = runTool(QStringLiteral("pdftotext"),
                                 {QStringLiteral("-bbox"), QStringLiteral("-enc"),
                                  QStringLiteral("UTF-8"), pdfPath, QStringLiteral("-")});
    static const QRegularExpression tag(
        QStringLiteral("<page |<word xMin=\"([^\"]+)\" yMin=\"([^\"]+)\" xMax=\"[^\"]+\" "
                       "yMax=\"([^\"]+)\">([^<]*)</word>"));
    QList<TPlacedWord> words;
    int page = 0;
    for (auto it = tag.globalMatch(html); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        if (m.captured(0) == QLatin1String("<page ")) {
            ++page;
            continue;
        }
        words.append({page, m.captured(4), m.captured(2).toDouble(), m.captured(3).toDouble(),
                      m.captured(1).toDouble()});
    }
    return words;
}

QList<TPlacedWord> occurrences(const QList<TPlacedWord> &words, const QString &text) {
    QList<TPlacedWord> found;
    for (const TPlacedWord &word : words)
        if (word.text == text)
            found.append(word);
    return found;
}

// The text of one page, as pdftotext gives it in reading order.
QString pageText(const QString &pdfPath, int page) {
    return runTool(QStringLiteral("pdftotext"),
                   {QStringLiteral("-f"), QString::number(page), QStringLiteral("-l"),
                    QString::number(page), QStringLiteral("-enc"), QStringLiteral("UTF-8"), pdfPath,
                    QStringLiteral("-")})
        .simplified();
}

// What the pages are made of: the body's structure, and per section its
// start, page, title page and each header and footer with its kind.
QString describePages(const TDocument &document) {
    QString out =
        describeStructure(*document.text()) +
        QStringLiteral("\nfacing=%1 created=%2 saved=%3")
            .arg(document.facingPages)
            .arg(document.created.toString(Qt::ISODate), document.saved.toString(Qt::ISODate));
    for (int i = 0; i <= int(document.sections.size()); ++i) {
        const TSectionSetup &setup = sectionSetup(document, i);
        const TPageSetup &p = setup.page;
        out += QStringLiteral("\n[%1] start=%2 %3x%4 margins=%5,%6 hf=%7,%8 title=%9")
                   .arg(i)
                   .arg(i == 0 ? -1 : int(document.sections[std::size_t(i - 1)].start))
                   .arg(qRound(p.sizePt.width()))
                   .arg(qRound(p.sizePt.height()))
                   .arg(qRound(p.marginsPt.left()))
                   .arg(qRound(p.marginsPt.top()))
                   .arg(qRound(p.headerPt))
                   .arg(qRound(p.footerPt))
                   .arg(setup.titlePage);
        out += QStringLiteral(" numbers=%1%2,%3")
                   .arg(setup.numbering.restart ? "restart " : "")
                   .arg(setup.numbering.start)
                   .arg(int(setup.numbering.format));
        for (const TPageKind kind : {TPageKind::All, TPageKind::First, TPageKind::Left})
            for (const bool isFooter : {false, true})
                if (const QTextDocument *frame = setup.frame(kind, isFooter))
                    out += QStringLiteral("\n  %1%2: %3")
                               .arg(isFooter ? "footer" : "header")
                               .arg(int(kind))
                               .arg(describeStructure(*frame));
    }
    // What the page breaking keeps of each body paragraph.
    for (QTextBlock block = document.text()->begin(); block.isValid(); block = block.next()) {
        const QTextBlockFormat format = block.blockFormat();
        if (format.boolProperty(KeepWithNextProperty))
            out += QStringLiteral("\nkeep-next: ") + block.text();
        if (format.boolProperty(WidowControlProperty))
            out += QStringLiteral("\nwidow-control: ") + block.text();
        if (format.hasProperty(ContextualSpaceProperty))
            out += QStringLiteral("\ncontextual-space %1: ")
                       .arg(format.intProperty(ContextualSpaceProperty)) +
                   block.text();
    }
    // Rows kept whole on a page, and kept with the next.
    for (QTextFrame *frame : document.text()->rootFrame()->childFrames())
        if (const auto *table = qobject_cast<QTextTable *>(frame))
            for (int row = 0; row < table->rows(); ++row) {
                const QTextTableCell cell = table->cellAt(row, 0);
                const QString text = document.text()->findBlock(cell.firstPosition()).text();
                if (cell.format().boolProperty(RowKeepTogetherProperty))
                    out += QStringLiteral("\nrow-keep: ") + text;
                if (cell.format().boolProperty(RowKeepWithNextProperty))
                    out += QStringLiteral("\nrow-keep-next: ") + text;
            }
    // The computed fields with their codes and languages.
    for (const QTextDocument *text : {document.text(), document.footer.get()})
        for (QTextBlock block = text ? text->begin() : QTextBlock(); block.isValid();
             block = block.next())
            for (auto it = block.begin(); !it.atEnd(); ++it)
                if (it.fragment().charFormat().hasProperty(FieldCodeProperty))
                    out += QStringLiteral("\nfield %1 lang %2: %3")
                               .arg(it.fragment().charFormat().stringProperty(FieldCodeProperty))
                               .arg(it.fragment().charFormat().intProperty(FieldLanguageProperty))
                               .arg(it.fragment().text());
    return out;
}

} // namespace

class TestPages : public QObject {
    Q_OBJECT

private slots:
    void sectionBreak_paragraphAfterItShowsOnce();
    void sectionStart_firstParagraphKeepsItsFormat_data();
    void sectionStart_firstParagraphKeepsItsFormat();
    void continuousSection_addsNoEmptyLine_data();
    void continuousSection_addsNoEmptyLine();
    void pages_showTheirHeadersFootersAndNumbers_data();
    void pages_showTheirHeadersFootersAndNumbers();
    void pages_takeTheirSectionsSize();
    void page_withoutPageSetup_data();
    void page_withoutPageSetup();
    void headerAndFooter_standAtTheirDistance_data();
    void headerAndFooter_standAtTheirDistance();
    void dateField_takesPictureAndLanguage();
    void infoDates_showInTheirFields_data();
    void infoDates_showInTheirFields();
    void computedFieldText_data();
    void computedFieldText();
    void pageNumberText_data();
    void pageNumberText();
    void roundTrip_keepsSectionsFieldsAndPageBreaking_data();
    void roundTrip_keepsSectionsFieldsAndPageBreaking();
    void rvf_refusesSectionFaults_data();
    void rvf_refusesSectionFaults();
    void html_showsTheFirstPagesHeader();
    void pageBreak_keptTableRows_data();
    void pageBreak_keptTableRows();
    void finalParagraphAfterATable_takesItsLine_data();
    void finalParagraphAfterATable_takesItsLine();

private:
    QString writePdfOf(const QByteArray &rtf, const QString &name);
    QTemporaryDir FDir;
};

QString TestPages::writePdfOf(const QByteArray &rtf, const QString &name) {
    return rtfAsPdf(rtf, FDir.path(), name);
}
void TestPages::sectionBreak_paragraphAfterItShowsOnce() {
    // A letter's first page ends with a section break; the footer stands at
    // the page's foot, where the paragraph after the break must not be drawn.
    const QByteArray rtf = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}"
                           "{\\footer\\pard Fusszeile\\par}"
                           "\\pard Erste Seite\\par\\sect\\sectd\\pard Zweiter Abschnitt\\par}";
    const QString path = writePdfOf(rtf, QStringLiteral("sect"));
    QVERIFY(!path.isEmpty());
    QCOMPARE(pdfInfo(path).value("Pages").toString(), QStringLiteral("2"));
    const QList<TPlacedWord> words = placedWords(path);
    const QList<TPlacedWord> second = occurrences(words, QStringLiteral("Abschnitt"));
    QCOMPARE(second.size(), 1);
    QCOMPARE(second[0].page, 2);
    const QList<TPlacedWord> footers = occurrences(words, QStringLiteral("Fusszeile"));
    QCOMPARE(footers.size(), 2);
    // On page 2 it stands below the top margin, above the footer.
    QVERIFY2(second[0].top >= 71 && second[0].bottom < footers[1].top,
             qPrintable(QStringLiteral("%1..%2").arg(second[0].top).arg(second[0].bottom)));
    QVERIFY(pageText(path, 1).startsWith(QStringLiteral("Erste Seite")));
}

void TestPages::sectionStart_firstParagraphKeepsItsFormat_data() {
    QTest::addColumn<QByteArray>("format");
    QTest::addColumn<qreal>("minGap"); // from the top of one line to the next's
    QTest::addColumn<qreal>("minLeft");
    QTest::newRow("plain") << QByteArray() << 12.0 << 0.0;
    QTest::newRow("space after") << QByteArray("\\sa480") << 36.0 << 0.0;
    QTest::newRow("centred") << QByteArray("\\qc") << 12.0 << 250.0;
}

void TestPages::sectionStart_firstParagraphKeepsItsFormat() {
    // The section's first paragraph starts the part laid out on its pages.
    QFETCH(QByteArray, format);
    QFETCH(qreal, minGap);
    QFETCH(qreal, minLeft);
    const QByteArray rtf = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\pard Eins\\par"
                           "\\sect\\sectd\\pard" +
                           format + " Oben\\par\\pard Unten\\par}";
    const QString path = writePdfOf(rtf, QStringLiteral("first"));
    const QList<TPlacedWord> words = placedWords(path);
    const QList<TPlacedWord> top = occurrences(words, QStringLiteral("Oben"));
    const QList<TPlacedWord> below = occurrences(words, QStringLiteral("Unten"));
    QCOMPARE(top.size(), 1);
    QCOMPARE(below.size(), 1);
    QCOMPARE(top[0].page, 2);
    const qreal gap = below[0].top - top[0].top;
    QVERIFY2(gap >= minGap && gap < minGap + 6, qPrintable(QString::number(gap)));
    QVERIFY2(top[0].left >= minLeft && (minLeft > 0 || top[0].left < 100),
             qPrintable(QString::number(top[0].left)));
}

void TestPages::continuousSection_addsNoEmptyLine_data() {
    QTest::addColumn<QByteArray>("end"); // what ends "Eins" and its section
    QTest::newRow("sect after par") << QByteArray("\\par\\sect");
    QTest::newRow("sect ends the paragraph") << QByteArray("\\sect");
    QTest::newRow("par after par, then sect") << QByteArray("\\par\\par\\sect");
}

void TestPages::continuousSection_addsNoEmptyLine() {
    // A continuous section shares the page: the paragraph after its break
    // is the next line, as the \sect after a \par ends no empty paragraph.
    // An empty paragraph written as such still takes its line.
    QFETCH(QByteArray, end);
    const QByteArray rtf = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\pard\\sa0 Eins" + end +
                           "\\sectd\\sbknone\\pard\\sa0 Zwei\\par}";
    const QList<TPlacedWord> words = placedWords(writePdfOf(rtf, QStringLiteral("cont")));
    const QList<TPlacedWord> one = occurrences(words, QStringLiteral("Eins"));
    const QList<TPlacedWord> two = occurrences(words, QStringLiteral("Zwei"));
    QCOMPARE(one.size(), 1);
    QCOMPARE(two.size(), 1);
    QCOMPARE(two[0].page, 1);
    // Arial 12 pt: a line is 13.8 pt.
    const qreal lines = end.count("\\par") == 2 ? 2 : 1;
    const qreal gap = two[0].top - one[0].top;
    QVERIFY2(std::abs(gap - lines * 13.8) < 0.5, qPrintable(QString::number(gap)));
}

// A letter of three pages with a title page: the letterhead on the first,
// a short header on the following, the page count in every footer (a title
// page has footers of its own too). The stored results are those of the
// last page the author saw.
const char *const cLetter = R"({\rtf1\ansi\deff0{\fonttbl{\f0 Arial;}}\titlepg)"
                            R"({\headerf\pard Briefkopf Quorvane\par}{\header\pard Folgeseite\par})"
                            R"({\footerf\pard Seite {\field{\*\fldinst PAGE}{\fldrslt 2}} von )"
                            R"({\field{\*\fldinst NUMPAGES}{\fldrslt 2}}\par})"
                            R"({\footer\pard Seite {\field{\*\fldinst PAGE}{\fldrslt 2}} von )"
                            R"({\field{\*\fldinst NUMPAGES}{\fldrslt 2}}\par})"
                            R"(\pard Anrede\par\page Mitte\par\page Gruss\par})";

void TestPages::pages_showTheirHeadersFootersAndNumbers_data() {
    QTest::addColumn<QByteArray>("rtf");
    // Per page (from 1): what its text holds; "!" before what it must not.
    QTest::addColumn<QList<QStringList>>("pages");
    QTest::newRow("title page, following pages, page of pages")
        << QByteArray(cLetter)
        << QList<QStringList>{{"Briefkopf Quorvane", "Anrede", "Seite 1 von 3", "!Folgeseite"},
                              {"Folgeseite", "Mitte", "Seite 2 von 3", "!Briefkopf"},
                              {"Folgeseite", "Gruss", "Seite 3 von 3", "!Briefkopf"}};
    QTest::newRow("a first-page header without titlepg is not shown")
        << QByteArray(R"({\rtf1\ansi{\headerf\pard Erste\par}{\header\pard Alle\par})"
                      R"(\pard A\par\page B\par})")
        << QList<QStringList>{{"Alle", "A", "!Erste"}, {"Alle", "B"}};
    QTest::newRow("titlepg without a first-page header leaves it empty")
        << QByteArray(R"({\rtf1\ansi\titlepg{\header\pard Alle\par}\pard A\par\page B\par})")
        << QList<QStringList>{{"A", "!Alle"}, {"Alle", "B"}};
    // Word writes a \sectd into a header after a field; it is the header's
    // own, not the section's.
    QTest::newRow("a header's own sectd keeps the title page")
        << QByteArray(R"({\rtf1\ansi\sectd\titlepg{\headerf\pard Erste\par})"
                      R"({\header\pard Folge{\field{\*\fldinst PAGE}{\fldrslt 1}}\sectd\endnhere )"
                      R"(Kopf\par}\pard A\par\page B\par})")
        << QList<QStringList>{{"Erste", "A", "!Folge"}, {"Folge2Kopf", "B", "!Erste"}};
    QTest::newRow("facing pages: left and right")
        << QByteArray(R"({\rtf1\ansi\facingp{\headerl\pard Links\par}{\headerr\pard Rechts\par})"
                      R"({\footer\pard Fuss\par}\pard A\par\page B\par\page C\par})")
        << QList<QStringList>{{"Rechts", "A", "Fuss", "!Links"},
                              {"Links", "B", "Fuss", "!Rechts"},
                              {"Rechts", "C", "Fuss", "!Links"}};
    QTest::newRow("left header without facingp is not shown")
        << QByteArray(R"({\rtf1\ansi{\headerl\pard Links\par}{\header\pard Alle\par})"
                      R"(\pard A\par\page B\par})")
        << QList<QStringList>{{"Alle", "!Links"}, {"Alle", "!Links"}};
    QTest::newRow("page fields in the body")
        << QByteArray(R"({\rtf1\ansi\pard Hier {\field{\*\fldinst PAGE}{\fldrslt 9}}\par\page )"
                      R"(Dort {\field{\*\fldinst PAGE \\* MERGEFORMAT}{\fldrslt 9}} von )"
                      R"({\field{\*\fldinst NUMPAGES}{\fldrslt 9}}\par})")
        << QList<QStringList>{{"Hier 1", "!9"}, {"Dort 2 von 2", "!9"}};
    QTest::newRow("sections: own headers, inherited ones, section pages")
        << QByteArray(R"({\rtf1\ansi{\header\pard Eins\par}{\footer\pard )"
                      R"({\field{\*\fldinst SECTIONPAGES}{\fldrslt 0}}\par}\pard A\par\page B\par)"
                      R"(\sect\sectd\pard C\par\sect\sectd\titlepg{\headerf\pard Drei\par})"
                      R"(\pard D\par\page E\par})")
        << QList<QStringList>{{"Eins", "A", "2"},
                              {"Eins", "B", "2"},
                              {"Eins", "C", "1"},
                              // a title page without footers of its own
                              {"Drei", "D", "!2", "!Eins"},
                              {"Eins", "E", "2", "!Drei"}};
    QTest::newRow("continuous section shares the page")
        << QByteArray(R"({\rtf1\ansi\pard A\par\sect\sectd\sbknone\pard B\par})")
        << QList<QStringList>{{"A B"}};
    QTest::newRow("odd-page section leaves an empty page")
        << QByteArray(R"({\rtf1\ansi\pard A\par\sect\sectd\sbkodd\pard B\par})")
        << QList<QStringList>{{"A"}, {"!A", "!B"}, {"B"}};
    QTest::newRow("even-page section after an odd page")
        << QByteArray(R"({\rtf1\ansi\pard A\par\sect\sectd\sbkeven\pard B\par})")
        << QList<QStringList>{{"A"}, {"B"}};
    // Numbering: the footer shows the page's number of the pages' total.
    const QByteArray numbered = R"({\rtf1\ansi{\footer\pard S. {\field{\*\fldinst PAGE})"
                                R"({\fldrslt 0}} / {\field{\*\fldinst NUMPAGES}{\fldrslt 0}}\par})";
    QTest::newRow("restart at 5 in roman, go on, restart in letters")
        << numbered + R"(\pgnrestart\pgnstarts5\pgnlcrm\pard A\par\page B\par)"
                      R"(\sect\sectd\pgndec\pard C\par)"
                      R"(\sect\sectd\pgnrestart\pgnucltr\pard D\par\page E\par})"
        << QList<QStringList>{{"A", "S. v / 5"},
                              {"B", "S. vi / 5"},
                              {"C", "S. 7 / 5"},
                              {"D", "S. A / 5"},
                              {"E", "S. B / 5"}};
    QTest::newRow("a start without restart goes on")
        << numbered + R"(\pgnstarts7\pard A\par\sect\sectd\pgnstarts9\pgncont\pard B\par})"
        << QList<QStringList>{{"A", "S. 1 / 2"}, {"B", "S. 2 / 2"}};
    QTest::newRow("upper roman and lower letters past z")
        << numbered + R"(\pgnrestart\pgnstarts49\pgnucrm\pard A\par)"
                      R"(\sect\sectd\pgnrestart\pgnstarts27\pgnlcltr\pard B\par})"
        << QList<QStringList>{{"A", "S. XLIX / 2"}, {"B", "S. aa / 2"}};
    QTest::newRow("the empty page before an odd section counts")
        << numbered + R"(\pard A\par\sect\sectd\sbkodd\pard B\par})"
        << QList<QStringList>{{"A", "S. 1 / 3"}, {"!S."}, {"B", "S. 3 / 3"}};
    QTest::newRow("a field's own format beats the section's")
        << QByteArray(R"({\rtf1\ansi\pgnrestart\pgnstarts3\pgnlcrm\pard )"
                      R"({\field{\*\fldinst PAGE \\* ROMAN \\* MERGEFORMAT}{\fldrslt 0}} )"
                      R"({\field{\*\fldinst PAGE \\* Arabic}{\fldrslt 0}} )"
                      R"({\field{\*\fldinst PAGE}{\fldrslt 0}} )"
                      R"({\field{\*\fldinst NUMPAGES \\* alphabetic}{\fldrslt 0}} )"
                      R"({\field{\*\fldinst SECTIONPAGES \\* ALPHABETIC}{\fldrslt 0}}\par})")
        << QList<QStringList>{{"III 3 iii a A"}};
}

void TestPages::pages_showTheirHeadersFootersAndNumbers() {
    QFETCH(QByteArray, rtf);
    QFETCH(QList<QStringList>, pages);
    const QString path = writePdfOf(rtf, QString::fromLatin1(QTest::currentDataTag()).left(12));
    QVERIFY(!path.isEmpty());
    QCOMPARE(pdfInfo(path).value("Pages").toString(), QString::number(pages.size()));
    for (qsizetype i = 0; i < pages.size(); ++i) {
        const QString text = pageText(path, int(i + 1));
        for (const QString &expected : pages[i]) {
            const bool absent = expected.startsWith(QLatin1Char('!'));
            const QString words = absent ? expected.mid(1) : expected;
            QVERIFY2(text.contains(words) != absent,
                     qPrintable(QStringLiteral("page %1 %2 \"%3\": %4")
                                    .arg(i + 1)
                                    .arg(absent ? "holds" : "lacks", words, text)));
        }
    }
}

void TestPages::pages_takeTheirSectionsSize() {
    // A4 portrait, then a landscape section with its own margins, then
    // portrait again from the document's defaults.
    const QByteArray rtf =
        R"({\rtf1\ansi\paperw11906\paperh16838\margl1440\margr1440\pard Hoch\par)"
        R"(\sect\sectd\lndscpsxn\pgwsxn11906\pghsxn16838\marglsxn2880\pard Quer\par)"
        R"(\sect\sectd\pard Wieder\par})";
    const QString path = writePdfOf(rtf, QStringLiteral("sizes"));
    const QString info =
        runTool(QStringLiteral("pdfinfo"), {QStringLiteral("-f"), QStringLiteral("1"),
                                            QStringLiteral("-l"), QStringLiteral("3"), path});
    static const QRegularExpression size(
        QStringLiteral("Page +(\\d) size: +([\\d.]+) x ([\\d.]+)"));
    QStringList sizes;
    for (auto it = size.globalMatch(info); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        sizes.append(QStringLiteral("%1:%2x%3")
                         .arg(m.captured(1))
                         .arg(qRound(m.captured(2).toDouble()))
                         .arg(qRound(m.captured(3).toDouble())));
    }
    QCOMPARE(sizes, (QStringList{"1:595x842", "2:842x595", "3:595x842"}));
    // The landscape section's left margin is its own: two inches.
    const QList<TPlacedWord> words = placedWords(path);
    const QString html =
        runTool(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), path, QStringLiteral("-")});
    static const QRegularExpression quer(QStringLiteral("xMin=\"([\\d.]+)\"[^>]*>Quer<"));
    const QRegularExpressionMatch m = quer.match(html);
    QVERIFY2(m.hasMatch(), qPrintable(html));
    QVERIFY2(qAbs(m.captured(1).toDouble() - 144) < 2, qPrintable(m.captured(1)));
    QCOMPARE(occurrences(words, QStringLiteral("Quer")).value(0).page, 2);
}

void TestPages::page_withoutPageSetup_data() {
    QTest::addColumn<QByteArray>("setup");
    QTest::addColumn<QString>("size"); // pdfinfo's, in points
    QTest::addColumn<qreal>("left");   // of the first word, in points
    QTest::addColumn<qreal>("right");  // of the right-aligned word's end
    QTest::addColumn<qreal>("top");    // of the first line

    QTest::newRow("none: US Letter with one-inch margins, as LibreOffice sets it")
        << QByteArray() << "612 x 792" << 72.0 << 540.0 << 72.0;
    QTest::newRow("A4 and the margins of a German letter stay")
        << QByteArray(R"(\paperw11906\paperh16838\margl1418\margr1134\margt1418\margb1134)")
        << "595.3 x 841.9" << 70.9 << 538.6 << 70.9;
    QTest::newRow("size named, margins not")
        << QByteArray(R"(\paperw11906\paperh16838)") << "595.3 x 841.9" << 72.0 << 523.3 << 72.0;
}

void TestPages::page_withoutPageSetup() {
    QFETCH(QByteArray, setup);
    QFETCH(QString, size);
    QFETCH(qreal, left);
    QFETCH(qreal, right);
    QFETCH(qreal, top);
    const QString path = writePdfOf(R"({\rtf1\ansi\deff0{\fonttbl{\f0 Arial;}})" + setup +
                                        R"(\pard Links\par\pard\qr Rechts\par})",
                                    QStringLiteral("default-page"));
    const QString info = runTool(QStringLiteral("pdfinfo"), {path});
    static const QRegularExpression pageSize(QStringLiteral("Page size: +([\\d.]+) x ([\\d.]+)"));
    const QRegularExpressionMatch m = pageSize.match(info);
    QVERIFY(m.hasMatch());
    QCOMPARE(QStringLiteral("%1 x %2").arg(
                 QString::number(m.captured(1).toDouble(), 'f', 1).remove(".0"),
                 QString::number(m.captured(2).toDouble(), 'f', 1).remove(".0")),
             size);
    const QList<TPdfWord> words = pdfWords(path);
    QCOMPARE(words.size(), 2);
    QVERIFY2(std::abs(words[0].box.left() - left) < 0.2,
             qPrintable(QString::number(words[0].box.left())));
    QVERIFY2(std::abs(words[1].box.right() - right) < 0.2,
             qPrintable(QString::number(words[1].box.right())));
    QVERIFY2(std::abs(words[0].box.top() - top) < 1,
             qPrintable(QString::number(words[0].box.top())));
}

void TestPages::headerAndFooter_standAtTheirDistance_data() {
    QTest::addColumn<QByteArray>("distances");
    QTest::addColumn<qreal>("headerTop");
    QTest::addColumn<qreal>("footerBottom"); // from the page's bottom edge
    QTest::newRow("default half inch") << QByteArray() << 36.0 << 36.0;
    QTest::newRow("headery and footery")
        << QByteArray("\\headery1440\\footery1080") << 72.0 << 54.0;
    QTest::newRow("after sectd") << QByteArray("\\sectd\\headery1440\\footery1080") << 72.0 << 54.0;
    // Section words: the section's defaults put back what the document area set.
    QTest::newRow("reset by sectd")
        << QByteArray("\\headery1440\\footery1080\\sectd") << 36.0 << 36.0;
    QTest::newRow("a header's own sectd keeps them")
        << QByteArray("\\headery1440\\footery1080{\\headerl\\pard\\sectd Links\\par}") << 72.0
        << 54.0;
}

void TestPages::headerAndFooter_standAtTheirDistance() {
    QFETCH(QByteArray, distances);
    QFETCH(qreal, headerTop);
    QFETCH(qreal, footerBottom);
    const QByteArray rtf = "{\\rtf1\\ansi\\paperh16838" + distances +
                           "{\\header\\pard Kopf\\par}{\\footer\\pard Fuss\\par}\\pard Text\\par}";
    const QString path = writePdfOf(rtf, QStringLiteral("distance"));
    const QList<TPlacedWord> words = placedWords(path);
    const QList<TPlacedWord> head = occurrences(words, QStringLiteral("Kopf"));
    const QList<TPlacedWord> foot = occurrences(words, QStringLiteral("Fuss"));
    QCOMPARE(head.size(), 1);
    QCOMPARE(foot.size(), 1);
    // The word's box sits within its line: a few points inside the frame
    // (less a hair: positions are written to a tenth of a device unit).
    QVERIFY2(head[0].top >= headerTop - 0.05 && head[0].top < headerTop + 6,
             qPrintable(QString::number(head[0].top)));
    const qreal fromBottom = 841.89 - foot[0].bottom;
    QVERIFY2(fromBottom >= footerBottom - 0.05 && fromBottom < footerBottom + 6,
             qPrintable(QString::number(fromBottom)));
}

void TestPages::dateField_takesPictureAndLanguage() {
    const QByteArray rtf =
        R"({\rtf1\ansi\deflang1033\pard K\'f6ln, {\field{\*\fldinst {\lang1031 DATE \\@ )"
        R"("d. MMMM yyyy"}}{\fldrslt 1. Januar 2000}}\par )"
        R"(Stand {\field{\*\fldinst CREATEDATE}{\fldrslt 3.3.2003}}\par})";
    const QString path = writePdfOf(rtf, QStringLiteral("date"));
    const QString text = pageText(path, 1);
    const QString today =
        QLocale(QStringLiteral("de_DE")).toString(QDate::currentDate(), "d. MMMM yyyy");
    QVERIFY2(text.contains(QStringLiteral("Köln, ") + today), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("Stand 3.3.2003")), qPrintable(text));
}

void TestPages::infoDates_showInTheirFields_data() {
    QTest::addColumn<QByteArray>("info");
    QTest::addColumn<QString>("expected");
    QTest::newRow("made and saved, German pictures")
        << QByteArray(R"({\info{\title T}{\creatim\yr2003\mo3\dy4\hr10\min5})"
                      R"({\revtim\yr2024\mo12\dy24\hr18\min30\sec9}{\printim\yr1999}})")
        << "Erstellt 4. März 2003 Gespeichert 24.12.2024 18:30";
    QTest::newRow("no dates: the stored results")
        << QByteArray(R"({\info{\title T}})") << "Erstellt alt1 Gespeichert alt2";
    QTest::newRow("no real day: the stored result")
        << QByteArray(R"({\info{\creatim\yr2003\mo13\dy4}{\revtim\yr2024\mo2\dy30}})")
        << "Erstellt alt1 Gespeichert alt2";
    QTest::newRow("a date outside the info is no document date")
        << QByteArray(R"({\creatim\yr2003\mo3\dy4}{\info{\revtim\yr2020\mo1\dy2}})")
        << "Erstellt alt1 Gespeichert 02.01.2020 00:00";
}

void TestPages::infoDates_showInTheirFields() {
    QFETCH(QByteArray, info);
    QFETCH(QString, expected);
    const QByteArray rtf =
        R"({\rtf1\ansi\deflang1033)" + info +
        R"(\pard Erstellt {\field{\*\fldinst {\lang1031 CREATEDATE \\@ "d. MMMM yyyy"}})"
        R"({\fldrslt alt1}} Gespeichert {\field{\*\fldinst {\lang1031 SAVEDATE \\@ )"
        R"("dd.MM.yyyy HH:mm"}}{\fldrslt alt2}}\par})";
    const QString path = writePdfOf(rtf, QStringLiteral("info"));
    QVERIFY(!path.isEmpty());
    QCOMPARE(pageText(path, 1), expected);
}

void TestPages::computedFieldText_data() {
    QTest::addColumn<QString>("code");
    QTest::addColumn<int>("language");
    QTest::addColumn<QString>("expected");
    QTest::newRow("page") << "PAGE" << 0 << "4";
    QTest::newRow("page with a format switch") << "PAGE \\* MERGEFORMAT" << 0 << "4";
    QTest::newRow("pages") << "NUMPAGES" << 0 << "9";
    QTest::newRow("section pages") << "SECTIONPAGES" << 0 << "2";
    QTest::newRow("German date") << "DATE \\@ \"d. MMMM yyyy\"" << 1031 << "5. März 2026";
    QTest::newRow("French date") << "DATE \\@ \"dddd d MMMM\"" << 1036 << "jeudi 5 mars";
    QTest::newRow("English, by primary language") << "DATE \\@ \"MMMM d\"" << 3081 << "March 5";
    QTest::newRow("time, noon marks") << "TIME \\@ \"h:mm AM/PM\"" << 1033 << "2:07 PM";
    QTest::newRow("time, 24 hours") << "TIME \\@ \"HH:mm\"" << 1031 << "14:07";
    QTest::newRow("date without picture: the language's short form")
        << "DATE" << 1031 << "05.03.26";
    QTest::newRow("page in its own format") << "PAGE \\* ROMAN" << 0 << "IV";
    QTest::newRow("page in letters, format switch after")
        << "PAGE \\* alphabetic \\* MERGEFORMAT" << 0 << "d";
    QTest::newRow("Arabic over the section's roman") << "PAGE \\* Arabic" << 0 << "4";
    QTest::newRow("page without switch: the section's format") << "PAGE" << -1 << "iv";
    QTest::newRow("pages are not in the section's format") << "NUMPAGES" << -1 << "9";
    QTest::newRow("pages in roman") << "NUMPAGES \\* roman" << 0 << "ix";
    QTest::newRow("section pages in letters") << "SECTIONPAGES \\* ALPHABETIC" << 0 << "B";
    QTest::newRow("creation date, German")
        << "CREATEDATE \\@ \"d. MMMM yyyy\"" << 1031 << "3. März 2003";
    QTest::newRow("creation date without picture") << "CREATEDATE" << 1031 << "03.03.03";
    QTest::newRow("no save date: the stored result") << "SAVEDATE" << 1031 << "stored";
    QTest::newRow("merge fields keep their result") << "MERGEFIELD Name" << 0 << "stored";
}

void TestPages::computedFieldText() {
    QFETCH(QString, code);
    QFETCH(int, language);
    QFETCH(QString, expected);
    TFieldPlace place;
    place.page = 4;
    place.pages = 9;
    place.sectionPages = 2;
    place.now = QDateTime(QDate(2026, 3, 5), QTime(14, 7));
    place.created = QDateTime(QDate(2003, 3, 3), QTime(9, 5));
    // -1: the field stands in a section numbered in lower roman.
    if (language < 0)
        place.pageFormat = TPageNumberFormat::LowerRoman;
    QCOMPARE(
        qv::zirur::computedFieldText(code, std::max(language, 0), place, QStringLiteral("stored")),
        expected);
}

void TestPages::pageNumberText_data() {
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("upperRoman");
    QTest::addColumn<QString>("lowerLetter");
    QTest::newRow("1") << 1 << "I"
                       << "a";
    QTest::newRow("4") << 4 << "IV"
                       << "d";
    QTest::newRow("9") << 9 << "IX"
                       << "i";
    QTest::newRow("26") << 26 << "XXVI"
                        << "z";
    QTest::newRow("27") << 27 << "XXVII"
                        << "aa";
    QTest::newRow("53") << 53 << "LIII"
                        << "aaa";
    QTest::newRow("1994") << 1994 << "MCMXCIV" << QString(77, QLatin1Char('r'));
    QTest::newRow("0 stays a digit") << 0 << "0"
                                     << "0";
}

void TestPages::pageNumberText() {
    QFETCH(int, number);
    QFETCH(QString, upperRoman);
    QFETCH(QString, lowerLetter);
    QCOMPARE(qv::zirur::pageNumberText(number, TPageNumberFormat::UpperRoman), upperRoman);
    QCOMPARE(qv::zirur::pageNumberText(number, TPageNumberFormat::LowerRoman),
             upperRoman.toLower());
    QCOMPARE(qv::zirur::pageNumberText(number, TPageNumberFormat::LowerLetter), lowerLetter);
    QCOMPARE(qv::zirur::pageNumberText(number, TPageNumberFormat::UpperLetter),
             lowerLetter.toUpper());
    QCOMPARE(qv::zirur::pageNumberText(number, TPageNumberFormat::Decimal),
             QString::number(number));
}

void TestPages::roundTrip_keepsSectionsFieldsAndPageBreaking_data() {
    QTest::addColumn<QString>("format");
    QTest::newRow("rvf") << "rvf";
    QTest::newRow("rtf") << "rtf";
}

void TestPages::roundTrip_keepsSectionsFieldsAndPageBreaking() {
    QFETCH(QString, format);
    const QByteArray rtf =
        R"({\rtf1\ansi{\info{\creatim\yr2003\mo3\dy4\hr10\min5\sec7})"
        R"({\revtim\yr2024\mo12\dy24\hr18\min30}}\facingp\titlepg\headery1000\footery500)"
        R"(\pgnrestart\pgnstarts3\pgnucrm{\header\pard Alle\par}{\headerf\pard Erste\par}{\footerl\pard Links\par})"
        R"({\footer\pard S. {\field{\*\fldinst {\lang1031 PAGE}}{\fldrslt 3}}\par})"
        R"(\pard\keepn\widctlpar Text {\field{\*\fldinst {\lang1031 DATE \\@ "d. MMMM yyyy"}}{\fldrslt )"
        R"(1. Mai 2020}}\par)"
        R"(\sect\sectd\sbkodd\lndscpsxn\pgwsxn11906\pghsxn16838\pgnlcltr{\header\pard Quer\par})"
        R"(\pard\widctlpar\s3\contextualspace Zwei\par\sect\sectd\sbknone\pard Drei\par)"
        R"(\trowd\cellx2000\trkeep\pard\intbl Reihe1\cell\row)"
        R"(\trowd\cellx2000\trkeepfollow\pard\intbl Reihe2\cell\row})";
    const auto original = readRtf(rtf, QStringLiteral("kinds.rtf"));
    const QString expected = describePages(*original);
    // The reading itself is what the fixture says.
    for (const QString &part :
         {QStringLiteral("[1] start=3 842x595"), QStringLiteral("[2] start=1"),
          QStringLiteral("header1: Erste"), QStringLiteral("footer2: Links"),
          QStringLiteral("hf=50,25 title=1"), QStringLiteral("field PAGE lang 1031: 3"),
          QStringLiteral("field DATE \\@ \"d. MMMM yyyy\" lang 1031: 1. Mai 2020"),
          QStringLiteral("<sect 1>Zwei"),
          QStringLiteral("facing=1 created=2003-03-04T10:05:07 saved=2024-12-24T18:30:00"),
          QStringLiteral("title=1 numbers=restart 3,1"), QStringLiteral("title=0 numbers=1,4"),
          QStringLiteral("title=0 numbers=1,0"), QStringLiteral("keep-next: Text"),
          QStringLiteral("widow-control: Zwei"), QStringLiteral("contextual-space 3: Zwei"),
          QStringLiteral("row-keep: Reihe1"), QStringLiteral("row-keep-next: Reihe2")})
        QVERIFY2(expected.contains(part), qPrintable(part + QStringLiteral(" in:\n") + expected));
    std::unique_ptr<TDocument> read;
    if (format == QLatin1String("rvf")) {
        const QByteArray written = writeRvf(*original);
        QVERIFY(written.startsWith("QVRVF 3\n"));
        read = readRvf(written, QStringLiteral("kinds.rvf"));
        QCOMPARE(writeRvf(*read), written);
    } else {
        read = readRtf(writeRtf(*original), QStringLiteral("kinds-out.rtf"));
    }
    QCOMPARE(describePages(*read), expected);
}

void TestPages::rvf_refusesSectionFaults_data() {
    QTest::addColumn<QByteArray>("rvf");
    QTest::addColumn<qint64>("offset");
    QTest::addColumn<QString>("reason");
    // Offsets count from the end of this first paragraph line.
    const QByteArray start =
        "QVRVF 3\nparagraph align=left left=0 right=0 first=0 before=0 after=0";
    QTest::newRow("section not defined")
        << start + " section=2\nsection start=odd-page\nheader\nend\n"
        << start.size() + 1
        << "a paragraph starts section 2, but the file has 1 \"section\" line(s)";
    QTest::newRow("two first-page headers")
        << start + "\nheader first\nheader first\nend\n"
        << start.size() + 14 << "a second \"header\" of this kind in one section";
    QTest::newRow("unknown start") << start + "\nsection start=sideways\nend\n"
                                   << start.size() + 9 << "";
    QTest::newRow("paragraph right after a section line")
        << start + "\nsection\nparagraph align=left\nend\n"
        << start.size() + 9 << "\"paragraph\" after \"section\": a header or footer first";
    QTest::newRow("a creation date that is no day")
        << QByteArray("QVRVF 3\ncreated \"2024-02-30T10:00:00\"\nend\n") << qint64(16)
        << "\"created\" needs a date and time as yyyy-MM-ddTHH:mm:ss, not "
           "\"2024-02-30T10:00:00\"";
    QTest::newRow("a save date with more after it")
        << QByteArray("QVRVF 3\nsaved \"2024-02-03T10:00:00 and then some\"\nend\n") << qint64(14)
        << "\"saved\" needs a date and time as yyyy-MM-ddTHH:mm:ss, not "
           "\"2024-02-03T10:00:00 and \"";
    QTest::newRow("a second save date")
        << QByteArray("QVRVF 3\nsaved \"2024-02-03T10:00:00\"\nsaved \"2024-02-03T10:00:00\"\n"
                      "end\n")
        << qint64(36) << "\"saved\" is given twice";
    QTest::newRow("dates are version 3")
        << QByteArray("QVRVF 2\ncreated \"2024-02-03T10:00:00\"\nend\n") << qint64(8)
        << "unknown line \"created\"";
    QTest::newRow("an unknown number format")
        << start + "\nsection page-format=greek\nend\n"
        << start.size() + 9
        << "\"page-format\" needs one of decimal, upper-roman, lower-roman, upper-letter, "
           "lower-letter";
    QTest::newRow("a start beyond the highest page number")
        << QByteArray("QVRVF 3\npage page-start=40000\nend\n") << qint64(13)
        << "\"page-start\" is 40000, outside 0 to 32767";
    QTest::newRow("kinds are version 3")
        << QByteArray("QVRVF 2\nparagraph align=left\nheader first\nend\n") << qint64(36)
        << "\"header\" takes only first or left";
}

void TestPages::rvf_refusesSectionFaults() {
    QFETCH(QByteArray, rvf);
    QFETCH(qint64, offset);
    QFETCH(QString, reason);
    try {
        readRvf(rvf, QStringLiteral("s.rvf"));
        QFAIL("read without complaint");
    } catch (const EZirurError &error) {
        QCOMPARE(error.offset(), offset);
        if (!reason.isEmpty())
            QCOMPARE(error.reason(), reason);
    }
}

void TestPages::html_showsTheFirstPagesHeader() {
    const auto document = readRtf(cLetter, QStringLiteral("letter.rtf"));
    const QString path = FDir.filePath(QStringLiteral("letter.html"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(writeHtml(*document));
    file.close();
    // Read back as a browser would: the header element holds the letterhead.
    const QString text =
        runTool(QStringLiteral("/usr/bin/python3"),
                {QStringLiteral("-c"),
                 QStringLiteral("import html5lib,sys;d=html5lib.parse(open(sys.argv[1]).read(),"
                                "namespaceHTMLElements=False);"
                                "print('|'.join(''.join(e.itertext()).strip() for e in "
                                "d.iter() if e.tag in ('header','footer')))"),
                 path});
    // Fields show the result stored with them.
    QCOMPARE(text.trimmed(), QStringLiteral("Briefkopf Quorvane|Seite 2 von 2"));
}

void TestPages::pageBreak_keptTableRows_data() {
    QTest::addColumn<int>("fillers");       // one-line paragraphs before the table
    QTest::addColumn<QByteArray>("marksF"); // of the last of them
    QTest::addColumn<QByteArray>("marksA"); // of the first row
    QTest::addColumn<int>("linesA");        // A1, A2, ... one to a line
    QTest::addColumn<QByteArray>("marksB"); // of the second row
    QTest::addColumn<int>("linesB");        // B1, B2, ...
    QTest::addColumn<QList<int>>("pages");  // of A1, B1 and the last B line

    // Eight lines fit the page. Qt keeps the space above a table (the
    // space after the paragraph before it) free at the end of each page the
    // table runs over; Word and LibreOffice fill the page.
    QTest::newRow("Qt's break parts a row")
        << 5 << QByteArray() << QByteArray() << 1 << QByteArray() << 4 << QList<int>{0, 0, 1};
    QTest::newRow("kept row starts the next page whole")
        << 5 << QByteArray() << QByteArray() << 1 << QByteArray("\\trkeep") << 4
        << QList<int>{0, 1, 1};
    QTest::newRow("kept row taller than a page parts")
        << 5 << QByteArray() << QByteArray() << 1 << QByteArray("\\trkeep") << 12
        << QList<int>{0, 0, 2};
    QTest::newRow("kept first row moves the table")
        << 6 << QByteArray() << QByteArray("\\trkeep") << 3 << QByteArray() << 1
        << QList<int>{1, 1, 1};
    QTest::newRow("rows that fit stay") << 2 << QByteArray() << QByteArray("\\trkeep") << 3
                                        << QByteArray("\\trkeep") << 3 << QList<int>{0, 0, 0};
    QTest::newRow("Qt moves the next row alone")
        << 7 << QByteArray() << QByteArray() << 1 << QByteArray() << 2 << QList<int>{0, 1, 1};
    QTest::newRow("row kept with the next goes with it")
        << 7 << QByteArray() << QByteArray("\\trkeepfollow") << 1 << QByteArray() << 2
        << QList<int>{1, 1, 1};
    QTest::newRow("space above the table, page filled to its end")
        << 1 << QByteArray("\\sa240") << QByteArray() << 1 << QByteArray() << 5
        << QList<int>{0, 0, 0};
}

void TestPages::pageBreak_keptTableRows() {
    QFETCH(int, fillers);
    QFETCH(QByteArray, marksF);
    QFETCH(QByteArray, marksA);
    QFETCH(int, linesA);
    QFETCH(QByteArray, marksB);
    QFETCH(int, linesB);
    QFETCH(QList<int>, pages);
    const auto cell = [](char name, int lines) {
        QByteArray text;
        for (int i = 1; i <= lines; ++i)
            text += (i > 1 ? "\\line " : "") + QByteArray(1, name) + QByteArray::number(i);
        return text;
    };
    QByteArray body = "\\paperw12240\\paperh3000\\margt360\\margb360 ";
    for (int i = 0; i < fillers; ++i)
        body += "\\pard\\f0\\fs24" + (i + 1 == fillers ? marksF : QByteArray()) + " Filler\\par";
    body += "\\trowd\\cellx4000" + marksA + "\\pard\\intbl\\f0\\fs24 " + cell('A', linesA) +
            "\\cell\\row\\trowd\\cellx4000" + marksB + "\\pard\\intbl\\f0\\fs24 " +
            cell('B', linesB) + "\\cell\\row\\pard\\qc\\f0\\fs24 After\\par";
    const QList<TPlacedWord> words = placedWords(
        writePdfOf("{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\froman Times New Roman;}}" + body + '}',
                   QStringLiteral("keptrows")));
    // A word with its page counted from 0 (-1 when it is missing).
    const auto find = [&words](const QString &text) {
        const QList<TPlacedWord> found = occurrences(words, text);
        TPlacedWord word = found.isEmpty() ? TPlacedWord{0, text, 0, 0, 0} : found.first();
        --word.page;
        return word;
    };
    const QString last = QStringLiteral("B%1").arg(linesB);
    QCOMPARE((QList<int>{find(QStringLiteral("A1")).page, find(QStringLiteral("B1")).page,
                         find(last).page}),
             pages);
    // Nothing is lost or drawn twice, and the paragraph after the table
    // keeps its format.
    QStringList drawn;
    for (const TPlacedWord &word : words)
        if (word.text != QStringLiteral("Filler"))
            drawn.append(word.text);
    QStringList expected;
    for (int i = 1; i <= linesA; ++i)
        expected.append(QStringLiteral("A%1").arg(i));
    for (int i = 1; i <= linesB; ++i)
        expected.append(QStringLiteral("B%1").arg(i));
    expected.append(QStringLiteral("After"));
    QCOMPARE(drawn, expected);
    QVERIFY2(find(QStringLiteral("After")).left > 250,
             qPrintable(QString::number(find(QStringLiteral("After")).left)));
}

void TestPages::finalParagraphAfterATable_takesItsLine_data() {
    QTest::addColumn<int>("rows");       // of one line each, 13.8 pt of the page's 648
    QTest::addColumn<QByteArray>("end"); // after the table's last \row
    QTest::addColumn<int>("pages");

    // Word's final paragraph mark follows the table, marked or not, and a
    // table that fills the page sends it to the next, as LibreOffice does.
    QTest::newRow("table fills the page, final paragraph marked")
        << 46 << QByteArray("\\pard\\par}") << 2;
    QTest::newRow("table fills the page, no paragraph mark") << 46 << QByteArray("}") << 2;
    QTest::newRow("room for the final paragraph") << 45 << QByteArray("\\pard\\par}") << 1;
}

void TestPages::finalParagraphAfterATable_takesItsLine() {
    QFETCH(int, rows);
    QFETCH(QByteArray, end);
    QFETCH(int, pages);
    QByteArray rtf = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Times New Roman;}}\\paperw12240"
                     "\\paperh15840\\margt1440\\margb1440\\f0\\fs24 ";
    for (int i = 0; i < rows; ++i)
        rtf += "\\trowd\\cellx3000\\cellx6000\\pard\\intbl R" + QByteArray::number(i) +
               "a\\cell R" + QByteArray::number(i) + "b\\cell\\row\n";
    const QString path = writePdfOf(rtf + end, QStringLiteral("final"));
    QCOMPARE(pdfInfo(path).value("Pages").toString(), QString::number(pages));
    QVERIFY(pageText(path, 1).contains(QStringLiteral("R%1b").arg(rows - 1)));
}

QTEST_MAIN(TestPages)
#include "tst_zirur_pages.moc"
