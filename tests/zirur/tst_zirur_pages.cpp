// Pages as the author's word processor shows them: section breaks, headers
// and footers by page kind, page fields. Each case is a short RTF written to
// PDF and read back with poppler: which words stand on which page, and where.
#include "ZirurTestSupport.h"
#include "export/PdfWriter.h"
#include "model/ZDocument.h"
#include "rtf/RtfReader.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace qv::zirur;
using namespace zirurtest;

namespace {

// A word as pdftotext -bbox places it: its page (from 1) and its box in points.
struct TPlacedWord {
    int page = 0;
    QString text;
    qreal top = 0, bottom = 0;
};

// Every word of the PDF with its page and box.
QList<TPlacedWord> placedWords(const QString &pdfPath) {
    const QString html = runTool(QStringLiteral("pdftotext"),
                                 {QStringLiteral("-bbox"), QStringLiteral("-enc"),
                                  QStringLiteral("UTF-8"), pdfPath, QStringLiteral("-")});
    static const QRegularExpression tag(
        QStringLiteral("<page |<word xMin=\"[^\"]+\" yMin=\"([^\"]+)\" xMax=\"[^\"]+\" "
                       "yMax=\"([^\"]+)\">([^<]*)</word>"));
    QList<TPlacedWord> words;
    int page = 0;
    for (auto it = tag.globalMatch(html); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        if (m.captured(0) == QLatin1String("<page ")) {
            ++page;
            continue;
        }
        words.append({page, m.captured(3), m.captured(1).toDouble(), m.captured(2).toDouble()});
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

} // namespace

class TestPages : public QObject {
    Q_OBJECT

private slots:
    void sectionBreak_paragraphAfterItShowsOnce();

private:
    QString writePdfOf(const QByteArray &rtf, const QString &name);
    QTemporaryDir FDir;
};

QString TestPages::writePdfOf(const QByteArray &rtf, const QString &name) {
    const auto document = readRtf(rtf, name + QStringLiteral(".rtf"));
    const QString path = FDir.filePath(name + QStringLiteral(".pdf"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(writePdf(*document)) < 0)
        return {};
    return path;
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

QTEST_MAIN(TestPages)
#include "tst_zirur_pages.moc"
