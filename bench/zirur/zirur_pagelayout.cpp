// Cost of the page layout as a document grows: generated letters of about
// 5, 10, 20 and 50 pages (paragraphs of several lines, headings kept with
// the next paragraph, widow control), laid out with a new layout each round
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

double medianMs(std::vector<double> times) {
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

} // namespace

int main(int argc, char **argv) {
    QGuiApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, QByteArray(argv[1]).toInt()) : 5;
    TSectionSetup letter; // A4, the margins RTF assumes
    const layout::TSectionPages provider(letter);
    std::printf("%8s %6s %12s %10s %12s %10s\n", "pages~", "pages", "cold ms", "ms/page",
                "cached ms", "ms/page");
    for (const int size : {5, 10, 20, 50}) {
        QTextDocument text;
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
        std::printf("%8d %6d %12.2f %10.3f %12.2f %10.3f\n", size, pages, c, c / pages, w,
                    w / pages);
    }
    return 0;
}
