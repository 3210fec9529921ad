// The native .rvf format (round trip) and the HTML writer; what its strict
// reader refuses is in tst_zirur_readerrors.
#include "DocumentDescribe.h"
#include "ZError.h"
#include "ZirurTestSupport.h"
#include "export/HtmlWriter.h"
#include "model/Units.h"
#include "model/ZDocument.h"
#include "rtf/RtfReader.h"
#include "rtf/RtfWriter.h"
#include "rvf/RvfReader.h"
#include "rvf/RvfWriter.h"

#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

using namespace qv::zirur;
using namespace zirurtest;

namespace {

std::unique_ptr<TDocument> letter() {
    QFile file(dataPath(QStringLiteral("letter.rtf")));
    if (!file.open(QIODevice::ReadOnly))
        return nullptr;
    return readRtf(file.readAll(), file.fileName());
}

} // namespace

class TestFormats : public QObject {
    Q_OBJECT

private slots:
    void rvf_roundTripIsLossless_data();
    void rvf_roundTripIsLossless();
    void rvf_fieldsStayFieldsAfterReading();
    void rvf_indentsAreSavedAsRead_data();
    void rvf_indentsAreSavedAsRead();
    void html_escapesAndParsesBack();
    void html_carriesFormatting();
    void html_runStylesFollowTheirLook_data();
    void html_runStylesFollowTheirLook();

private:
    QTemporaryDir FDir;
};

void TestFormats::rvf_roundTripIsLossless_data() {
    QTest::addColumn<QString>("values");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("author");

    QTest::newRow("placeholders") << QString() << QStringLiteral("Serienbrief") << QString();
    QTest::newRow("filled, quotes and backslashes")
        << QStringLiteral("Anrede=Sehr \"geehrter\" Herr\nName=C:\\Zorez\tTab")
        << QStringLiteral("Brief \"1\" \\ <2>") << QStringLiteral("Z\u00f6rez \U0001F600");
    QTest::newRow("empty field value") << QStringLiteral("Name=") << QString() << QString();
}

void TestFormats::rvf_roundTripIsLossless() {
    QFETCH(QString, values);
    QFETCH(QString, title);
    QFETCH(QString, author);

    auto original = letter();
    QVERIFY(original);
    fillFields(*original->text(), parseFieldValues(values));
    original->title = title;
    original->author = author;
    // A line break inside a paragraph and a few more formats.
    QTextCursor cursor(original->text());
    cursor.movePosition(QTextCursor::End);
    QTextCharFormat format;
    format.setFontStrikeOut(true);
    format.setVerticalAlignment(QTextCharFormat::AlignSuperScript);
    cursor.insertText(QStringLiteral("x\u2028y"), format);

    const QByteArray written = writeRvf(*original);
    const auto read = readRvf(written, QStringLiteral("round.rvf"));
    QCOMPARE(read->title, title);
    QCOMPARE(read->author, author);
    QCOMPARE(describeParagraphTexts(*read->text()), describeParagraphTexts(*original->text()));
    const QTextDocument &a = *original->text();
    const QTextDocument &b = *read->text();
    QCOMPARE(b.blockCount(), a.blockCount());
    for (int i = 0; i < a.blockCount(); ++i)
        QCOMPARE(describeBlockFormat(b.findBlockByNumber(i).blockFormat()),
                 describeBlockFormat(a.findBlockByNumber(i).blockFormat()));
    for (const QString probe : {"Quorvane", "Mit", "y", ","})
        QCOMPARE(describeCharFormat(charFormatAt(b, probe)),
                 describeCharFormat(charFormatAt(a, probe)));
    QCOMPARE(writeRvf(*read), written);
}

void TestFormats::rvf_fieldsStayFieldsAfterReading() {
    auto original = letter();
    QVERIFY(original);
    fillFields(*original->text(), parseFieldValues(QStringLiteral("Name=Erster")));
    const auto read = readRvf(writeRvf(*original), QStringLiteral("f.rvf"));
    fillFields(*read->text(), parseFieldValues(QStringLiteral("name=Zweiter\nAnrede=Hallo")));
    QCOMPARE(describeParagraphTexts(*read->text()).section(QLatin1Char('\n'), 1, 1),
             QStringLiteral("[Anrede=Hallo] [Name=Zweiter],"));
}

void TestFormats::rvf_indentsAreSavedAsRead_data() {
    QTest::addColumn<QByteArray>("indents"); // the file's, in pixels
    QTest::addColumn<QByteArray>("rtfIndents");

    QTest::newRow("whole pixels") << QByteArray("left=48 right=24 first=-24")
                                  << QByteArray("\\li720\\ri360\\fi-360");
    QTest::newRow("twips, n/15")
        << QByteArray("left=96.13333333333334 right=0.06666666666666667 first=-24.066666666666666")
        << QByteArray("\\li1442\\ri1\\fi-361");
    // Times 7.5 and back, these miss the decimal by the last bit.
    QTest::newRow("decimals") << QByteArray("left=999.96 right=28.47 first=-29.97")
                              << QByteArray("\\li14999\\ri427\\fi-450");
}

void TestFormats::rvf_indentsAreSavedAsRead() {
    QFETCH(QByteArray, indents);
    QFETCH(QByteArray, rtfIndents);
    const QByteArray rvf =
        "QVRVF 3\nparagraph align=left " + indents + " before=0 after=0\ntext \"x\"\nend\n";
    const auto read = readRvf(rvf, QStringLiteral("indents.rvf"));
    const QByteArray written = writeRvf(*read);
    QVERIFY2(written.contains("paragraph align=left " + indents + " before=0 after=0\n"),
             written.constData());
    QVERIFY2(writeRtf(*read).contains(rtfIndents), writeRtf(*read).constData());
}

void TestFormats::html_escapesAndParsesBack() {
    TDocument document;
    document.title = QStringLiteral("<Brief> & \"Angebot\" 'A'");
    document.author = QStringLiteral("M\u00fcller & <Co> \"X\"");
    QTextCursor cursor(document.text());
    cursor.insertText(QStringLiteral("Hallo "), QTextCharFormat());
    insertField(cursor, QStringLiteral("Name"), QStringLiteral("x"), QTextCharFormat());
    cursor.insertText(QStringLiteral("!\u2028</p><script>alert('&amp;')</script>"),
                      QTextCharFormat());
    fillFields(*document.text(),
               parseFieldValues(QStringLiteral("Name=<b>Zorez</b> & \"S\u00f6hne\"")));

    const QByteArray html = writeHtml(document);
    QVERIFY(!html.contains("<b>"));
    QVERIFY(!html.contains("<script>"));
    QVERIFY(html.contains("!<br>"));
    const QString path = FDir.filePath(QStringLiteral("escape.html"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(html);
    file.close();

    const QJsonObject parsed = parseHtml(path);
    QCOMPARE(parsed.value("title").toString(), document.title);
    QCOMPARE(parsed.value("author").toString(), document.author);
    const QJsonArray paragraphs = parsed.value("paragraphs").toArray();
    QCOMPARE(paragraphs.size(), 1);
    QCOMPARE(paragraphs[0].toObject().value("text").toString(),
             QStringLiteral("Hallo <b>Zorez</b> & \"S\u00f6hne\"!</p><script>alert('&amp;')"
                            "</script>"));
}

void TestFormats::html_carriesFormatting() {
    TDocument document;
    QTextCursor cursor(document.text());
    QTextBlockFormat block;
    block.setAlignment(Qt::AlignHCenter);
    block.setLeftMargin(units::layoutUnitsFromPixels(48)); // HTML counts pixels
    cursor.setBlockFormat(block);
    QTextCharFormat format;
    format.setFontFamilies(QStringList{QStringLiteral("O'Neil \"Sans\"")});
    format.setFontPointSize(14);
    format.setFontWeight(QFont::Bold);
    format.setFontItalic(true);
    format.setFontUnderline(true);
    format.setForeground(QColor(0x1f, 0x49, 0x7d));
    cursor.insertText(QStringLiteral("styled"), format);
    // An empty field shows nothing in the output.
    insertField(cursor, QStringLiteral("Leer"), QString(), QTextCharFormat());

    const QString path = FDir.filePath(QStringLiteral("styles.html"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(writeHtml(document));
    file.close();

    const QJsonObject parsed = parseHtml(path);
    const QJsonObject paragraph = parsed.value("paragraphs").toArray()[0].toObject();
    QCOMPARE(paragraph.value("text").toString(), QStringLiteral("styled"));
    // Spacing in points; the indent a share of A4's text width (553.7 px);
    // then the line height, which depends on the face that stands in here.
    QCOMPARE(paragraph.value("style").toString().section(QStringLiteral(";line-height:"), 0, 0),
             QStringLiteral("text-align:center;margin:0pt 0px 0pt 8.66894%;white-space:pre-wrap"));
    const QJsonArray spans = parsed.value("spans").toArray();
    QCOMPARE(spans.size(), 1);
    QCOMPARE(spans[0].toObject().value("style").toString(),
             QStringLiteral("font-family:'O\\'Neil \"Sans\"';font-size:14pt;font-weight:bold;"
                            "font-style:italic;text-decoration:underline;color:#1f497d"));
}

// The writer makes a run's CSS once per look: a field in the format of the
// text before it shares that text's span, and a run that differs from it in
// any one property the CSS shows starts a span of its own.
void TestFormats::html_runStylesFollowTheirLook_data() {
    QTest::addColumn<int>("property");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("declaration"); // what the changed run's style adds or changes
    const QVariant colour = QVariant::fromValue(QBrush(QColor(0x12, 0x34, 0x56)));
    QTest::newRow("family") << int(QTextFormat::FontFamilies)
                            << QVariant(QStringList{QStringLiteral("DejaVu Serif")})
                            << QStringLiteral("font-family:'DejaVu Serif'");
    QTest::newRow("size") << int(QTextFormat::FontPointSize) << QVariant(13.5)
                          << QStringLiteral("font-size:13.5pt");
    QTest::newRow("bold") << int(QTextFormat::FontWeight) << QVariant(int(QFont::Bold))
                          << QStringLiteral("font-weight:bold");
    QTest::newRow("italic") << int(QTextFormat::FontItalic) << QVariant(true)
                            << QStringLiteral("font-style:italic");
    QTest::newRow("underline") << int(QTextFormat::TextUnderlineStyle)
                               << QVariant(int(QTextCharFormat::SingleUnderline))
                               << QStringLiteral("text-decoration:underline");
    QTest::newRow("struck out") << int(QTextFormat::FontStrikeOut) << QVariant(true)
                                << QStringLiteral("text-decoration:line-through");
    QTest::newRow("colour") << int(QTextFormat::ForegroundBrush) << colour
                            << QStringLiteral("color:#123456");
    QTest::newRow("background") << int(QTextFormat::BackgroundBrush) << colour
                                << QStringLiteral("background-color:#123456");
    // Two thirds of 11 pt in whole points, raised by half of DejaVu Sans's
    // height at that size (1.164 em).
    QTest::newRow("superscript") << int(QTextFormat::TextVerticalAlignment)
                                 << QVariant(int(QTextCharFormat::AlignSuperScript))
                                 << QStringLiteral("font-size:7pt;vertical-align:4.07");
}

void TestFormats::html_runStylesFollowTheirLook() {
    QFETCH(int, property);
    QFETCH(QVariant, value);
    QFETCH(QString, declaration);
    TDocument document;
    QTextCursor cursor(document.text());
    QTextCharFormat base;
    base.setFontFamilies(QStringList{QStringLiteral("DejaVu Sans")});
    base.setFontPointSize(11);
    QTextCharFormat changed = base;
    changed.setProperty(property, value);
    cursor.insertText(QStringLiteral("plain "), base);
    insertField(cursor, QStringLiteral("Name"), QStringLiteral("A"), base);
    cursor.insertText(QStringLiteral(" changed "), changed);
    insertField(cursor, QStringLiteral("Other"), QStringLiteral("B"), changed);

    const QString path = FDir.filePath(QStringLiteral("looks.html"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(writeHtml(document));
    file.close();
    const QJsonArray spans = parseHtml(path).value("spans").toArray();
    QCOMPARE(spans.size(), 2);
    QCOMPARE(spans[0].toObject().value("text").toString(), QStringLiteral("plain A"));
    QCOMPARE(spans[0].toObject().value("style").toString(),
             QStringLiteral("font-family:'DejaVu Sans';font-size:11pt"));
    QCOMPARE(spans[1].toObject().value("text").toString(), QStringLiteral(" changed B"));
    const QString style = spans[1].toObject().value("style").toString();
    QVERIFY2(style.contains(declaration), qPrintable(style));
}

QTEST_MAIN(TestFormats)
#include "tst_zirur_formats.moc"
