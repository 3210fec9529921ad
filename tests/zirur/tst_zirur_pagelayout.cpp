// The page layout's geometry: lines, heights, spacing, tab stops, list
// markers and page breaks of small documents built here, checked in twips
// against pages of the test's own. Expected places come from the metrics of
// the same fonts, so the verdict holds whichever face fontconfig picks.
#include "ZError.h"
#include "ZirurTestSupport.h"
#include "layout/PageLayout.h"
#include "model/CellSides.h"
#include "model/ParagraphDecor.h"
#include "model/ZDocument.h"
#include "rtf/RtfReader.h"

#include <QDirIterator>
#include <QFile>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextList>
#include <QTextTable>

#include <memory>

using namespace qv::zirur;
using namespace qv::zirur::layout;

namespace {

constexpr qreal cTolerance = 0.5; // twips: a rounding, far below any rule's effect
constexpr qreal cPx = 15;         // twips per model pixel
constexpr qreal cLu = 2;          // twips per model layout unit

QFont modelFont(qreal points, const QString &family = QStringLiteral("Liberation Sans")) {
    QFont font(family);
    font.setPointSizeF(points);
    return font;
}

// The font as the layout measures it, and its metrics.
QFontMetricsF twipsMetrics(qreal points = 11) {
    return QFontMetricsF(twipsFont(modelFont(points)));
}
qreal advance(const QString &text, qreal points = 11) {
    return twipsMetrics(points).horizontalAdvance(text);
}
qreal singleLine(qreal points = 11) {
    return wordLineMetrics(twipsFont(modelFont(points))).single;
}

// Every page alike, the body `lines` single lines of 11 pt text high (and a
// half more, so sums of fractions never push out a line that fits).
class TTestPages : public IPageProvider {
public:
    explicit TTestPages(TTwips width = 12000, TTwips bodyHeight = 14000) {
        FPage.size = QSizeF(width, bodyHeight + 2000);
        FPage.margins = QMarginsF(1500, 1000, 1500, 1000);
    }
    static TTestPages withLines(int lines) {
        return TTestPages(12000, (lines + 0.5) * singleLine());
    }
    TPageGeometry page(const TPageRef &ref, TPageKind) const override {
        TPageGeometry geometry = FPage;
        if (FWidths.contains(ref.section))
            geometry.size.setWidth(FWidths.value(ref.section));
        return geometry;
    }
    TPageKind kind(const TPageRef &ref) const override {
        return pageKindOf(ref, FTitlePage, FFacingPages);
    }
    const QTextDocument *frame(const TPageRef &, TPageKind kind, bool isFooter) const override {
        return FFrames.value({int(kind), isFooter});
    }
    TSectionStart sectionStart(int section) const override {
        return FStarts.value(section, TSectionStart::NewPage);
    }
    void setFrame(TPageKind kind, bool isFooter, const QTextDocument *frame) {
        FFrames.insert({int(kind), isFooter}, frame);
    }
    void setHeaderDistances(TTwips header, TTwips footer) {
        FPage.header = header;
        FPage.footer = footer;
    }
    void setKinds(bool titlePage, bool facingPages) {
        FTitlePage = titlePage;
        FFacingPages = facingPages;
    }
    void setSection(int section, TSectionStart start, TTwips width) {
        FStarts.insert(section, start);
        FWidths.insert(section, width);
    }
    TTwips left() const { return FPage.margins.left(); }
    TTwips top() const { return FPage.margins.top(); }
    TTwips textWidth() const { return FPage.body().width(); }

private:
    TPageGeometry FPage;
    QHash<QPair<int, bool>, const QTextDocument *> FFrames;
    bool FTitlePage = false, FFacingPages = false;
    QHash<int, TSectionStart> FStarts;
    QHash<int, TTwips> FWidths;
};

// A document built paragraph by paragraph, in 11 pt Liberation Sans.
class TBuilder {
public:
    TBuilder() {
        FText.setDefaultFont(modelFont(11));
        QTextOption option = FText.defaultTextOption();
        option.setTabStopDistance(48); // half an inch, as RTF's default
        FText.setDefaultTextOption(option);
    }
    QTextBlock add(const QString &text, const QTextBlockFormat &format = {},
                   const QTextCharFormat &look = {}) {
        QTextCursor cursor(&FText);
        cursor.movePosition(QTextCursor::End);
        if (FCount++ > 0)
            cursor.insertBlock(format, look);
        else {
            cursor.setBlockFormat(format);
            cursor.setBlockCharFormat(look);
        }
        cursor.insertText(text, look);
        return cursor.block();
    }
    // Plain text at the end.
    void append(const QString &text) {
        QTextCursor cursor(&FText);
        cursor.movePosition(QTextCursor::End);
        cursor.insertText(text, QTextCharFormat());
    }
    // A computed field's stored result at the end.
    void addField(const QString &code, const QString &stored) {
        QTextCursor cursor(&FText);
        cursor.movePosition(QTextCursor::End);
        QTextCharFormat look;
        look.setProperty(FieldCodeProperty, code);
        cursor.insertText(stored, look);
    }
    QTextDocument &text() { return FText; }

private:
    QTextDocument FText;
    int FCount = 0;
};

// A paragraph of `lines` forced lines.
QString linesText(int lines) {
    QStringList words;
    for (int n = 0; n < lines; ++n)
        words.append(QStringLiteral("line%1").arg(n));
    return words.join(QChar::LineSeparator);
}

// Each page as "block:lines" per paragraph fragment of its body, "tfirst+rows"
// per table fragment.
QStringList describePages(const TPageLayout &layout) {
    QStringList pages;
    for (const TPage &page : layout.pages()) {
        QStringList parts;
        for (const TBlockBox &box : page.area(TAreaKind::Body)->blocks)
            if (const auto *f = std::get_if<TParagraphFragment>(&box.box))
                parts.append(QStringLiteral("%1:%2").arg(f->blockNumber).arg(f->lines.size()));
            else if (const auto *t = std::get_if<TTableFragment>(&box.box))
                parts.append(QStringLiteral("t%1+%2").arg(t->firstRow).arg(t->rows.size()));
        pages.append(parts.join(QLatin1Char(' ')));
    }
    return pages;
}

const TParagraphFragment &fragment(const TPageLayout &layout, int page, int index) {
    const auto &blocks = layout.pages().at(size_t(page)).area(TAreaKind::Body)->blocks;
    return std::get<TParagraphFragment>(blocks.at(size_t(index)).box);
}

QStringList lineTexts(const QTextDocument &text, const TParagraphFragment &f) {
    QStringList lines;
    for (const TLineBox &line : f.lines)
        lines.append(text.toRawText().mid(line.position, line.length));
    return lines;
}

// The text an area shows, its paragraphs' lines joined by "|".
QString areaText(const TArea *area) {
    if (!area)
        return QStringLiteral("(none)");
    QStringList lines;
    for (const TBlockBox &box : area->blocks)
        if (const auto *f = std::get_if<TParagraphFragment>(&box.box))
            lines.append(f->shaped->shown);
    return lines.join(QLatin1Char('|'));
}

enum TFlag { Widow = 1, KeepNext = 2, BreakBefore = 4 };

// A table of `rows` x `columns` at the end, each cell holding `text`.
QTextTable *addTable(TBuilder &doc, int rows, int columns, const QTextTableFormat &format,
                     const QString &text) {
    QTextCursor cursor(&doc.text());
    cursor.movePosition(QTextCursor::End);
    QTextTable *table = cursor.insertTable(rows, columns, format);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c)
            table->cellAt(r, c).firstCursorPosition().insertText(text);
    return table;
}

void setCellProperty(QTextTableCell cell, int property, const QVariant &value) {
    QTextTableCellFormat look = cell.format().toTableCellFormat();
    look.setProperty(property, value);
    cell.setFormat(look);
}

const TTableFragment &tableOn(const TPageLayout &layout, int page, int index) {
    const auto &blocks = layout.pages().at(size_t(page)).area(TAreaKind::Body)->blocks;
    return std::get<TTableFragment>(blocks.at(size_t(index)).box);
}

const TParagraphFragment &cellParagraph(const TCellBox &cell) {
    return std::get<TParagraphFragment>(cell.blocks.front().box);
}

} // namespace

class TestPageLayout : public QObject {
    Q_OBJECT

private slots:
    void lineBreaks_data();
    void lineBreaks();
    void lineHeights_data();
    void lineHeights();
    void tallestRunSetsTheLine();
    void alignment_data();
    void alignment();
    void underline();
    void calibriTwinSingleLine();
    void spacing_data();
    void spacing();
    void tabStops_data();
    void tabStops();
    void leaders();
    void readFromRtf_data();
    void readFromRtf();
    void fixturesKeepEveryCharacter_data();
    void fixturesKeepEveryCharacter();
    void corpusKeepsEveryCharacter();
    void listMarkerAtItsIndents();
    void pageBreaks_data();
    void pageBreaks();
    void spaceAtPageTop_data();
    void spaceAtPageTop();
    void bordersAndShading();
    void equalBordersMakeOneBox();
    void pageFieldsInFooters();
    void headerPushesTheBody();
    void sections_data();
    void sections();
    void documentSections();
    void pageNumbersBySection();
    void framesPerPageKind_data();
    void framesPerPageKind();
    void degeneratePages_data();
    void degeneratePages();
    void hitTestAndPositionRect();
    void hitTestInTableCells();
    void relayoutShapesOnlyWhatChanged();
    void leftOutIsNamed();
    void tableGrid();
    void rowHeights_data();
    void rowHeights();
    void cellVerticalAlignment_data();
    void cellVerticalAlignment();
    void tableRowsOverPages();
    void rowSplits_data();
    void rowSplits();
    void keptWithTables_data();
    void keptWithTables();
    void cellBordersAndShading();
};

void TestPageLayout::lineBreaks_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<qreal>("width"); // of the text area
    QTest::addColumn<qreal>("left");  // indents, twips
    QTest::addColumn<qreal>("first");
    QTest::addColumn<qreal>("right");
    QTest::addColumn<QStringList>("lines");
    const QString five = QStringLiteral("word word word word word");
    const qreal word = advance(QStringLiteral("word "));
    const qreal half = advance(QStringLiteral("w")) / 2;
    const qreal two = advance(QStringLiteral("word word ")) + half;
    const qreal three = advance(QStringLiteral("word word word ")) + half;
    QTest::newRow("fits") << five << 20000.0 << 0.0 << 0.0 << 0.0 << QStringList{five};
    QTest::newRow("two words a line")
        << five << two << 0.0 << 0.0 << 0.0 << QStringList{"word word ", "word word ", "word"};
    QTest::newRow("first line indented")
        << five << two << 0.0 << word << 0.0 << QStringList{"word ", "word word ", "word word"};
    QTest::newRow("both sides indented") << five << three + 1000 << 500.0 << 0.0 << 500.0
                                         << QStringList{"word word word ", "word word"};
    QTest::newRow("hanging indent")
        << five << three << word << -word << 0.0 << QStringList{"word word word ", "word word"};
    QTest::newRow("forced line") << QStringLiteral("word\u2028word") << 20000.0 << 0.0 << 0.0 << 0.0
                                 << QStringList{QStringLiteral("word\u2028"), "word"};
}

void TestPageLayout::lineBreaks() {
    QFETCH(QString, text);
    QFETCH(qreal, width);
    QFETCH(qreal, left);
    QFETCH(qreal, first);
    QFETCH(qreal, right);
    QFETCH(QStringList, lines);
    TBuilder doc;
    QTextBlockFormat format;
    format.setLeftMargin(left / cLu);
    format.setTextIndent(first / cLu);
    format.setRightMargin(right / cLu);
    doc.add(text, format);
    const TTestPages pages(width + 3000);
    TPageLayout layout(doc.text(), pages);
    layout.layout();
    const TParagraphFragment &f = fragment(layout, 0, 0);
    QCOMPARE(lineTexts(doc.text(), f), lines);
    QVERIFY(std::abs(f.lines.front().rect.left() - (pages.left() + left + first)) < cTolerance);
    if (f.lines.size() > 1)
        QVERIFY(std::abs(f.lines[1].rect.left() - (pages.left() + left)) < cTolerance);
    for (const TLineBox &line : f.lines)
        QVERIFY(line.rect.right() <= pages.left() + width - right + cTolerance);
}

void TestPageLayout::lineHeights_data() {
    QTest::addColumn<int>("type");
    QTest::addColumn<qreal>("value"); // as the model keeps it: percent or pixels
    QTest::addColumn<qreal>("ofSingle");
    QTest::addColumn<qreal>("twips");
    QTest::addColumn<bool>("exact");
    const qreal pxPerPt = 96.0 / 72.0;
    QTest::newRow("single") << int(QTextBlockFormat::SingleHeight) << 0.0 << 1.0 << 0.0 << false;
    QTest::newRow("multiple 1.15")
        << int(QTextBlockFormat::ProportionalHeight) << 115.0 << 1.15 << 0.0 << false;
    QTest::newRow("double") << int(QTextBlockFormat::ProportionalHeight) << 200.0 << 2.0 << 0.0
                            << false;
    QTest::newRow("exact 20 pt") << int(QTextBlockFormat::FixedHeight) << 20 * pxPerPt << 0.0
                                 << 400.0 << true;
    QTest::newRow("exact below the font")
        << int(QTextBlockFormat::FixedHeight) << 6 * pxPerPt << 0.0 << 120.0 << true;
    QTest::newRow("at least, less than single")
        << int(QTextBlockFormat::MinimumHeight) << 5 * pxPerPt << 1.0 << 0.0 << false;
    QTest::newRow("at least 40 pt")
        << int(QTextBlockFormat::MinimumHeight) << 40 * pxPerPt << 0.0 << 800.0 << false;
}

void TestPageLayout::lineHeights() {
    QFETCH(int, type);
    QFETCH(qreal, value);
    QFETCH(qreal, ofSingle);
    QFETCH(qreal, twips);
    QFETCH(bool, exact);
    TBuilder doc;
    QTextBlockFormat format;
    if (type != QTextBlockFormat::SingleHeight)
        format.setLineHeight(value, type);
    doc.add(linesText(3), format);
    const TTestPages pages;
    TPageLayout layout(doc.text(), pages);
    layout.layout();
    const TParagraphFragment &f = fragment(layout, 0, 0);
    const qreal height = ofSingle * singleLine() + twips;
    QCOMPARE(f.lines.size(), size_t(3));
    for (size_t n = 0; n < 3; ++n) {
        const TLineBox &line = f.lines[n];
        QVERIFY2(
            std::abs(line.rect.height() - height) < cTolerance,
            qPrintable(
                QStringLiteral("line %1: %2, not %3").arg(n).arg(line.rect.height()).arg(height)));
        QVERIFY(std::abs(line.rect.top() - (pages.top() + qreal(n) * height)) < cTolerance);
        // The text sits at the line's foot (exact lines: Word's four fifths).
        const qreal descent = wordLineMetrics(twipsFont(modelFont(11))).descent;
        const qreal baseline =
            exact ? line.rect.top() + 0.8 * height : line.rect.bottom() - descent;
        QVERIFY(std::abs(line.baseline - baseline) < cTolerance);
    }
    QVERIFY(std::abs(f.rect.height() - 3 * height) < cTolerance);
}

void TestPageLayout::tallestRunSetsTheLine() {
    // A 22 pt word among 11 pt text makes its line a 22 pt one, and only that line.
    TBuilder doc;
    QTextCharFormat big;
    big.setFont(modelFont(22));
    const QTextBlock block = doc.add(QStringLiteral("small "));
    QTextCursor cursor(block);
    cursor.movePosition(QTextCursor::EndOfBlock);
    cursor.insertText(QStringLiteral("big"), big);
    cursor.insertText(QStringLiteral("\u2028small"), QTextCharFormat());
    const TTestPages pages;
    TPageLayout layout(doc.text(), pages);
    layout.layout();
    const TParagraphFragment &f = fragment(layout, 0, 0);
    QCOMPARE(f.lines.size(), size_t(2));
    QVERIFY(std::abs(f.lines[0].rect.height() - singleLine(22)) < cTolerance);
    QVERIFY(std::abs(f.lines[1].rect.height() - singleLine(11)) < cTolerance);
    QVERIFY(f.lines[0].runs.size() >= 2);
    QCOMPARE(f.lines[0].runs[1].font.pixelSize(), 440);
    // Word's single line holds at least what the font draws above and below.
    const QFontMetricsF qt = twipsMetrics(11);
    QVERIFY(singleLine(11) >= qt.ascent() + qt.descent() - cTolerance);
}

void TestPageLayout::alignment_data() {
    QTest::addColumn<int>("align");
    QTest::addColumn<qreal>("where"); // of the free room left of the text: 0, 0.5, 1
    QTest::newRow("left") << int(Qt::AlignLeft) << 0.0;
    QTest::newRow("centred") << int(Qt::AlignHCenter) << 0.5;
    QTest::newRow("right") << int(Qt::AlignRight) << 1.0;
}

void TestPageLayout::alignment() {
    // Between the indents, a short line stands where its alignment puts it.
    QFETCH(int, align);
    QFETCH(qreal, where);
    TBuilder doc;
    QTextBlockFormat format;
    format.setAlignment(Qt::Alignment(align));
    format.setLeftMargin(500);  // 1000 twips
    format.setRightMargin(250); // 500 twips
    const QString text = QStringLiteral("short");
    const QTextBlock block = doc.add(text, format);
    const TTestPages pages;
    TPageLayout layout(doc.text(), pages);
    layout.layout();
    const qreal start = layout.positionRect(block.position()).x() - pages.left();
    const qreal end = layout.positionRect(block.position() + int(text.size())).x() - pages.left();
    QVERIFY(std::abs(end - start - advance(text)) < cTolerance);
    const qreal free = pages.textWidth() - 1000 - 500 - advance(text);
    QVERIFY2(std::abs(start - (1000 + where * free)) < cTolerance,
             qPrintable(QString::number(start)));
    const TTextRun &run = fragment(layout, 0, 0).lines.front().runs.front();
    QVERIFY(std::abs(run.x - pages.left() - start) < cTolerance);
}

void TestPageLayout::underline() {
    // An underlined run gets a line under its own width, below the baseline.
    TBuilder doc;
    const QTextBlock block = doc.add(QStringLiteral("plain "));
    QTextCharFormat underlined;
    underlined.setFontUnderline(true);
    QTextCursor cursor(block);
    cursor.movePosition(QTextCursor::EndOfBlock);
    cursor.insertText(QStringLiteral("marked"), underlined);
    const TTestPages pages;
    TPageLayout layout(doc.text(), pages);
    layout.layout();
    const TLineBox &line = fragment(layout, 0, 0).lines.front();
    QCOMPARE(line.decorations.size(), size_t(1));
    const TDecoration &d = line.decorations.front();
    QCOMPARE(d.kind, TDecorKind::Underline);
    QVERIFY(std::abs(d.rect.left() - layout.positionRect(block.position() + 6).x()) < cTolerance);
    QVERIFY(std::abs(d.rect.right() - layout.positionRect(block.position() + 12).x()) < cTolerance);
    QVERIFY(d.rect.top() > line.baseline);
    QVERIFY(d.rect.bottom() <= line.rect.bottom() + cTolerance);
}

void TestPageLayout::calibriTwinSingleLine() {
    // Calibri's (and its metric twin Carlito's) single line is its Windows
    // ascent and descent, 1950 + 550 of 2048 units: 13.43 pt at 11 pt, where
    // Qt's line spacing adds the whole line gap.
    const QFont font = modelFont(11, QStringLiteral("Carlito"));
    if (QFontInfo(font).family() != QLatin1String("Carlito"))
        QSKIP("Carlito (fonts-crosextra-carlito) is not installed");
    const qreal single = wordLineMetrics(twipsFont(font)).single;
    QVERIFY2(std::abs(single - 220.0 * 2500 / 2048) < 1.0, qPrintable(QString::number(single)));
    QVERIFY(single < QFontMetricsF(twipsFont(font)).lineSpacing());
}

void TestPageLayout::spacing_data() {
    QTest::addColumn<qreal>("before1"); // pixels, as the model keeps them
    QTest::addColumn<qreal>("after1");
    QTest::addColumn<qreal>("before2");
    QTest::addColumn<int>("style1"); // contextual spacing's style, -1 none
    QTest::addColumn<int>("style2");
    QTest::addColumn<qreal>("gap"); // twips between the two paragraphs' lines
    QTest::newRow("after and before summed") << 0.0 << 10.0 << 6.0 << -1 << -1 << 240.0;
    QTest::newRow("first paragraph keeps its space before") << 8.0 << 0.0 << 0.0 << -1 << -1 << 0.0;
    QTest::newRow("contextual, same style") << 0.0 << 10.0 << 6.0 << 3 << 3 << 0.0;
    QTest::newRow("contextual, other styles") << 0.0 << 10.0 << 6.0 << 3 << 4 << 240.0;
    QTest::newRow("contextual on one side only") << 0.0 << 10.0 << 6.0 << 3 << -1 << 240.0;
}

void TestPageLayout::spacing() {
    QFETCH(qreal, before1);
    QFETCH(qreal, after1);
    QFETCH(qreal, before2);
    QFETCH(int, style1);
    QFETCH(int, style2);
    QFETCH(qreal, gap);
    TBuilder doc;
    QTextBlockFormat first, second;
    first.setTopMargin(before1);
    first.setBottomMargin(after1);
    second.setTopMargin(before2);
    if (style1 >= 0)
        first.setProperty(ContextualSpaceProperty, style1);
    if (style2 >= 0)
        second.setProperty(ContextualSpaceProperty, style2);
    doc.add(linesText(2), first);
    doc.add(linesText(1), second);
    const TTestPages pages;
    TPageLayout layout(doc.text(), pages);
    layout.layout();
    const TParagraphFragment &a = fragment(layout, 0, 0);
    const TParagraphFragment &b = fragment(layout, 0, 1);
    QVERIFY(std::abs(a.lines.front().rect.top() - (pages.top() + before1 * cPx)) < cTolerance);
    const qreal between = b.lines.front().rect.top() - a.lines.back().rect.bottom();
    QVERIFY2(std::abs(between - gap) < cTolerance, qPrintable(QString::number(between)));
}

void TestPageLayout::tabStops_data() {
    QTest::addColumn<qreal>("left"); // indents, twips
    QTest::addColumn<qreal>("first");
    QTest::addColumn<QList<QTextOption::Tab>>("stops"); // pixels from the margin
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("from"); // the characters probed
    QTest::addColumn<int>("to");
    QTest::addColumn<qreal>("anchor"); // 0 their start, 1 their end, 0.5 their middle
    QTest::addColumn<qreal>("at");     // twips from the margin
    using T = QTextOption::Tab;
    const QString amount = QStringLiteral("\t1234.50");
    QTest::newRow("left stop counted from the margin")
        << 1440.0 << 0.0 << QList<T>{T(192, QTextOption::LeftTab)} << "a\tb" << 2 << 3 << 0.0
        << 2880.0;
    QTest::newRow("stop behind the indent: the next default one")
        << 1440.0 << 0.0 << QList<T>{T(48, QTextOption::LeftTab)} << "\tb" << 1 << 2 << 0.0
        << 2160.0;
    QTest::newRow("first line indented: its stop from the margin")
        << 720.0 << 720.0 << QList<T>{T(192, QTextOption::LeftTab)} << "a\tb\u2028c\td" << 2 << 3
        << 0.0 << 2880.0;
    QTest::newRow("first line indented: the next line's stop from the margin")
        << 720.0 << 720.0 << QList<T>{T(192, QTextOption::LeftTab)} << "a\tb\u2028c\td" << 6 << 7
        << 0.0 << 2880.0;
    QTest::newRow("default stops of an indented paragraph from the margin")
        << 1000.0 << 0.0 << QList<T>{} << "a\tb" << 2 << 3 << 0.0 << 1440.0;
    QTest::newRow("default stops from the margin")
        << 0.0 << 0.0 << QList<T>{} << "a\tb" << 2 << 3 << 0.0 << 720.0;
    QTest::newRow("hanging indent is a stop")
        << 1440.0 << -1440.0 << QList<T>{} << "1.\tText" << 3 << 4 << 0.0 << 1440.0;
    QTest::newRow("right stop") << 0.0 << 0.0 << QList<T>{T(288, QTextOption::RightTab)} << amount
                                << 1 << 8 << 1.0 << 4320.0;
    QTest::newRow("centre stop") << 0.0 << 0.0 << QList<T>{T(288, QTextOption::CenterTab)} << amount
                                 << 1 << 8 << 0.5 << 4320.0;
    QTest::newRow("decimal stop") << 0.0 << 0.0
                                  << QList<T>{T(288, QTextOption::DelimiterTab, QLatin1Char('.'))}
                                  << amount << 5 << 6 << 0.0 << 4320.0;
}

void TestPageLayout::tabStops() {
    QFETCH(qreal, left);
    QFETCH(qreal, first);
    QFETCH(QList<QTextOption::Tab>, stops);
    QFETCH(QString, text);
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(qreal, anchor);
    QFETCH(qreal, at);
    TBuilder doc;
    QTextBlockFormat format;
    format.setLeftMargin(left / cLu);
    format.setTextIndent(first / cLu);
    format.setTabPositions(stops);
    const QTextBlock block = doc.add(text, format);
    const TTestPages pages;
    TPageLayout layout(doc.text(), pages);
    layout.layout();
    const qreal start = layout.positionRect(block.position() + from).x();
    const qreal end = layout.positionRect(block.position() + to).x();
    const qreal x = start + anchor * (end - start) - pages.left();
    QVERIFY2(std::abs(x - at) < cTolerance, qPrintable(QString::number(x)));
}

void TestPageLayout::leaders() {
    // A dot leader fills the gap before a right stop; a stop without one leaves it empty.
    TBuilder doc;
    QTextBlockFormat format;
    format.setTabPositions(
        {QTextOption::Tab(96, QTextOption::LeftTab), QTextOption::Tab(400, QTextOption::RightTab)});
    setTabLeaders(format, {TTabLeader::None, TTabLeader::Dot});
    const QTextBlock block = doc.add(QStringLiteral("a\tName\t12.50"), format);
    const TTestPages pages;
    TPageLayout layout(doc.text(), pages);
    layout.layout();
    const TLineBox &line = fragment(layout, 0, 0).lines.front();
    QCOMPARE(line.decorations.size(), size_t(1));
    const TDecoration &leader = line.decorations.front();
    QCOMPARE(leader.kind, TDecorKind::Leader);
    QCOMPARE(leader.leader, TTabLeader::Dot);
    QVERIFY(std::abs(leader.rect.left() - layout.positionRect(block.position() + 6).x()) <
            cTolerance);
    QVERIFY(std::abs(leader.rect.right() - layout.positionRect(block.position() + 7).x()) <
            cTolerance);
    QVERIFY(std::abs(layout.positionRect(block.position() + 12).x() - pages.left() - 6000) <
            cTolerance);
}

void TestPageLayout::readFromRtf_data() {
    // Paragraphs as the RTF reader builds them (its indents, placed tab
    // stops, list items), probed as tabStops() probes them.
    QTest::addColumn<QByteArray>("body"); // after the header, one or more paragraphs
    QTest::addColumn<int>("block");
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<qreal>("anchor");
    QTest::addColumn<qreal>("at"); // twips from the margin
    QTest::newRow("indented, stop from the margin")
        << QByteArray("\\pard\\li1440\\tx2880 a\\tab b\\par") << 0 << 2 << 3 << 0.0 << 2880.0;
    QTest::newRow("hanging indent before a set stop")
        << QByteArray("\\pard\\fi-720\\li1440\\tx2880 1.\\tab Text\\par") << 0 << 3 << 4 << 0.0
        << 1440.0;
    QTest::newRow("right stop") << QByteArray("\\pard\\tqr\\tldot\\tx5000 Name\\tab 12\\par") << 0
                                << 5 << 7 << 1.0 << 5000.0;
    QTest::newRow("first line indented, default stop")
        << QByteArray("\\pard\\fi500 a\\tab b\\par") << 0 << 2 << 3 << 0.0 << 720.0;
    QTest::newRow("list item's text at its indent")
        << QByteArray("{\\pntext\\f0 1.\\tab}{\\*\\pn\\pnlvlbody\\pndec\\pnstart1\\pnindent720}"
                      "\\fi-720\\li1440 Item\\par")
        << 0 << 0 << 1 << 0.0 << 1440.0;
}

void TestPageLayout::readFromRtf() {
    QFETCH(QByteArray, body);
    QFETCH(int, block);
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(qreal, anchor);
    QFETCH(qreal, at);
    const QByteArray rtf =
        "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fswiss Arial;}}\\f0\\fs22 " + body + "}";
    const std::unique_ptr<TDocument> document = readRtf(rtf, QStringLiteral("case.rtf"));
    const TTestPages pages;
    TPageLayout layout(*document->text(), pages);
    layout.layout();
    QVERIFY(layout.unhandled().isEmpty());
    const int position = document->text()->findBlockByNumber(block).position();
    const qreal start = layout.positionRect(position + from).x();
    const qreal end = layout.positionRect(position + to).x();
    const qreal x = start + anchor * (end - start) - pages.left();
    QVERIFY2(std::abs(x - at) < cTolerance, qPrintable(QString::number(x)));
}

void TestPageLayout::fixturesKeepEveryCharacter_data() {
    QTest::addColumn<QString>("file");
    for (const char *name :
         {"letter.rtf", "w_codepages.rtf", "w_fields_links.rtf", "w_image.rtf", "w_lists.rtf",
          "w_page_header.rtf", "w_tables.rtf", "pagebreaks/keep_with_next.rtf",
          "pagebreaks/space_after_over_a_break.rtf", "pagebreaks/widow_control.rtf"})
        QTest::newRow(name) << QString::fromLatin1(name);
}

namespace {

// Reads an RTF file, lays it out on its own sections' pages and fails the
// test unless every character of the body's paragraphs and of its tables'
// cells is on a line once and no line stands above its page's body.
void checkEveryCharacter(const QString &path) {
    QFile source(path);
    QVERIFY2(source.open(QIODevice::ReadOnly), qPrintable(path));
    std::unique_ptr<TDocument> document;
    try {
        document = readRtf(source.readAll(), path);
    } catch (const EZirurError &) {
        return; // refused by the reader: nothing to lay out (its own tests judge that)
    }
    const TDocumentPages pages(*document);
    TPageLayout layout(*document->text(), pages);
    layout.layout();
    int expected = 0;
    const QTextFrame *root = document->text()->rootFrame();
    for (auto it = root->begin(); !it.atEnd(); ++it) {
        if (const auto *table = qobject_cast<const QTextTable *>(it.currentFrame())) {
            for (int r = 0; r < table->rows(); ++r)
                for (int c = 0; c < table->columns(); ++c) {
                    const QTextTableCell cell = table->cellAt(r, c);
                    if (cell.row() != r || cell.column() != c)
                        continue;
                    for (auto in = cell.begin(); !in.atEnd(); ++in)
                        if (!in.currentFrame())
                            expected += in.currentBlock().length() - 1;
                }
        } else if (!it.currentFrame()) {
            expected += it.currentBlock().length() - 1;
        }
    }
    int placed = 0;
    const auto count = [&](const std::vector<TBlockBox> &blocks, const QRectF &area,
                           const auto &self) -> void {
        for (const TBlockBox &box : blocks) {
            if (const auto *f = std::get_if<TParagraphFragment>(&box.box)) {
                for (const TLineBox &line : f->lines) {
                    placed += line.length;
                    QVERIFY2(line.rect.top() >= area.top() - cTolerance, qPrintable(path));
                }
            } else if (const auto *t = std::get_if<TTableFragment>(&box.box)) {
                for (const TRowBox &row : t->rows)
                    if (!row.repeatedHeader)
                        for (const TCellBox &cell : row.cells)
                            self(cell.blocks, area, self);
            }
        }
    };
    for (const TPage &page : layout.pages()) {
        const TArea *body = page.area(TAreaKind::Body);
        count(body->blocks, body->rect, count);
    }
    QVERIFY2(placed == expected, qPrintable(QStringLiteral("%1: %2 characters placed, not %3")
                                                .arg(path)
                                                .arg(placed)
                                                .arg(expected)));
}

} // namespace

void TestPageLayout::fixturesKeepEveryCharacter() {
    // The fixture letters, read as the library reads them.
    QFETCH(QString, file);
    checkEveryCharacter(zirurtest::dataPath(file));
}

void TestPageLayout::corpusKeepsEveryCharacter() {
    // The shared corpus's real files from other projects, the same way.
    QV_REQUIRE_RTF_CORPUS();
    int files = 0;
    QDirIterator it(zirurtest::corpusPath(), {QStringLiteral("*.rtf")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        checkEveryCharacter(it.next());
        if (QTest::currentTestFailed())
            return;
        ++files;
    }
    QVERIFY(files >= 60);
}

void TestPageLayout::listMarkerAtItsIndents() {
    // The item's own indents place the marker at the first line's start and
    // its text at the left indent, whatever Qt's list indent would say.
    TBuilder doc;
    QTextBlockFormat format;
    format.setProperty(ListIndentsProperty, QPointF(720, -360)); // layout units
    const QTextBlock block = doc.add(QStringLiteral("Item"), format);
    QTextListFormat list;
    list.setStyle(QTextListFormat::ListDecimal);
    list.setIndent(3);
    QTextCursor(block).createList(list);
    const TTestPages pages;
    TPageLayout layout(doc.text(), pages);
    layout.layout();
    const TLineBox &line = fragment(layout, 0, 0).lines.front();
    QVERIFY(line.runs.size() >= 2);
    QCOMPARE(line.runs.front().length, 0); // the marker is no text of the document
    QVERIFY(std::abs(line.runs.front().x - (pages.left() + 720)) < cTolerance);
    QVERIFY(std::abs(layout.positionRect(block.position()).x() - (pages.left() + 1440)) <
            cTolerance);
    QCOMPARE(line.position, block.position());
}

void TestPageLayout::pageBreaks_data() {
    QTest::addColumn<QList<int>>("lines"); // per paragraph
    QTest::addColumn<QList<int>>("flags"); // TFlag per paragraph
    QTest::addColumn<int>("pageLines");
    QTest::addColumn<QStringList>("pages");
    QTest::newRow("all fit") << QList<int>{3, 3} << QList<int>{0, 0} << 10
                             << QStringList{"0:3 1:3"};
    QTest::newRow("split between lines")
        << QList<int>{8, 4} << QList<int>{0, 0} << 10 << QStringList{"0:8 1:2", "1:2"};
    QTest::newRow("widow control moves two lines")
        << QList<int>{6, 5} << QList<int>{0, Widow} << 10 << QStringList{"0:6 1:3", "1:2"};
    QTest::newRow("orphan: the paragraph moves")
        << QList<int>{9, 4} << QList<int>{0, Widow} << 10 << QStringList{"0:9", "1:4"};
    QTest::newRow("three lines, two fit: all move")
        << QList<int>{8, 3} << QList<int>{0, Widow} << 10 << QStringList{"0:8", "1:3"};
    QTest::newRow("orphan kept without widow control")
        << QList<int>{9, 4} << QList<int>{0, 0} << 10 << QStringList{"0:9 1:1", "1:3"};
    QTest::newRow("keep with next moves a heading")
        << QList<int>{8, 1, 3} << QList<int>{0, KeepNext, Widow} << 10
        << QStringList{"0:8", "1:1 2:3"};
    QTest::newRow("two headings kept with the text")
        << QList<int>{7, 1, 1, 3} << QList<int>{0, KeepNext, KeepNext, Widow} << 10
        << QStringList{"0:7", "1:1 2:1 3:3"};
    QTest::newRow("heading that fits with the text's first lines stays")
        << QList<int>{6, 1, 5} << QList<int>{0, KeepNext, Widow} << 10
        << QStringList{"0:6 1:1 2:3", "2:2"};
    QTest::newRow("a kept chain from the page's top breaks where it must")
        << QList<int>{1, 1, 4} << QList<int>{KeepNext, KeepNext, Widow} << 3
        << QStringList{"0:1 1:1", "2:2", "2:2"};
    QTest::newRow("page break before")
        << QList<int>{2, 2} << QList<int>{0, BreakBefore} << 10 << QStringList{"0:2", "1:2"};
    QTest::newRow("page break before the first paragraph: no empty page")
        << QList<int>{2} << QList<int>{BreakBefore} << 10 << QStringList{"0:2"};
    QTest::newRow("paragraph over three pages")
        << QList<int>{25} << QList<int>{0} << 10 << QStringList{"0:10", "0:10", "0:5"};
    QTest::newRow("paragraph over three pages, widow kept")
        << QList<int>{21} << QList<int>{Widow} << 10 << QStringList{"0:10", "0:9", "0:2"};
}

void TestPageLayout::pageBreaks() {
    QFETCH(QList<int>, lines);
    QFETCH(QList<int>, flags);
    QFETCH(int, pageLines);
    QFETCH(QStringList, pages);
    TBuilder doc;
    for (qsizetype n = 0; n < lines.size(); ++n) {
        QTextBlockFormat format;
        if (flags[n] & Widow)
            format.setProperty(WidowControlProperty, true);
        if (flags[n] & KeepNext)
            format.setProperty(KeepWithNextProperty, true);
        if (flags[n] & BreakBefore)
            format.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
        doc.add(linesText(lines[n]), format);
    }
    const TTestPages provider = TTestPages::withLines(pageLines);
    TPageLayout layout(doc.text(), provider);
    layout.layout();
    QCOMPARE(describePages(layout), pages);
    // Every page's body starts at its top.
    for (size_t n = 0; n < layout.pages().size(); ++n)
        QVERIFY(std::abs(fragment(layout, int(n), 0).lines.front().rect.top() - provider.top()) <
                cTolerance);
}

void TestPageLayout::spaceAtPageTop_data() {
    QTest::addColumn<bool>("breakBefore");
    QTest::addColumn<qreal>("top"); // the second page's first line, twips below the margin
    QTest::newRow("the page before filled: space dropped") << false << 0.0;
    QTest::newRow("a break the file asks for: space kept") << true << 150.0;
}

void TestPageLayout::spaceAtPageTop() {
    QFETCH(bool, breakBefore);
    QFETCH(qreal, top);
    TBuilder doc;
    doc.add(linesText(breakBefore ? 2 : 10));
    QTextBlockFormat format;
    format.setTopMargin(10);
    if (breakBefore)
        format.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
    doc.add(linesText(2), format);
    const TTestPages provider = TTestPages::withLines(10);
    TPageLayout layout(doc.text(), provider);
    layout.layout();
    QCOMPARE(layout.pages().size(), size_t(2));
    const qreal y = fragment(layout, 1, 0).lines.front().rect.top() - provider.top();
    QVERIFY2(std::abs(y - top) < cTolerance, qPrintable(QString::number(y)));
}

void TestPageLayout::bordersAndShading() {
    // A boxed, shaded paragraph: its text moves down by the top line and its
    // space, the next paragraph by the bottom ones; the shading spans the
    // indents, the side lines stand outside them.
    TBuilder doc;
    QTextBlockFormat boxed;
    boxed.setLeftMargin(360);
    boxed.setBackground(QColor(Qt::yellow));
    TParaBorders borders;
    for (TParaBorder &side : borders)
        side = {QTextFrameFormat::BorderStyle_Solid, 2, QColor(Qt::red), 4};
    setParaBorders(boxed, borders);
    doc.add(linesText(1), boxed);
    doc.add(linesText(1));
    const TTestPages pages;
    TPageLayout layout(doc.text(), pages);
    layout.layout();
    const TParagraphFragment &a = fragment(layout, 0, 0);
    const TParagraphFragment &b = fragment(layout, 0, 1);
    const qreal room = (2 + 4) * cPx;
    QVERIFY(std::abs(a.lines.front().rect.top() - (pages.top() + room)) < cTolerance);
    QVERIFY(std::abs(b.lines.front().rect.top() - (a.lines.back().rect.bottom() + room)) <
            cTolerance);
    QCOMPARE(a.decorations.size(), size_t(5));
    QVERIFY(b.decorations.empty());
    const TDecoration &shading = a.decorations.front();
    QCOMPARE(shading.kind, TDecorKind::Shading);
    QVERIFY(std::abs(shading.rect.left() - (pages.left() + 720)) < cTolerance);
    QVERIFY(std::abs(shading.rect.right() - (pages.left() + pages.textWidth())) < cTolerance);
    for (const TDecoration &d : a.decorations) {
        if (d.kind != TDecorKind::Border || d.side != BorderLeft)
            continue;
        QVERIFY(std::abs(d.rect.right() - (shading.rect.left() - 4 * cPx)) < cTolerance);
        QCOMPARE(d.color, QColor(Qt::red));
    }
}

void TestPageLayout::pageFieldsInFooters() {
    // Each page's footer shows its own number and the count of the pages,
    // which is known only once the body is laid out; the body keeps the
    // stored results. The footer's last line ends at its distance from the
    // page's bottom edge.
    TBuilder footer;
    footer.add(QStringLiteral("Seite "));
    footer.addField(QStringLiteral("PAGE"), QStringLiteral("1"));
    footer.append(QStringLiteral(" von "));
    footer.addField(QStringLiteral("NUMPAGES"), QStringLiteral("1"));
    TBuilder doc;
    doc.add(linesText(15));
    TTestPages provider = TTestPages::withLines(10);
    provider.setHeaderDistances(500, 400);
    provider.setFrame(TPageKind::All, true, &footer.text());
    TPageLayout layout(doc.text(), provider);
    layout.layout();
    QCOMPARE(layout.pages().size(), size_t(2));
    for (const int page : {0, 1}) {
        const TPage &at = layout.pages()[size_t(page)];
        QCOMPARE(areaText(at.area(TAreaKind::Footer)),
                 QStringLiteral("Seite %1 von 2").arg(page + 1));
        QVERIFY(!at.area(TAreaKind::Header));
        const TArea *foot = at.area(TAreaKind::Footer);
        const auto &line = std::get<TParagraphFragment>(foot->blocks.back().box).lines.back();
        QVERIFY(std::abs(line.rect.bottom() - (at.size.height() - 400)) < cTolerance);
        QVERIFY(std::abs(foot->rect.bottom() - line.rect.bottom()) < cTolerance);
    }
    QCOMPARE(footer.text().toPlainText(), QStringLiteral("Seite 1 von 1"));
}

void TestPageLayout::headerPushesTheBody() {
    // A header of one line stays in the top margin; one of eight lines
    // reaches past it and the body starts below it, with fewer lines a page.
    TBuilder shortHeader, tallHeader;
    shortHeader.add(QStringLiteral("Letterhead"));
    tallHeader.add(linesText(8));
    TBuilder doc;
    doc.add(linesText(30));
    for (const bool tall : {false, true}) {
        TTestPages provider = TTestPages::withLines(10);
        provider.setHeaderDistances(300, 300);
        provider.setFrame(TPageKind::All, false, tall ? &tallHeader.text() : &shortHeader.text());
        TPageLayout layout(doc.text(), provider);
        layout.layout();
        const TPage &first = layout.pages().front();
        const TArea *header = first.area(TAreaKind::Header);
        QVERIFY(header);
        QVERIFY(std::abs(header->rect.top() - 300) < cTolerance);
        QVERIFY(std::abs(header->rect.height() - (tall ? 8 : 1) * singleLine()) < cTolerance);
        const TTwips bodyTop = first.area(TAreaKind::Body)->rect.top();
        QVERIFY(std::abs(bodyTop - std::max(provider.top(), header->rect.bottom())) < cTolerance);
        QCOMPARE(bodyTop > provider.top(), tall);
        const TTwips room = first.area(TAreaKind::Body)->rect.bottom() - bodyTop;
        const auto lines = size_t(std::floor(room / singleLine()));
        QCOMPARE(lines < 10, tall);
        QCOMPARE(fragment(layout, 0, 0).lines.size(), lines);
    }
}

void TestPageLayout::sections_data() {
    QTest::addColumn<int>("before"); // lines of the first section's paragraph
    QTest::addColumn<int>("start");  // TSectionStart of the second section
    QTest::addColumn<QStringList>("pages");
    QTest::addColumn<QList<int>>("sections"); // of each page
    const int newPage = int(TSectionStart::NewPage);
    QTest::newRow("on a new page") << 2 << newPage << QStringList{"0:2", "1:2"} << QList<int>{0, 1};
    QTest::newRow("continuous") << 2 << int(TSectionStart::Continuous) << QStringList{"0:2 1:2"}
                                << QList<int>{0};
    QTest::newRow("on an odd page: an empty one between")
        << 2 << int(TSectionStart::OddPage) << QStringList{"0:2", "", "1:2"} << QList<int>{0, 1, 1};
    QTest::newRow("on an even page")
        << 2 << int(TSectionStart::EvenPage) << QStringList{"0:2", "1:2"} << QList<int>{0, 1};
    QTest::newRow("after a full page: no empty page")
        << 10 << newPage << QStringList{"0:10", "1:2"} << QList<int>{0, 1};
}

void TestPageLayout::sections() {
    // The second section starts where its start says, on pages of its own
    // width, numbered from 0 within it.
    QFETCH(int, before);
    QFETCH(int, start);
    QFETCH(QStringList, pages);
    QFETCH(QList<int>, sections);
    TBuilder doc;
    doc.add(linesText(before));
    QTextBlockFormat second;
    second.setProperty(SectionStartProperty, 1);
    doc.add(linesText(2), second);
    TTestPages provider = TTestPages::withLines(10);
    provider.setSection(1, TSectionStart(start), 9000);
    TPageLayout layout(doc.text(), provider);
    layout.layout();
    QCOMPARE(describePages(layout), pages);
    QList<int> shown;
    int sectionPage = -1, lastSection = -1;
    for (const TPage &page : layout.pages()) {
        shown.append(page.section);
        sectionPage = page.section == lastSection ? sectionPage + 1 : 0;
        lastSection = page.section;
        QCOMPARE(page.sectionPage, sectionPage);
        QCOMPARE(page.size.width(), page.section == 1 ? 9000.0 : 12000.0);
    }
    QCOMPARE(shown, sections);
}

void TestPageLayout::documentSections() {
    // A document's own sections: each its page size, a title page of its
    // own header, and a section without a footer showing the one before's.
    TDocument document;
    QTextCursor cursor(document.text());
    cursor.insertText(QStringLiteral("first section"));
    QTextBlockFormat second;
    second.setProperty(SectionStartProperty, 1);
    cursor.insertBlock(second);
    cursor.insertText(QStringLiteral("second section"));
    const auto frameOf = [](const QString &text) {
        auto frame = std::make_unique<QTextDocument>();
        QTextCursor(frame.get()).insertText(text);
        return frame;
    };
    document.titlePage = true;
    document.firstHeader = frameOf(QStringLiteral("title"));
    document.header = frameOf(QStringLiteral("header one"));
    document.footer = frameOf(QStringLiteral("footer one"));
    document.sections.emplace_back();
    TSection &next = document.sections.back();
    next.page.sizePt = QSizeF(400, 600);
    next.header = frameOf(QStringLiteral("header two"));
    const TDocumentPages pages(document);
    TPageLayout layout(*document.text(), pages);
    layout.layout();
    QCOMPARE(layout.pages().size(), size_t(2));
    const TPage &a = layout.pages()[0];
    const TPage &b = layout.pages()[1];
    QCOMPARE(a.kind, TPageKind::First);
    QCOMPARE(areaText(a.area(TAreaKind::Header)), QStringLiteral("title"));
    QCOMPARE(areaText(a.area(TAreaKind::Footer)), QStringLiteral("(none)"));
    QCOMPARE(b.size, QSizeF(400 * 20, 600 * 20));
    QCOMPARE(areaText(b.area(TAreaKind::Header)), QStringLiteral("header two"));
    QCOMPARE(areaText(b.area(TAreaKind::Footer)), QStringLiteral("footer one"));
    QCOMPARE(areaText(b.area(TAreaKind::Body)), QStringLiteral("second section"));
}

void TestPageLayout::pageNumbersBySection() {
    // The second section restarts at 5 in roman numerals, the third goes on
    // from it; the footer shows each page's number in its section's format,
    // SECTIONPAGES its section's count, NUMPAGES the document's.
    TDocument document;
    QTextCursor cursor(document.text());
    cursor.insertText(linesText(1));
    for (const int section : {1, 2}) {
        QTextBlockFormat start;
        start.setProperty(SectionStartProperty, section);
        cursor.insertBlock(start);
        cursor.insertText(linesText(1));
    }
    auto footer = std::make_unique<QTextDocument>();
    {
        TBuilder built;
        built.addField(QStringLiteral("PAGE"), QStringLiteral("1"));
        built.append(QStringLiteral("/"));
        built.addField(QStringLiteral("SECTIONPAGES"), QStringLiteral("1"));
        built.append(QStringLiteral("/"));
        built.addField(QStringLiteral("NUMPAGES"), QStringLiteral("1"));
        footer.reset(built.text().clone());
    }
    document.footer = std::move(footer);
    document.sections.resize(2);
    document.sections[0].numbering = {5, true, TPageNumberFormat::LowerRoman};
    const TDocumentPages pages(document);
    TPageLayout layout(*document.text(), pages);
    layout.layout();
    QStringList shown;
    for (const TPage &page : layout.pages())
        shown.append(areaText(page.area(TAreaKind::Footer)));
    QCOMPARE(shown, (QStringList{"1/1/3", "v/1/3", "6/1/3"}));
}

void TestPageLayout::framesPerPageKind_data() {
    QTest::addColumn<bool>("titlePage");
    QTest::addColumn<bool>("facingPages");
    QTest::addColumn<QStringList>("headers"); // of the four pages
    QTest::newRow("one for all pages") << false << false << QStringList{"all", "all", "all", "all"};
    QTest::newRow("title page") << true << false << QStringList{"first", "all", "all", "all"};
    QTest::newRow("facing pages") << false << true << QStringList{"all", "left", "all", "left"};
    QTest::newRow("both") << true << true << QStringList{"first", "left", "all", "left"};
}

void TestPageLayout::framesPerPageKind() {
    QFETCH(bool, titlePage);
    QFETCH(bool, facingPages);
    QFETCH(QStringList, headers);
    TBuilder all, first, left;
    all.add(QStringLiteral("all"));
    first.add(QStringLiteral("first"));
    left.add(QStringLiteral("left"));
    TTestPages provider = TTestPages::withLines(10);
    provider.setFrame(TPageKind::All, false, &all.text());
    provider.setFrame(TPageKind::First, false, &first.text());
    provider.setFrame(TPageKind::Left, false, &left.text());
    TBuilder doc;
    doc.add(linesText(40));
    provider.setKinds(titlePage, facingPages);
    TPageLayout layout(doc.text(), provider);
    layout.layout();
    QStringList shown;
    for (const TPage &page : layout.pages())
        shown.append(areaText(page.area(TAreaKind::Header)));
    QCOMPARE(shown, headers);
}

void TestPageLayout::degeneratePages_data() {
    QTest::addColumn<QSizeF>("size");
    QTest::addColumn<QMarginsF>("margins");
    QTest::newRow("margins past the page")
        << QSizeF(2000, 2000) << QMarginsF(1500, 1500, 1500, 1500);
    QTest::newRow("an empty page") << QSizeF(0, 0) << QMarginsF();
    QTest::newRow("a page one line high") << QSizeF(12000, 300) << QMarginsF(100, 10, 100, 10);
}

void TestPageLayout::degeneratePages() {
    // Pages with no room still take every line, one page at least for each,
    // and the layout ends: headings kept with the next, widow control and a
    // table's rows cannot hold it back.
    QFETCH(QSizeF, size);
    QFETCH(QMarginsF, margins);
    class TPages : public IPageProvider {
    public:
        TPageGeometry geometry;
        TPageGeometry page(const TPageRef &, TPageKind) const override { return geometry; }
    } pages;
    pages.geometry.size = size;
    pages.geometry.margins = margins;
    TBuilder doc;
    QTextBlockFormat kept;
    kept.setProperty(KeepWithNextProperty, true);
    kept.setProperty(WidowControlProperty, true);
    doc.add(linesText(3), kept);
    doc.add(QStringLiteral("heading"), kept);
    QTextTableFormat format;
    addTable(doc, 2, 2, format, linesText(2));
    TPageLayout layout(doc.text(), pages);
    layout.layout();
    // Every character on a line once (lines of a character where no room is).
    int characters = 0, lines = 0;
    const auto count = [&](const std::vector<TBlockBox> &blocks, const auto &self) -> void {
        for (const TBlockBox &box : blocks) {
            if (const auto *f = std::get_if<TParagraphFragment>(&box.box))
                for (const TLineBox &line : f->lines) {
                    characters += line.length;
                    ++lines;
                }
            else if (const auto *t = std::get_if<TTableFragment>(&box.box))
                for (const TRowBox &row : t->rows)
                    for (const TCellBox &cell : row.cells)
                        self(cell.blocks, self);
        }
    };
    for (const TPage &page : layout.pages())
        count(page.area(TAreaKind::Body)->blocks, count);
    int expected = 0;
    for (QTextBlock block = doc.text().begin(); block.isValid(); block = block.next())
        expected += block.length() - 1;
    QCOMPARE(characters, expected);
    // At least the three lines, the heading, four cells of two lines and
    // the empty paragraph after the table; more where lines are squeezed.
    QVERIFY(lines >= 3 + 1 + 4 * 2 + 1);
    QVERIFY(layout.pages().size() >= 4);
}

void TestPageLayout::equalBordersMakeOneBox() {
    // Two paragraphs with the same borders and indents stand in one box:
    // no line between them, no room for one, the sides and the shading
    // running through their spacing. A third with other borders gets its own.
    TBuilder doc;
    QTextBlockFormat boxed;
    boxed.setBackground(QColor(Qt::yellow));
    boxed.setBottomMargin(4);
    TParaBorders borders;
    for (TParaBorder &side : borders)
        side = {QTextFrameFormat::BorderStyle_Solid, 1, QColor(Qt::red), 3};
    setParaBorders(boxed, borders);
    doc.add(linesText(1), boxed);
    doc.add(linesText(1), boxed);
    QTextBlockFormat other = boxed;
    borders[BorderTop].widthPx = 2;
    setParaBorders(other, borders);
    doc.add(linesText(1), other);
    const TTestPages pages;
    TPageLayout layout(doc.text(), pages);
    layout.layout();
    const TParagraphFragment &a = fragment(layout, 0, 0);
    const TParagraphFragment &b = fragment(layout, 0, 1);
    const TParagraphFragment &c = fragment(layout, 0, 2);
    const qreal room = (1 + 3) * cPx;
    // Only the space after lies between the first two.
    QVERIFY(std::abs(b.lines.front().rect.top() - (a.lines.back().rect.bottom() + 4 * cPx)) <
            cTolerance);
    QVERIFY(std::abs(c.lines.front().rect.top() -
                     (b.lines.back().rect.bottom() + room + 4 * cPx + (2 + 3) * cPx)) < cTolerance);
    const auto sides = [](const TParagraphFragment &f) {
        QList<int> found;
        for (const TDecoration &d : f.decorations)
            if (d.kind == TDecorKind::Border)
                found.append(d.side);
        std::sort(found.begin(), found.end());
        return found;
    };
    QCOMPARE(sides(a), (QList<int>{BorderTop, BorderLeft, BorderRight}));
    QCOMPARE(sides(b), (QList<int>{BorderLeft, BorderBottom, BorderRight}));
    QCOMPARE(sides(c).size(), 4);
    // The first's shading reaches the second's, with no gap.
    const auto shading = [](const TParagraphFragment &f) {
        for (const TDecoration &d : f.decorations)
            if (d.kind == TDecorKind::Shading)
                return d.rect;
        return QRectF();
    };
    QVERIFY(std::abs(shading(a).bottom() - shading(b).top()) < cTolerance);
    QVERIFY(shading(b).bottom() < shading(c).top());
}

void TestPageLayout::hitTestAndPositionRect() {
    TBuilder doc;
    doc.add(QStringLiteral("First paragraph\u2028second line"));
    doc.add(linesText(9));
    doc.add(QStringLiteral("On page two"));
    const TTestPages provider = TTestPages::withLines(10);
    TPageLayout layout(doc.text(), provider);
    layout.layout();
    QCOMPARE(describePages(layout), (QStringList{"0:2 1:8", "1:1 2:1"}));
    const qreal pageHeight = layout.pages().front().size.height();
    QCOMPARE(layout.documentSize(), QSizeF(12000, 2 * pageHeight));
    const int last = doc.text().characterCount() - 1;
    for (const int position : {0, 3, 16, 20, 30, last - 4, last}) {
        const QRectF at = layout.positionRect(position);
        QVERIFY2(!at.isNull() || at.height() > 0, qPrintable(QString::number(position)));
        QCOMPARE(layout.hitTest(at.center() + QPointF(1, 0)), position);
    }
    // The last paragraph and its line stand on the second page of the stack.
    QVERIFY(layout.positionRect(last).top() > pageHeight);
    QVERIFY(layout.blockRect(2).top() > pageHeight);
    QVERIFY(layout.blockRect(1).top() < pageHeight);
    // Beyond the text's end: the last position; in a margin: the line's nearest.
    QCOMPARE(layout.hitTest(QPointF(11000, 2 * pageHeight - 10)), last);
    QCOMPARE(layout.hitTest(QPointF(10, provider.top() + 10)), 0);
}

void TestPageLayout::hitTestInTableCells() {
    // Positions in cells are found where their cells stand, and a point in a
    // cell finds the position there; a header's text is no body position.
    TBuilder header;
    header.add(QStringLiteral("Header text"));
    TBuilder doc;
    doc.add(QStringLiteral("Header text")); // the same block number and text as the header's
    QTextTableFormat format;
    format.setCellPadding(3);
    QTextTable *table = addTable(doc, 3, 3, format, QStringLiteral("cell text"));
    TTestPages provider;
    provider.setFrame(TPageKind::All, false, &header.text());
    TPageLayout layout(doc.text(), provider);
    layout.layout();
    const TTableFragment &part = tableOn(layout, 0, 1);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            const int position = table->cellAt(r, c).firstPosition() + 5;
            const QRectF at = layout.positionRect(position);
            const TCellBox &cell = part.rows[size_t(r)].cells[size_t(c)];
            QVERIFY(cell.rect.contains(at.center()));
            QCOMPARE(layout.hitTest(at.center() + QPointF(1, 0)), position);
        }
    // The body's first paragraph, not the header's of the same number.
    const QRectF first = layout.positionRect(3);
    QVERIFY(std::abs(first.top() - provider.top()) < cTolerance);
}

void TestPageLayout::relayoutShapesOnlyWhatChanged() {
    TBuilder doc;
    for (int n = 0; n < 30; ++n)
        doc.add(QStringLiteral("paragraph %1\u2028second\u2028third").arg(n));
    const TTestPages provider = TTestPages::withLines(10);
    TPageLayout layout(doc.text(), provider);
    layout.layout();
    QCOMPARE(layout.paragraphsLaidOut(), 30);
    // A line more in paragraph 20 (page 7): only it is laid out again, and
    // the pages come out as a fresh layout's.
    QTextCursor cursor(doc.text().findBlockByNumber(20));
    cursor.insertText(QStringLiteral("new\u2028"));
    const int changedPage = layout.relayout(cursor.position());
    QCOMPARE(layout.paragraphsLaidOut(), 31);
    // Laid out again from the page before the change's; the change is on page 7.
    QCOMPARE(changedPage, 5);
    TPageLayout fresh(doc.text(), provider);
    fresh.layout();
    QCOMPARE(describePages(layout), describePages(fresh));
    QCOMPARE(layout.positionRect(cursor.position()), fresh.positionRect(cursor.position()));
    // Laid out again unchanged, nothing is shaped anew.
    layout.layout();
    QCOMPARE(layout.paragraphsLaidOut(), 31);
}

void TestPageLayout::leftOutIsNamed() {
    // What this layout cannot place yet is named, so no document is shown
    // short: a table nested in a cell, a picture.
    TBuilder doc;
    doc.add(QStringLiteral("before"));
    QTextCursor cursor(&doc.text());
    cursor.movePosition(QTextCursor::End);
    cursor.insertTable(1, 2);
    const int nestedAt = cursor.position() + 1;
    cursor.insertTable(1, 1);
    cursor.movePosition(QTextCursor::End);
    const int pictureAt = cursor.position();
    QTextImageFormat picture;
    picture.setName(QStringLiteral("qvimg:1"));
    cursor.insertImage(picture);
    const TTestPages pages;
    TPageLayout layout(doc.text(), pages);
    layout.layout();
    QCOMPARE(layout.unhandled(),
             (QStringList{QStringLiteral("a picture at position %1").arg(pictureAt),
                          QStringLiteral("a table in a cell at position %1").arg(nestedAt)}));
}

void TestPageLayout::tableGrid() {
    // Fixed columns from the file's widths, the rest sharing what is left;
    // the text within the table's padding; the row as high as its text and
    // the padding above and below.
    TBuilder doc;
    doc.add(QStringLiteral("before"));
    QTextTableFormat format;
    format.setColumnWidthConstraints({QTextLength(QTextLength::FixedLength, 100),
                                      QTextLength(QTextLength::FixedLength, 200), QTextLength()});
    format.setCellPadding(5);
    format.setLeftMargin(10);
    addTable(doc, 1, 3, format, QStringLiteral("cell"));
    const TTestPages pages;
    TPageLayout layout(doc.text(), pages);
    layout.layout();
    const TTableFragment &table = tableOn(layout, 0, 1);
    QCOMPARE(table.rows.size(), size_t(1));
    const TRowBox &row = table.rows.front();
    QCOMPARE(row.cells.size(), size_t(3));
    const qreal left = pages.left() + 150;
    const QList<qreal> lefts{left, left + 1500, left + 4500};
    for (int c = 0; c < 3; ++c) {
        const TCellBox &cell = row.cells[size_t(c)];
        QVERIFY(std::abs(cell.rect.left() - lefts[c]) < cTolerance);
        QVERIFY(std::abs(cellParagraph(cell).lines.front().rect.left() - (lefts[c] + 75)) <
                cTolerance);
    }
    QVERIFY(std::abs(row.cells[2].rect.right() - (pages.left() + pages.textWidth())) < cTolerance);
    QVERIFY(std::abs(row.rect.height() - (singleLine() + 150)) < cTolerance);
    // The table stands below the paragraph before it.
    QVERIFY(std::abs(table.rect.top() - fragment(layout, 0, 0).rect.bottom()) < cTolerance);
}

void TestPageLayout::rowHeights_data() {
    QTest::addColumn<qreal>("set");    // RowHeightProperty, pixels; negative exact; 0 none
    QTest::addColumn<qreal>("height"); // twips; -1: the text's
    QTest::newRow("none") << 0.0 << -1.0;
    QTest::newRow("at least, more than the text") << 100.0 << 1500.0;
    QTest::newRow("at least, less than the text") << 5.0 << -1.0;
    QTest::newRow("exact, less than the text") << -10.0 << 150.0;
}

void TestPageLayout::cellVerticalAlignment_data() {
    QTest::addColumn<int>("align");
    QTest::addColumn<qreal>("where"); // of the free room above the text: 0, 0.5, 1
    QTest::newRow("top") << int(QTextCharFormat::AlignTop) << 0.0;
    QTest::newRow("middle") << int(QTextCharFormat::AlignMiddle) << 0.5;
    QTest::newRow("bottom") << int(QTextCharFormat::AlignBottom) << 1.0;
}

void TestPageLayout::cellVerticalAlignment() {
    // A one-line cell beside a three-line one: its line stands at the top,
    // the middle or the foot of the row.
    QFETCH(int, align);
    QFETCH(qreal, where);
    TBuilder doc;
    QTextTableFormat format;
    format.setCellPadding(0);
    QTextTable *table = addTable(doc, 1, 2, format, QString());
    table->cellAt(0, 0).firstCursorPosition().insertText(linesText(3));
    QTextTableCell cell = table->cellAt(0, 1);
    cell.firstCursorPosition().insertText(QStringLiteral("one"));
    QTextTableCellFormat look = cell.format().toTableCellFormat();
    look.setVerticalAlignment(QTextCharFormat::VerticalAlignment(align));
    cell.setFormat(look);
    const TTestPages pages;
    TPageLayout layout(doc.text(), pages);
    layout.layout();
    const TRowBox &row = tableOn(layout, 0, 1).rows.front();
    const TLineBox &line = cellParagraph(row.cells[1]).lines.front();
    const qreal expected = row.rect.top() + where * 2 * singleLine();
    QVERIFY2(std::abs(line.rect.top() - expected) < cTolerance,
             qPrintable(QString::number(line.rect.top() - row.rect.top())));
}

void TestPageLayout::rowHeights() {
    QFETCH(qreal, set);
    QFETCH(qreal, height);
    TBuilder doc;
    QTextTableFormat format;
    format.setCellPadding(0);
    QTextTable *table = addTable(doc, 2, 2, format, linesText(3));
    if (set != 0)
        for (int c = 0; c < 2; ++c)
            setCellProperty(table->cellAt(0, c), RowHeightProperty, set);
    const TTestPages pages;
    TPageLayout layout(doc.text(), pages);
    layout.layout();
    const TTableFragment &fragmentOfTable = tableOn(layout, 0, 1);
    const qreal text = 3 * singleLine();
    const qreal expected = height < 0 ? text : height;
    const TRowBox &first = fragmentOfTable.rows[0];
    QVERIFY2(std::abs(first.rect.height() - expected) < cTolerance,
             qPrintable(QString::number(first.rect.height())));
    QVERIFY(std::abs(fragmentOfTable.rows[1].rect.top() - first.rect.bottom()) < cTolerance);
    QVERIFY(std::abs(fragmentOfTable.rows[1].rect.height() - text) < cTolerance);
    // Every cell of the row is as high as the row.
    for (const TCellBox &cell : first.cells)
        QVERIFY(std::abs(cell.rect.height() - expected) < cTolerance);
}

void TestPageLayout::tableRowsOverPages() {
    // Rows of one line on pages of ten: each page holds the header row and
    // nine rows, the header repeated; no row crosses the body's end.
    TBuilder doc;
    QTextTableFormat format;
    format.setCellPadding(0);
    format.setHeaderRowCount(1);
    addTable(doc, 20, 2, format, QStringLiteral("row"));
    const TTestPages provider = TTestPages::withLines(10);
    TPageLayout layout(doc.text(), provider);
    layout.layout();
    // The empty paragraph before the table (the document's first) takes a line.
    QStringList shown;
    for (size_t page = 0; page < layout.pages().size(); ++page) {
        const TArea *body = layout.pages()[page].area(TAreaKind::Body);
        const auto table =
            std::find_if(body->blocks.cbegin(), body->blocks.cend(), [](const TBlockBox &box) {
                return std::holds_alternative<TTableFragment>(box.box);
            });
        QVERIFY(table != body->blocks.cend());
        const TTableFragment &part = std::get<TTableFragment>(table->box);
        QStringList rows;
        for (const TRowBox &row : part.rows) {
            rows.append(row.repeatedHeader ? QStringLiteral("h") : QStringLiteral("r"));
            QVERIFY(row.rect.bottom() <= body->rect.bottom() + cTolerance);
        }
        shown.append(QStringLiteral("%1:%2").arg(part.firstRow).arg(rows.join(QString())));
    }
    QCOMPARE(shown, (QStringList{"0:rrrrrrrrr", "9:hrrrrrrrrr", "18:hrr"}));
}

void TestPageLayout::rowSplits_data() {
    QTest::addColumn<int>("before");        // lines of the paragraph before the table
    QTest::addColumn<QList<int>>("cells");  // lines of each cell of the one row
    QTest::addColumn<bool>("keep");         // the row is kept whole
    QTest::addColumn<QStringList>("parts"); // per page: the lines of each cell there
    QTest::newRow("split between lines")
        << 1 << QList<int>{15, 3} << false << QStringList{"9,3", "6,0"};
    QTest::newRow("over three pages")
        << 1 << QList<int>{25, 1} << false << QStringList{"9,1", "10,0", "6,0"};
    QTest::newRow("kept whole: moves") << 8 << QList<int>{5, 1} << true << QStringList{"", "5,1"};
    QTest::newRow("kept whole, taller than a page: moves, then splits")
        << 1 << QList<int>{12, 1} << true << QStringList{"", "10,1", "2,0"};
}

void TestPageLayout::rowSplits() {
    QFETCH(int, before);
    QFETCH(QList<int>, cells);
    QFETCH(bool, keep);
    QFETCH(QStringList, parts);
    TBuilder doc;
    doc.add(linesText(before));
    QTextTableFormat format;
    format.setCellPadding(0);
    QTextCursor cursor(&doc.text());
    cursor.movePosition(QTextCursor::End);
    QTextTable *table = cursor.insertTable(1, int(cells.size()), format);
    for (int c = 0; c < int(cells.size()); ++c) {
        QTextTableCell cell = table->cellAt(0, c);
        cell.firstCursorPosition().insertText(linesText(cells[c]));
        if (keep)
            setCellProperty(cell, RowKeepTogetherProperty, true);
    }
    const TTestPages provider = TTestPages::withLines(10);
    TPageLayout layout(doc.text(), provider);
    layout.layout();
    QStringList shown;
    for (const TPage &page : layout.pages()) {
        QStringList lines;
        for (const TBlockBox &box : page.area(TAreaKind::Body)->blocks) {
            const auto *part = std::get_if<TTableFragment>(&box.box);
            if (!part)
                continue;
            QCOMPARE(part->rows.size(), size_t(1));
            for (const TCellBox &cell : part->rows.front().cells) {
                size_t count = 0;
                for (const TBlockBox &inner : cell.blocks)
                    count += std::get<TParagraphFragment>(inner.box).lines.size();
                lines.append(QString::number(count));
                // Each part's text starts at its row's top and stays within it.
                for (const TBlockBox &inner : cell.blocks)
                    for (const TLineBox &line : std::get<TParagraphFragment>(inner.box).lines)
                        QVERIFY(line.rect.bottom() <=
                                part->rows.front().rect.bottom() + cTolerance);
            }
        }
        shown.append(lines.join(QLatin1Char(',')));
    }
    // The empty paragraph after the table may take a page's line of its own.
    while (shown.size() > parts.size() && shown.back().isEmpty())
        shown.removeLast();
    QCOMPARE(shown, parts);
}

void TestPageLayout::keptWithTables_data() {
    QTest::addColumn<int>("before");          // lines of the first paragraph
    QTest::addColumn<bool>("headingKept");    // the heading keeps with the table
    QTest::addColumn<int>("rowKeptWithNext"); // -1 none
    QTest::addColumn<QStringList>("pages");
    // A paragraph, a heading of one line, a table of 12 one-line rows
    // (blocks 2 to 13), the empty paragraph after it; pages of ten lines.
    QTest::newRow("heading stays above the table's first row")
        << 8 << false << -1 << QStringList{"0:8 1:1 t0+1", "t1+10", "t11+1 14:1"};
    QTest::newRow("heading left alone at the page's end")
        << 9 << false << -1 << QStringList{"0:9 1:1", "t0+10", "t10+2 14:1"};
    QTest::newRow("heading kept with the table")
        << 9 << true << -1 << QStringList{"0:9", "1:1 t0+9", "t9+3 14:1"};
    QTest::newRow("row kept with the next goes along")
        << 8 << false << 10 << QStringList{"0:8 1:1 t0+1", "t1+9", "t10+2 14:1"};
}

void TestPageLayout::keptWithTables() {
    QFETCH(int, before);
    QFETCH(bool, headingKept);
    QFETCH(int, rowKeptWithNext);
    QFETCH(QStringList, pages);
    TBuilder doc;
    doc.add(linesText(before));
    QTextBlockFormat heading;
    if (headingKept)
        heading.setProperty(KeepWithNextProperty, true);
    doc.add(QStringLiteral("Heading"), heading);
    QTextTableFormat format;
    format.setCellPadding(0);
    QTextTable *table = addTable(doc, 12, 1, format, QStringLiteral("row"));
    if (rowKeptWithNext >= 0)
        setCellProperty(table->cellAt(rowKeptWithNext, 0), RowKeepWithNextProperty, true);
    const TTestPages provider = TTestPages::withLines(10);
    TPageLayout layout(doc.text(), provider);
    layout.layout();
    QCOMPARE(describePages(layout), pages);
}

void TestPageLayout::cellBordersAndShading() {
    // A cell's borders stand centred on its edges, its shading fills it.
    TBuilder doc;
    QTextTableFormat format;
    format.setCellPadding(0);
    QTextTable *table = addTable(doc, 1, 1, format, QStringLiteral("boxed"));
    QTextTableCell cell = table->cellAt(0, 0);
    QTextTableCellFormat look = cell.format().toTableCellFormat();
    look.setBorder(2);
    look.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
    look.setBorderBrush(QColor(Qt::blue));
    look.setBackground(QColor(Qt::green));
    cell.setFormat(look);
    const TTestPages pages;
    TPageLayout layout(doc.text(), pages);
    layout.layout();
    const TCellBox &box = tableOn(layout, 0, 1).rows.front().cells.front();
    QCOMPARE(box.decorations.size(), size_t(5));
    QCOMPARE(box.decorations.front().kind, TDecorKind::Shading);
    QCOMPARE(box.decorations.front().rect, box.rect);
    for (size_t n = 1; n < 5; ++n) {
        const TDecoration &d = box.decorations[n];
        QCOMPARE(d.kind, TDecorKind::Border);
        QCOMPARE(d.color, QColor(Qt::blue));
        const QPointF centre = d.rect.center();
        const bool onEdge = std::abs(centre.y() - box.rect.top()) < cTolerance ||
                            std::abs(centre.y() - box.rect.bottom()) < cTolerance ||
                            std::abs(centre.x() - box.rect.left()) < cTolerance ||
                            std::abs(centre.x() - box.rect.right()) < cTolerance;
        QVERIFY(onEdge);
        QVERIFY(std::abs(std::min(d.rect.width(), d.rect.height()) - 2 * cPx) < cTolerance);
    }
}

QTEST_MAIN(TestPageLayout)
#include "tst_zirur_pagelayout.moc"
