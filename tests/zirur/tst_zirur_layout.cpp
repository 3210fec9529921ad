// Fonts and line layout as the author's word processor sets them: which
// families an RTF font table's entries ask for, which faces the PDF embeds
// (poppler's pdffonts), and where lines land (pdftotext -bbox).
#include "ZirurTestSupport.h"
#include "export/PdfWriter.h"
#include "rtf/RtfReader.h"

#include <QFile>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>

using namespace qv::zirur;
using namespace zirurtest;

namespace {

// The family names pdffonts lists (subset prefix and style cut off).
QStringList embeddedFamilies(const QString &pdfPath) {
    const QString out = runTool(QStringLiteral("pdffonts"), {pdfPath});
    QStringList families;
    for (const QString &line : out.split(QLatin1Char('\n'), Qt::SkipEmptyParts).mid(2)) {
        QString name = line.section(QLatin1Char(' '), 0, 0);
        name = name.mid(name.indexOf(QLatin1Char('+')) + 1).section(QLatin1Char('-'), 0, 0);
        families.append(name);
    }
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

private:
    // The RTF written as PDF into the test's folder; returns the path.
    QString pdfOf(const QByteArray &rtf, const QString &name);

    QTemporaryDir FDir;
};

QString TestLayout::pdfOf(const QByteArray &rtf, const QString &name) {
    const auto document = readRtf(rtf, name + QStringLiteral(".rtf"));
    const QString path = FDir.filePath(name + QStringLiteral(".pdf"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(writePdf(*document)) < 0)
        QTest::qFail(qPrintable(QStringLiteral("cannot write ") + path), __FILE__, __LINE__);
    return path;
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
    QTest::newRow("script family: fontconfig decides")
        << QByteArray("{\\fonttbl{\\f0\\fscript Quorvane Hand;}}") << QStringList{"Quorvane Hand"};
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

QTEST_MAIN(TestLayout)
#include "tst_zirur_layout.moc"
