// Cost of the page layout as a document grows: generated letters of about
// 5, 10, 20 and 50 pages (paragraphs of several lines, headings kept with
// the next paragraph, widow control) and statements of as many pages of one
// long bordered table with a header row, laid out with a new layout each round
// (every paragraph shaped) and once more unchanged (every paragraph's lines
// from the cache). Prints the median of the rounds per document and per page.
//
//   zirur_pagelayout [rounds]
#include "layout/PageLayout.h"
#include "model/ZDocument.h"

#include <QElapsedTimer>
#include <QFont>
#include <QGuiApplication>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextTable>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace qv::zirur;

namespace {

// Paragraphs per page of the generated text, about: its size sets the pages.
constexpr int cParagraphsPerPage = 7;

void fill(QTextDocument &text, int pages) {
    QFont font(QStringLiteral("Liberation Serif"));
    font.setPointSizeF(11);
    text.setDefaultFont(font);
    QTextCursor cursor(&text);
    const QString words =
        QStringLiteral("The quick layout of a long letter sets each line where the word processor "
                       "would, with tabs\tand spacing as the file asks. ");
    QTextBlockFormat body;
    body.setBottomMargin(8);
    body.setProperty(WidowControlProperty, true);
    body.setLineHeight(115, QTextBlockFormat::ProportionalHeight);
    QTextBlockFormat heading;
    heading.setTopMargin(16);
    heading.setProperty(KeepWithNextProperty, true);
    for (int n = 0; n < pages * cParagraphsPerPage; ++n) {
        if (n % 6 == 0) {
            cursor.insertBlock(heading);
            cursor.insertText(QStringLiteral("Heading %1").arg(n));
        }
        cursor.insertBlock(body);
        // Each paragraph its own text, so none comes from another's cache entry.
        cursor.insertText(QStringLiteral("%1. ").arg(n) + words.repeated(2 + n % 4));
    }
}

// A statement: a heading, then one long bordered table of four columns
// with a header row, each row a date, a text and two amounts at right stops.
void fillTable(QTextDocument &text, int pages) {
    QFont font(QStringLiteral("Liberation Sans"));
    font.setPointSizeF(10);
    text.setDefaultFont(font);
    QTextCursor cursor(&text);
    cursor.insertText(QStringLiteral("Statement"));
    QTextTableFormat format;
    format.setCellPadding(4);
    format.setHeaderRowCount(1);
    format.setColumnWidthConstraints(
        {QTextLength(QTextLength::FixedLength, 80), QTextLength(QTextLength::VariableLength, 0),
         QTextLength(QTextLength::FixedLength, 90), QTextLength(QTextLength::FixedLength, 90)});
    // About forty rows of a line a page.
    const int rows = pages * 40;
    QTextTable *table = cursor.insertTable(rows, 4, format);
    QTextTableCellFormat bordered;
    bordered.setBorder(1);
    bordered.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
    QTextBlockFormat amount;
    amount.setAlignment(Qt::AlignRight);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < 4; ++c) {
            QTextTableCell cell = table->cellAt(r, c);
            cell.setFormat(bordered);
            QTextCursor in = cell.firstCursorPosition();
            if (c >= 2)
                in.setBlockFormat(amount);
            in.insertText(c == 0   ? QStringLiteral("%1.01.2027").arg(1 + r % 28)
                          : c == 1 ? QStringLiteral("Booking %1, invoice %2").arg(r).arg(r * 7)
                                   : QStringLiteral("%1.%2").arg(r * 13 % 9000).arg(r % 100));
        }
}

double medianMs(std::vector<double> times) {
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

} // namespace

int main(int argc, char **argv) {
    QGuiApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, QByteArray(argv[1]).toInt()) : 5;
    const TDocument letter; // A4, the margins RTF assumes
    const layout::TDocumentPages provider(letter);
    std::printf("%8s %8s %6s %12s %10s %12s %10s\n", "document", "pages~", "pages", "cold ms",
                "ms/page", "cached ms", "ms/page");
    for (const bool table : {false, true})
        for (const int size : {5, 10, 20, 50}) {
            QTextDocument text;
            if (table)
                fillTable(text, size);
            else
                fill(text, size);
            std::vector<double> cold, cached;
            int pages = 0;
            for (int round = 0; round < rounds; ++round) {
                layout::TPageLayout layout(text, provider);
                QElapsedTimer timer;
                timer.start();
                layout.layout();
                cold.push_back(double(timer.nsecsElapsed()) / 1e6);
                timer.restart();
                layout.layout();
                cached.push_back(double(timer.nsecsElapsed()) / 1e6);
                pages = int(layout.pages().size());
            }
            const double c = medianMs(cold), w = medianMs(cached);
            std::printf("%8s %8d %6d %12.2f %10.3f %12.2f %10.3f\n", table ? "table" : "letter",
                        size, pages, c, c / pages, w, w / pages);
        }
    return 0;
}
