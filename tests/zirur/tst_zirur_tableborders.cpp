// The print copy's tables in the form the PDF writer hands Qt, with the
// paint engine drawing their collapsed borders (PdfTableBorders), against
// Qt laying out and drawing them itself: every paragraph must land in the
// same place and the page's content must be the same, byte for byte.
#include "ZirurTestSupport.h"
#include "export/PdfPaintEngine.h"
#include "export/PdfTableBorders.h"
#include "export/PdfWriter.h"
#include "model/ZDocument.h"
#include "rtf/RtfReader.h"

#include <QAbstractTextDocumentLayout>
#include <QGuiApplication>
#include <QPainter>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>

#include <memory>

using namespace qv::zirur;
using namespace qv::zirur::pdf;

namespace {

// A letter page's text area in device units.
const QSizeF cBody(6.5 * 72 * cUnitsPerPt, 9 * 72 * cUnitsPerPt);

struct TDrawn {
    QByteArray content;     // every page's content stream
    QList<QRectF> blocks;   // where each paragraph lies
    int separateTables = 0; // tables Qt got without collapsed borders
};

// Lays the document's text out on the PDF device and draws it page by page:
// with `engine`, in the form the writer hands Qt.
TDrawn draw(const TDocument &document, bool engine) {
    TPdfDevice device(QSizeF(612, 792), document);
    std::unique_ptr<QTextDocument> copy(document.text()->clone());
    copy->setLayoutEnabled(false);
    copy->documentLayout()->setPaintDevice(&device);
    QTextFrameFormat root = copy->rootFrame()->frameFormat();
    root.setMargin(0);
    copy->rootFrame()->setFrameFormat(root);
    copy->setPageSize(cBody);
    TCellMarkers markers;
    if (engine)
        markers.mark(*copy, device.logicalDpiY());
    copy->setLayoutEnabled(true);
    TDrawn drawn;
    if (engine) {
        markers.unmarkSplitTables(*copy);
        device.engine().setCellMarkers(&markers);
    }
    for (QTextFrame *frame : copy->rootFrame()->childFrames())
        if (auto *table = qobject_cast<QTextTable *>(frame))
            drawn.separateTables += table->format().borderCollapse() ? 0 : 1;
    QPainter painter(&device);
    for (int page = 0; page < copy->pageCount(); ++page) {
        device.engine().startPage(QRectF(QPointF(), cBody));
        painter.save();
        painter.translate(0, -cBody.height() * page);
        QAbstractTextDocumentLayout::PaintContext context;
        context.clip = QRectF(0, cBody.height() * page, cBody.width(), cBody.height());
        copy->documentLayout()->draw(&painter, context);
        painter.restore();
        drawn.content += device.engine().finishPage().content;
    }
    painter.end();
    for (QTextBlock block = copy->begin(); block.isValid(); block = block.next())
        drawn.blocks.append(copy->documentLayout()->blockBoundingRect(block));
    return drawn;
}

// An RTF letter with a colour table and `body`.
QByteArray letter(const QByteArray &body) {
    return "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Liberation Sans;}}"
           "{\\colortbl;\\red200\\green30\\blue30;\\red220\\green230\\blue240;}"
           "\\f0\\fs20 Before the table.\\par " +
           body + "\\pard After the table.\\par}";
}

// A row of cells with the given cell definitions and texts.
QByteArray row(const QByteArray &definitions, const QList<QByteArray> &texts,
               const QByteArray &rowDefinition = "\\trgaph108\\trleft0") {
    QByteArray rtf = "\\trowd" + rowDefinition + definitions;
    for (const QByteArray &text : texts)
        rtf += "\\pard\\intbl " + text + "\\cell ";
    return rtf + "\\row ";
}

const QByteArray cAll = "\\clbrdrt\\brdrs\\brdrw10\\clbrdrl\\brdrs\\brdrw10"
                        "\\clbrdrb\\brdrs\\brdrw10\\clbrdrr\\brdrs\\brdrw10";

} // namespace

class TestTableBorders : public QObject {
    Q_OBJECT

private slots:
    void cleanup() { clearPdfCaches(); }
    void engineDrawsBordersAsQt_data();
    void engineDrawsBordersAsQt();
};

void TestTableBorders::engineDrawsBordersAsQt_data() {
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("separate"); // tables Qt gets in the engine's form

    QTest::newRow("thin borders all round")
        << letter(row(cAll + "\\cellx2000" + cAll + "\\cellx5000", {"one", "two"}) +
                  row(cAll + "\\cellx2000" + cAll + "\\cellx5000", {"three", "four"}))
        << 1;
    QTest::newRow("a wide edge meeting thin ones, sides without borders")
        << letter(
               row("\\clbrdrb\\brdrs\\brdrw40\\cellx2000\\clbrdrr\\brdrs\\brdrw5"
                   "\\clbrdrb\\brdrs\\brdrw10\\cellx4000\\cellx6000",
                   {"wide below", "thin", "none"}) +
               row(cAll + "\\cellx2000\\clbrdrt\\brdrs\\brdrw30\\cellx4000" + cAll + "\\cellx6000",
                   {"a", "b", "c"}))
        << 1;
    QTest::newRow("merged across and down, coloured borders and backgrounds")
        << letter(row("\\clmgf\\clcbpat2" + cAll + "\\brdrcf1\\cellx2000\\clmrg" + cAll +
                          "\\cellx4000\\clvmgf" + cAll + "\\cellx6000",
                      {"merged across", "", "merged down"}) +
                  row(cAll + "\\cellx2000\\clcbpat2" + cAll + "\\cellx4000\\clvmrg" + cAll +
                          "\\cellx6000",
                      {"x", "y", ""}))
        << 1;
    QTest::newRow("indented into the margin")
        << letter(row(cAll + "\\cellx1500" + cAll + "\\cellx3000", {"left", "right"},
                      "\\trgaph70\\trleft-300"))
        << 1;
    QTest::newRow("centred, with paddings of its own")
        << letter(row("\\clpadl200\\clpadfl3\\clpadt60\\clpadft3" + cAll +
                          "\\cellx1500\\clpadr150\\clpadfr3" + cAll + "\\cellx3000",
                      {"padded", "right"}, "\\trgaph70\\trleft0\\trqc"))
        << 1;
    QByteArray rows;
    for (int i = 0; i < 70; ++i)
        rows += row(cAll + "\\cellx3000" + cAll + "\\cellx6000",
                    {"row " + QByteArray::number(i), "text"});
    QTest::newRow("over two pages: Qt draws it") << letter(rows) << 0;
}

void TestTableBorders::engineDrawsBordersAsQt() {
    QFETCH(QByteArray, body);
    QFETCH(int, separate);
    const std::unique_ptr<TDocument> document = readRtf(body, QStringLiteral("table.rtf"));
    const TDrawn byQt = draw(*document, false);
    const TDrawn byEngine = draw(*document, true);
    QCOMPARE(byEngine.separateTables, separate);
    QCOMPARE(byEngine.blocks, byQt.blocks);
    QVERIFY(byQt.content.count("l\nf*\n") >= 4); // the borders are there to compare

    QCOMPARE(byEngine.content, byQt.content);
}

QTEST_MAIN(TestTableBorders)
#include "tst_zirur_tableborders.moc"
