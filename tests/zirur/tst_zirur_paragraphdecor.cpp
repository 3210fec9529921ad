// Tab stops with their leaders, and paragraph borders and shading, from RTF
// to what a reader sees: PDFs are read back with poppler (words and their
// boxes from pdftotext -bbox, ink from pages rendered by pdftoppm), HTML with
// html5lib; the RTF writer and the native format keep all of it.
#include "ZirurTestSupport.h"
#include "export/HtmlWriter.h"
#include "export/PdfWriter.h"
#include "model/ParagraphDecor.h"
#include "model/TabStops.h"
#include "model/ZDocument.h"
#include "rtf/RtfReader.h"
#include "rtf/RtfWriter.h"
#include "rvf/RvfReader.h"
#include "rvf/RvfWriter.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>

#include <optional>

using namespace qv::zirur;
using namespace zirurtest;

namespace {

constexpr int cDpi = 144;
// A page without page setup: US Letter with one-inch margins.
constexpr qreal cLeftMarginPt = 72;
constexpr qreal cRightMarginPt = 612 - 72; // from the page's left edge

// A document of the paragraphs in `body`, in Arial (metric twin installed).
QByteArray rtf(const QByteArray &body) {
    return "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}{\\colortbl;\\red255\\green0\\blue0;"
           "\\red200\\green220\\blue255;}\\f0\\fs22 " +
           body + "}";
}

struct TPdf {
    QString path;
    QList<TPdfWord> words;
    QImage page;
};

TPdf pdfOf(const QTemporaryDir &dir, const QByteArray &body) {
    TPdf pdf;
    pdf.path = rtfAsPdf(rtf(body), dir.path(), QStringLiteral("decor"));
    if (pdf.path.isEmpty())
        return pdf;
    pdf.words = pdfWords(pdf.path);
    pdf.page = renderPdfPage(pdf.path, 0, cDpi);
    return pdf;
}

std::optional<TPdfWord> word(const TPdf &pdf, const QString &text) {
    for (const TPdfWord &w : pdf.words)
        if (w.text == text)
            return w;
    return std::nullopt;
}

QRect pixels(const QRectF &points) {
    const qreal s = cDpi / 72.0;
    return QRectF(points.topLeft() * s, points.bottomRight() * s).toAlignedRect();
}

bool dark(QRgb pixel) {
    return qGray(pixel) < 160;
}

// The share of the area's pixel columns that hold ink.
qreal inkedColumns(const QImage &page, const QRectF &area) {
    const QRect r = pixels(area).intersected(page.rect());
    if (r.isEmpty())
        return 0;
    int inked = 0;
    for (int x = r.left(); x <= r.right(); ++x)
        for (int y = r.top(); y <= r.bottom(); ++y)
            if (dark(page.pixel(x, y))) {
                ++inked;
                break;
            }
    return qreal(inked) / r.width();
}

// For each pixel row of the area, the share of its pixels that hold ink.
QList<qreal> rowInk(const QImage &page, const QRectF &area) {
    const QRect r = pixels(area).intersected(page.rect());
    QList<qreal> rows;
    for (int y = r.top(); y <= r.bottom(); ++y) {
        int inked = 0;
        for (int x = r.left(); x <= r.right(); ++x)
            inked += dark(page.pixel(x, y)) ? 1 : 0;
        rows.append(r.width() > 0 ? qreal(inked) / r.width() : 0);
    }
    return rows;
}

// Runs of rows with ink over at least `share` of their width.
int inkedBands(const QList<qreal> &rows, qreal share) {
    int bands = 0;
    bool inBand = false;
    for (const qreal row : rows) {
        if (row >= share && !inBand)
            ++bands;
        inBand = row >= share;
    }
    return bands;
}

QJsonObject htmlDecor(const QTemporaryDir &dir, const QByteArray &body) {
    const QString path = dir.filePath(QStringLiteral("decor.html"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(writeHtml(*readRtf(rtf(body), QStringLiteral("decor.rtf")))) < 0)
        return {};
    file.close();
    return QJsonDocument::fromJson(runTool(QStringLiteral("/usr/bin/python3"),
                                           {QStringLiteral(QV_ZIRUR_HTML_DECOR), path})
                                       .toUtf8())
        .object();
}

// Each paragraph's stops with leaders, borders and shading, one line each.
QString describeDecor(const QTextDocument &document) {
    QStringList lines;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        const QTextBlockFormat f = block.blockFormat();
        QStringList parts;
        // As the file set them, from the margin.
        const QList<TTabLeader> leaders = fileTabLeaders(f);
        const QList<QTextOption::Tab> stops = fileTabStops(f);
        for (qsizetype t = 0; t < leaders.size(); ++t)
            parts << QStringLiteral("tab %1/%2/%3")
                         .arg(qRound(stops[t].position * 15))
                         .arg(int(stops[t].type))
                         .arg(int(leaders[t]));
        const TParaBorders borders = paraBorders(f);
        for (const TBorderSide side : cBorderSides) {
            const TParaBorder &b = borders[std::size_t(side)];
            if (b.present())
                parts << QStringLiteral("side %1 %2 %3tw %4 %5tw")
                             .arg(int(side))
                             .arg(int(b.style))
                             .arg(qRound(b.widthPx * 15))
                             .arg(b.color.name())
                             .arg(qRound(b.spacePx * 15));
        }
        if (f.hasProperty(QTextFormat::BackgroundBrush))
            parts << QStringLiteral("shade ") + f.background().color().name();
        lines << parts.join(QLatin1String(", "));
    }
    return lines.join(QLatin1Char('\n'));
}

} // namespace

class TestParagraphDecor : public QObject {
    Q_OBJECT

private slots:
    void tabStops_placeTheTextAfterThem_data();
    void tabStops_placeTheTextAfterThem();
    void tabStops_keepTheirTextOnTheLine_data();
    void tabStops_keepTheirTextOnTheLine();
    void tabLeaders_fillTheGapInThePdf_data();
    void tabLeaders_fillTheGapInThePdf();
    void borders_drawTheirLinesInThePdf_data();
    void borders_drawTheirLinesInThePdf();
    void borders_ofNeighbours_formOneBox();
    void shading_coversTextAndPadding();
    void html_tabStopsBecomeTableCells_data();
    void html_tabStopsBecomeTableCells();
    void html_tabRowPerBrokenLine();
    void html_bordersBecomeOneBoxPerRun();
    void roundTrips_keepLeadersBordersAndShading_data();
    void roundTrips_keepLeadersBordersAndShading();

private:
    QTemporaryDir FDir;
};

void TestParagraphDecor::tabStops_placeTheTextAfterThem_data() {
    QTest::addColumn<QByteArray>("kind");
    QTest::addColumn<QString>("after");
    QTest::addColumn<QString>("edge"); // of the text after the tab that sits at the stop

    QTest::newRow("left") << QByteArray("") << QStringLiteral("12") << QStringLiteral("left");
    QTest::newRow("right") << QByteArray("\\tqr") << QStringLiteral("12")
                           << QStringLiteral("right");
    QTest::newRow("centre") << QByteArray("\\tqc") << QStringLiteral("1234")
                            << QStringLiteral("middle");
    QTest::newRow("decimal") << QByteArray("\\tqdec") << QStringLiteral("1234.50")
                             << QStringLiteral("inside");
    // Without a point the number ends at the stop, a unit after it or not.
    QTest::newRow("decimal, no point")
        << QByteArray("\\tqdec") << QStringLiteral("1234") << QStringLiteral("right");
    QTest::newRow("decimal, no point, a unit after")
        << QByteArray("\\tqdec") << QStringLiteral("581,78 EUR") << QStringLiteral("right");
    QTest::newRow("decimal, no number")
        << QByteArray("\\tqdec") << QStringLiteral("none") << QStringLiteral("right");
}

void TestParagraphDecor::tabStops_placeTheTextAfterThem() {
    QFETCH(QByteArray, kind);
    QFETCH(QString, after);
    QFETCH(QString, edge);
    const TPdf pdf =
        pdfOf(FDir, "\\pard" + kind + "\\tx5000 Name\\tab " + after.toLatin1() + "\\par ");
    const QString first = after.section(QLatin1Char(' '), 0, 0); // the word at the stop
    const auto text = word(pdf, first);
    QVERIFY2(text, qPrintable(first + QStringLiteral(" is not in the PDF")));
    const qreal stop = cLeftMarginPt + 5000 / 20.0;
    const QRectF box = text->box;
    if (edge == QLatin1String("left"))
        QVERIFY2(qAbs(box.left() - stop) < 1, qPrintable(QString::number(box.left())));
    else if (edge == QLatin1String("right"))
        QVERIFY2(qAbs(box.right() - stop) < 1, qPrintable(QString::number(box.right())));
    else if (edge == QLatin1String("middle"))
        QVERIFY2(qAbs(box.center().x() - stop) < 1, qPrintable(QString::number(box.center().x())));
    else
        QVERIFY2(box.left() + 5 < stop && stop < box.right() - 5,
                 qPrintable(QStringLiteral("%1 .. %2").arg(box.left()).arg(box.right())));
}

void TestParagraphDecor::tabStops_keepTheirTextOnTheLine_data() {
    QTest::addColumn<QByteArray>("paragraph");
    QTest::addColumn<QString>("last"); // the line's last word
    QTest::addColumn<qreal>("right");  // where it ends, from the page's left edge

    // Word lets such text pass the margin; Qt keeps a line inside its frame
    // and would break it before the text: it ends at the margin instead.
    QTest::newRow("long amount at a decimal stop")
        << QByteArray("\\tqdec\\tx9000 Name\\tab 21.324,00 EUR") << "EUR" << cRightMarginPt;
    QTest::newRow("right stop beyond the margin, after a centred one")
        << QByteArray("\\tqc\\tx4680\\tqr\\tx9900 Name\\tab\\tab Invoice 2026") << "2026"
        << cRightMarginPt;
    QTest::newRow("right stop at the margin")
        << QByteArray("\\tqr\\tx9360 Name\\tab 12") << "12" << cRightMarginPt;
}

void TestParagraphDecor::tabStops_keepTheirTextOnTheLine() {
    QFETCH(QByteArray, paragraph);
    QFETCH(QString, last);
    QFETCH(qreal, right);
    const TPdf pdf = pdfOf(FDir, "\\pard" + paragraph + "\\par ");
    const auto name = word(pdf, QStringLiteral("Name"));
    const auto end = word(pdf, last);
    QVERIFY2(name && end, "a word is not in the PDF");
    QVERIFY2(qAbs(end->box.top() - name->box.top()) < 1, "the line was broken");
    QVERIFY2(qAbs(end->box.right() - right) < 1.5, qPrintable(QString::number(end->box.right())));
}

void TestParagraphDecor::tabLeaders_fillTheGapInThePdf_data() {
    QTest::addColumn<QByteArray>("leader");
    QTest::addColumn<QString>("character"); // empty: drawn as a line
    QTest::addColumn<bool>("inked");

    QTest::newRow("none") << QByteArray() << QString() << false;
    QTest::newRow("dots") << QByteArray("\\tldot") << QStringLiteral(".") << true;
    QTest::newRow("hyphens") << QByteArray("\\tlhyph") << QStringLiteral("-") << true;
    QTest::newRow("equal signs") << QByteArray("\\tleq") << QStringLiteral("=") << true;
    QTest::newRow("middle dots") << QByteArray("\\tlmdot") << QStringLiteral("\u00B7") << true;
    QTest::newRow("underline") << QByteArray("\\tlul") << QString() << true;
    QTest::newRow("thick line") << QByteArray("\\tlth") << QString() << true;
}

void TestParagraphDecor::tabLeaders_fillTheGapInThePdf() {
    QFETCH(QByteArray, leader);
    QFETCH(QString, character);
    QFETCH(bool, inked);
    // A right stop with a leader, and a left one after it without.
    const TPdf pdf =
        pdfOf(FDir, "\\pard\\tqr" + leader + "\\tx7000\\tx8000 Name\\tab 12\\tab x\\par ");
    const auto name = word(pdf, QStringLiteral("Name"));
    const auto number = word(pdf, QStringLiteral("12"));
    const auto x = word(pdf, QStringLiteral("x"));
    QVERIFY(name && number && x);
    QVERIFY2(qAbs(number->box.right() - (cLeftMarginPt + 350)) < 1,
             qPrintable(QString::number(number->box.right())));
    const QRectF gap(QPointF(name->box.right() + 2, name->box.top()),
                     QPointF(number->box.left() - 2, name->box.bottom()));
    const qreal ink = inkedColumns(pdf.page, gap);
    if (inked)
        QVERIFY2(ink > 0.25, qPrintable(QString::number(ink))); // dots leave gaps
    else
        QCOMPARE(ink, 0.0);
    // The stop without a leader stays empty.
    QCOMPARE(inkedColumns(pdf.page, QRectF(QPointF(number->box.right() + 2, name->box.top()),
                                           QPointF(x->box.left() - 2, name->box.bottom()))),
             0.0);
    // Leaders of characters are text a reader finds, in the gap.
    QStringList between;
    for (const TPdfWord &w : pdf.words)
        if (w.box.left() >= name->box.right() && w.box.right() <= number->box.left())
            between << w.text;
    if (character.isEmpty()) {
        QCOMPARE(between, QStringList());
    } else {
        QCOMPARE(between.size(), 1);
        QVERIFY2(between[0].size() > 20 && between[0] == QString(between[0].size(), character[0]),
                 qPrintable(between[0]));
    }
}

void TestParagraphDecor::borders_drawTheirLinesInThePdf_data() {
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<int>("bands");      // separate lines seen across the border
    QTest::addColumn<qreal>("minShare"); // of the border's width that is inked
    QTest::addColumn<qreal>("maxShare");

    QTest::newRow("single") << QByteArray("\\brdrs") << 1 << 0.97 << 1.0;
    QTest::newRow("double") << QByteArray("\\brdrdb") << 2 << 0.97 << 1.0;
    QTest::newRow("dotted") << QByteArray("\\brdrdot") << 1 << 0.2 << 0.8;
    QTest::newRow("dashed") << QByteArray("\\brdrdash") << 1 << 0.4 << 0.9;
}

void TestParagraphDecor::borders_drawTheirLinesInThePdf() {
    QFETCH(QByteArray, line);
    QFETCH(int, bands);
    QFETCH(qreal, minShare);
    QFETCH(qreal, maxShare);
    // The sender line under a letterhead: a bottom border, 1 pt wide, 3 pt below.
    const TPdf pdf = pdfOf(FDir, "\\pard\\brdrb" + line +
                                     "\\brdrw20\\brsp60 Sender\\par "
                                     "\\pard After\\par ");
    const auto sender = word(pdf, QStringLiteral("Sender"));
    const auto after = word(pdf, QStringLiteral("After"));
    QVERIFY(sender && after);
    // The box runs from margin to margin; the line lies between the two paragraphs.
    const QRectF band(QPointF(cLeftMarginPt + 20, sender->box.bottom()),
                      QPointF(cRightMarginPt - 20, after->box.top()));
    const QList<qreal> rows = rowInk(pdf.page, band);
    QCOMPARE(inkedBands(rows, minShare * 0.9), bands);
    const qreal widest = *std::max_element(rows.cbegin(), rows.cend());
    QVERIFY2(widest >= minShare && widest <= maxShare, qPrintable(QString::number(widest)));
    // The following paragraph moved down to make room: the line touches no text.
    QVERIFY2(rowInk(pdf.page, band.adjusted(0, 0, 0, 2)).constLast() < 0.05,
             "the border runs into the next paragraph");
    // No side lines.
    QCOMPARE(inkedColumns(pdf.page, QRectF(QPointF(cLeftMarginPt - 12, sender->box.top()),
                                           QPointF(cLeftMarginPt - 1, sender->box.bottom()))),
             0.0);
}

void TestParagraphDecor::borders_ofNeighbours_formOneBox() {
    const QByteArray box = "\\pard\\box\\brdrs\\brdrw20\\brdrcf1\\brsp80 ";
    const TPdf pdf = pdfOf(FDir, box + "One\\par " + box + "Two\\par \\pard After\\par ");
    const auto one = word(pdf, QStringLiteral("One"));
    const auto two = word(pdf, QStringLiteral("Two"));
    const auto after = word(pdf, QStringLiteral("After"));
    QVERIFY(one && two && after);
    const qreal right = cRightMarginPt;
    // Left and right lines run past both paragraphs, outside the margins by the space.
    for (const qreal x : {cLeftMarginPt - 4, right + 4}) {
        const QRectF side(QPointF(x - 1.5, one->box.top()), QPointF(x + 1.5, two->box.bottom()));
        const QList<qreal> rows = rowInk(pdf.page, side);
        QVERIFY2(*std::min_element(rows.cbegin(), rows.cend()) > 0.2,
                 qPrintable(QStringLiteral("no side line at %1").arg(x)));
    }
    // A line above the first and below the last, none between them.
    const QRectF width(QPointF(cLeftMarginPt + 20, 0), QPointF(right - 20, 0));
    const auto bandsBetween = [&](qreal top, qreal bottom) {
        return inkedBands(
            rowInk(pdf.page, QRectF(QPointF(width.left(), top), QPointF(width.right(), bottom))),
            0.9);
    };
    QCOMPARE(bandsBetween(one->box.top() - 8, one->box.top()), 1);
    QCOMPARE(bandsBetween(one->box.bottom(), two->box.top()), 0);
    QCOMPARE(bandsBetween(two->box.bottom(), after->box.top()), 1);
    // In the colour the border names.
    const QRect left = pixels(QRectF(cLeftMarginPt - 6, one->box.center().y(), 4, 1));
    bool red = false;
    for (int x = left.left(); x <= left.right(); ++x) {
        const QColor c = pdf.page.pixelColor(x, left.top());
        red = red || (c.red() > 200 && c.green() < 80 && c.blue() < 80);
    }
    QVERIFY(red);
}

void TestParagraphDecor::shading_coversTextAndPadding() {
    // \cbpat2 over the whole paragraph; \shading with \cfpat mixes in the pattern colour.
    const TPdf pdf = pdfOf(FDir, "\\pard\\box\\brdrs\\brdrw10\\brsp100\\cbpat2 Shaded\\par "
                                 "\\pard\\shading5000\\cfpat1 Half\\par \\pard After\\par ");
    const auto shaded = word(pdf, QStringLiteral("Shaded"));
    const auto half = word(pdf, QStringLiteral("Half"));
    QVERIFY(shaded && half);
    const auto colourAt = [&](qreal x, qreal y) {
        return pdf.page.pixelColor(pixels(QRectF(x, y, 0.1, 0.1)).topLeft());
    };
    // Beside the text and in the space up to the top line.
    QCOMPARE(colourAt(400, shaded->box.center().y()).name(), QStringLiteral("#c8dcff"));
    QCOMPARE(colourAt(400, shaded->box.top() - 2.5).name(), QStringLiteral("#c8dcff"));
    const QColor mixed = colourAt(400, half->box.center().y());
    QVERIFY2(qAbs(mixed.red() - 255) <= 2 && qAbs(mixed.green() - 128) <= 2 &&
                 qAbs(mixed.blue() - 128) <= 2,
             qPrintable(mixed.name()));
}

void TestParagraphDecor::html_tabStopsBecomeTableCells_data() {
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QStringList>("cells");  // innermost cells: text, or the leader's CSS
    QTest::addColumn<QStringList>("widths"); // of the outer cells, shares of the line's 624 px

    QTest::newRow("right stop with dots")
        << QByteArray("\\pard\\tqr\\tldot\\tx7000 Name\\tab 12\\par ")
        << QStringList{QStringLiteral("Name"), QStringLiteral("border-bottom:1px dotted"),
                       QStringLiteral("12")}
        << QStringList{QStringLiteral("width:74.7863%")};
    QTest::newRow("left, then right with a thick line")
        << QByteArray("\\pard\\tx2000\\tqr\\tlth\\tx7000 A\\tab B\\tab C\\par ")
        << QStringList{QStringLiteral("A"), QStringLiteral("B"),
                       QStringLiteral("border-bottom:2px solid"), QStringLiteral("C")}
        << QStringList{QStringLiteral("width:21.3675%"), QStringLiteral("width:53.4188%")};
    QTest::newRow("centred without leader")
        << QByteArray("\\pard\\tqc\\tx3000 A\\tab Mitte\\par ")
        << QStringList{QStringLiteral("A"), QStringLiteral("Mitte")}
        << QStringList{QStringLiteral("width:48.0769%")};
    QTest::newRow("hyphens, equal signs, underline")
        << QByteArray("\\pard\\tqr\\tlhyph\\tx2000\\tqr\\tleq\\tx4000\\tqr\\tlul\\tx6000 "
                      "\\tab 1\\tab 2\\tab 3\\par ")
        << QStringList{QStringLiteral("border-bottom:1px dashed"), QStringLiteral("1"),
                       QStringLiteral("border-bottom:3px double"), QStringLiteral("2"),
                       QStringLiteral("border-bottom:1px solid"),  QStringLiteral("3")}
        << QStringList{QStringLiteral("width:21.3675%"), QStringLiteral("width:21.3675%"),
                       QStringLiteral("width:21.3675%")};
    QTest::newRow("decimal: the text before the point ends at the stop")
        << QByteArray("\\pard\\tqdec\\tx3000 Summe\\tab 12.50 EUR\\par ")
        << QStringList{QStringLiteral("Summe"), QStringLiteral("12"), QStringLiteral(".50 EUR")}
        << QStringList{QStringLiteral("width:32.0513%")};
    QTest::newRow("decimal without a point: the number ends at the stop")
        << QByteArray("\\pard\\tqdec\\tx3000 Summe\\tab 12,50 EUR\\par ")
        << QStringList{QStringLiteral("Summe"), QStringLiteral("12,50"), QStringLiteral(" EUR")}
        << QStringList{QStringLiteral("width:32.0513%")};
    QTest::newRow("no stops set: default stops every half inch")
        << QByteArray("\\pard A\\tab B\\tab C\\par ")
        << QStringList{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")}
        << QStringList{QStringLiteral("width:7.69231%"), QStringLiteral("width:7.69231%")};
    // "Langer Text" (about 79 px) passes the stop at 20 px: the tab goes on
    // to the first default stop beyond it.
    QTest::newRow("text past its stop: the next stop beyond it")
        << QByteArray("\\pard\\tx300 Langer Text\\tab B\\par ")
        << QStringList{QStringLiteral("Langer Text"), QStringLiteral("B")}
        << QStringList{QStringLiteral("width:15.3846%")};
    QTest::newRow("a hanging indent is a stop")
        << QByteArray("\\pard\\li720\\fi-720 1.\\tab Punkt\\par ")
        << QStringList{QStringLiteral("1."), QStringLiteral("Punkt")}
        << QStringList{QStringLiteral("width:7.69231%")};
    QTest::newRow("right stop past the margin: the text ends there")
        << QByteArray("\\pard\\tqr\\tx12000 A\\tab Ende\\par ")
        << QStringList{QStringLiteral("A"), QStringLiteral("Ende")}
        << QStringList{QStringLiteral("width:100%")};
}

void TestParagraphDecor::html_tabStopsBecomeTableCells() {
    QFETCH(QByteArray, body);
    QFETCH(QStringList, cells);
    QFETCH(QStringList, widths);
    const QJsonObject html = htmlDecor(FDir, body);
    const QJsonArray rows = html[QStringLiteral("rows")].toArray();
    QCOMPARE(rows.size(), 1);
    QStringList seen;
    for (const QJsonValue cell : rows[0][QStringLiteral("cells")].toArray()) {
        const QString text = cell[QStringLiteral("text")].toString();
        const QString style = cell[QStringLiteral("style")].toString();
        if (!text.isEmpty())
            seen << text;
        else if (style.contains(QLatin1String("border-bottom")))
            seen << style.section(QLatin1Char(' '), 0, 1);
    }
    QCOMPARE(seen, cells);
    QStringList outer;
    for (const QJsonValue style : rows[0][QStringLiteral("outer")].toArray())
        if (style.toString().startsWith(QLatin1String("width:")))
            outer << style.toString().section(QLatin1Char(';'), 0, 0);
    QCOMPARE(outer, widths);
}

// A line break starts a row of its own, its stops counted again from its
// start, as a letterhead's lines at a right stop need.
void TestParagraphDecor::html_tabRowPerBrokenLine() {
    const QJsonObject html =
        htmlDecor(FDir, "\\pard\\tqr\\tx7000 Firma\\tab Stra\\'dfe 1\\line\\tab 12345 Ort\\par ");
    const QJsonArray rows = html[QStringLiteral("rows")].toArray();
    QCOMPARE(rows.size(), 2);
    const auto texts = [&](int row) {
        QStringList seen;
        for (const QJsonValue cell : rows[row][QStringLiteral("cells")].toArray())
            if (!cell[QStringLiteral("text")].toString().isEmpty())
                seen << cell[QStringLiteral("text")].toString();
        return seen;
    };
    QCOMPARE(texts(0), (QStringList{QStringLiteral("Firma"), QStringLiteral("Straße 1")}));
    QCOMPARE(texts(1), QStringList{QStringLiteral("12345 Ort")});
    for (int row = 0; row < 2; ++row)
        QCOMPARE(rows[row][QStringLiteral("outer")].toArray()[0].toString().section(u';', 0, 0),
                 QStringLiteral("width:74.7863%"));
}

void TestParagraphDecor::html_bordersBecomeOneBoxPerRun() {
    const QByteArray box = "\\pard\\box\\brdrs\\brdrw20\\brdrcf1\\brsp80\\cbpat2 ";
    const QJsonObject html = htmlDecor(
        FDir, "\\pard\\brdrb\\brdrdb\\brdrw10\\brsp20 Sender\\par " + box + "One\\par " + box +
                  "Two\\par \\pard\\li720" + box.mid(5) + "Indented\\par \\pard After\\par ");
    const QJsonArray boxes = html[QStringLiteral("boxes")].toArray();
    QCOMPARE(boxes.size(), 3);
    const auto paragraphs = [&](int i) {
        QStringList texts;
        for (const QJsonValue p : boxes[i][QStringLiteral("paragraphs")].toArray())
            texts << p.toString();
        return texts;
    };
    QCOMPARE(paragraphs(0), QStringList{QStringLiteral("Sender")});
    QCOMPARE(paragraphs(1), (QStringList{QStringLiteral("One"), QStringLiteral("Two")}));
    QCOMPARE(paragraphs(2), QStringList{QStringLiteral("Indented")});
    const QString sender = boxes[0][QStringLiteral("style")].toString();
    QVERIFY2(sender.contains(QLatin1String("border-bottom:3px double #000000")) &&
                 sender.contains(QLatin1String("padding-bottom:1.33333px")) &&
                 !sender.contains(QLatin1String("border-top")),
             qPrintable(sender));
    const QString two = boxes[1][QStringLiteral("style")].toString();
    for (const char *side : {"top", "left", "bottom", "right"})
        QVERIFY2(two.contains(
                     QStringLiteral("border-%1:1.33333px solid #ff0000").arg(QLatin1String(side))),
                 qPrintable(two));
    QVERIFY2(two.contains(QLatin1String("background-color:#c8dcff")) &&
                 two.contains(QLatin1String("padding-left:5.33333px")),
             qPrintable(two));
    QVERIFY2(boxes[2][QStringLiteral("style")].toString().contains(
                 QLatin1String("margin:0 -6.66667px 0 41.3333px")),
             qPrintable(boxes[2][QStringLiteral("style")].toString()));
}

void TestParagraphDecor::roundTrips_keepLeadersBordersAndShading_data() {
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("expected"); // style: QTextFrameFormat::BorderStyle

    QTest::newRow("every leader")
        << QByteArray("\\pard\\tldot\\tx1000\\tqr\\tlhyph\\tx2000\\tqc\\tlul\\tx3000\\tqdec\\tlth"
                      "\\tx4000\\tleq\\tx5000\\tlmdot\\tx6000\\tx7000 a\\tab b\\par ")
        << QStringLiteral("tab 1000/0/1, tab 2000/1/2, tab 3000/2/3, tab 4000/3/4, "
                          "tab 5000/0/5, tab 6000/0/6, tab 7000/0/0");
    QTest::newRow("bottom border")
        << QByteArray("\\pard\\brdrb\\brdrs\\brdrw10\\brsp20 Sender\\par ")
        << QStringLiteral("side 2 3 10tw #000000 20tw");
    QTest::newRow("box, coloured, double, shaded")
        << QByteArray("\\pard\\box\\brdrdb\\brdrw15\\brdrcf1\\brsp40\\cbpat2 Box\\par ")
        << QStringLiteral("side 0 4 15tw #ff0000 40tw, side 1 4 15tw #ff0000 40tw, "
                          "side 2 4 15tw #ff0000 40tw, side 3 4 15tw #ff0000 40tw, shade #c8dcff");
    QTest::newRow("sides one by one, dotted and dashed")
        << QByteArray(
               "\\pard\\brdrt\\brdrdot\\brdrw20\\brdrl\\brdrdash\\brdrw30\\brsp60 Sides\\par ")
        << QStringLiteral("side 0 1 20tw #000000 0tw, side 1 2 30tw #000000 60tw");
    QTest::newRow("a table's border words stay the table's")
        << QByteArray(
               "\\pard\\brdrb\\brdrs\\trowd\\clbrdrb\\brdrdb\\brdrw40\\cellx2000\\pard\\intbl "
               "x\\cell\\row\\pard After\\par ")
        << QStringLiteral("\n\n");
    QTest::newRow("\\pard ends borders and shading")
        << QByteArray("\\pard\\brdrb\\brdrs\\shading2000 A\\par\\pard B\\par ")
        << QStringLiteral("side 2 3 10tw #000000 0tw, shade #cccccc\n");
}

void TestParagraphDecor::roundTrips_keepLeadersBordersAndShading() {
    QFETCH(QByteArray, body);
    QFETCH(QString, expected);
    const auto read = readRtf(rtf(body), QStringLiteral("decor.rtf"));
    QCOMPARE(describeDecor(*read->text()), expected);
    const auto viaRtf = readRtf(writeRtf(*read), QStringLiteral("written.rtf"));
    QCOMPARE(describeDecor(*viaRtf->text()), describeDecor(*read->text()));
    const auto viaRvf = readRvf(writeRvf(*read), QStringLiteral("written.rvf"));
    QCOMPARE(describeDecor(*viaRvf->text()), describeDecor(*read->text()));
}

QTEST_MAIN(TestParagraphDecor)
#include "tst_zirur_paragraphdecor.moc"
