// The native .rvf format (round trip, strict reader) and the HTML writer.
#include "DocumentDescribe.h"
#include "ZError.h"
#include "ZirurTestSupport.h"
#include "export/HtmlWriter.h"
#include "model/ZDocument.h"
#include "rtf/RtfReader.h"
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
    void rvf_strictReaderNamesOffset_data();
    void rvf_strictReaderNamesOffset();
    void html_escapesAndParsesBack();
    void html_carriesFormatting();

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

void TestFormats::rvf_strictReaderNamesOffset_data() {
    QTest::addColumn<QByteArray>("rvf");
    QTest::addColumn<QString>("expected");

    const QByteArray head = "QVRVF 1\nparagraph\n"; // 18 bytes
    QTest::newRow("empty") << QByteArray("") << "f.rvf: the file is empty";
    QTest::newRow("bad magic")
        << QByteArray("RVF 1\nend\n")
        << "f.rvf: not an Editor Format file (no \"QVRVF\" header) at byte 0";
    QTest::newRow("bad version")
        << QByteArray("QVRVF 9\nend\n")
        << "f.rvf: Editor Format version 9 is not supported (this library reads versions 1 to 2) "
           "at byte 6";
    QTest::newRow("version not a number")
        << QByteArray("QVRVF one\nend\n") << "f.rvf: the version is not a number at byte 6";
    QTest::newRow("truncated before end")
        << head << "f.rvf: the file ends before its \"end\" line (truncated?) at byte 18";
    QTest::newRow("truncated inside a line")
        << QByteArray("QVRVF 1\nparagraph ali")
        << "f.rvf: the last line has no line break (truncated?) at byte 21";
    QTest::newRow("number given as string") << head + "text \"a\" size=\"12\"\nend\n"
                                            << "f.rvf: \"size\" needs a number at byte 27";
    QTest::newRow("size out of range") << head + "text \"a\" size=0\nend\n"
                                       << "f.rvf: \"size\" is 0, outside 0.5 to 1638 at byte 27";
    QTest::newRow("word where number belongs") << QByteArray("QVRVF 1\nparagraph left=wide\nend\n")
                                               << "f.rvf: \"left\" needs a number at byte 18";
    QTest::newRow("unknown alignment")
        << QByteArray("QVRVF 1\nparagraph align=middle\nend\n")
        << "f.rvf: \"align\" needs left, center, right or justify at byte 18";
    QTest::newRow("flag with a value") << head + "text \"a\" bold=1\nend\n"
                                       << "f.rvf: \"bold\" is a flag and takes no value at byte 27";
    QTest::newRow("bad colour") << head + "text \"a\" color=red\nend\n"
                                << "f.rvf: \"color\" needs #rrggbb at byte 27";
    QTest::newRow("unknown attribute") << head + "text \"a\" blink\nend\n"
                                       << "f.rvf: unknown attribute \"blink\" at byte 27";
    QTest::newRow("unknown line") << QByteArray("QVRVF 1\nimage \"x\"\nend\n")
                                  << "f.rvf: unknown line \"image\" at byte 8";
    QTest::newRow("text before paragraph")
        << QByteArray("QVRVF 1\ntext \"a\"\nend\n")
        << "f.rvf: \"text\" before the first paragraph at byte 8";
    QTest::newRow("field without key") << head + "field \"\" \"x\"\nend\n"
                                       << "f.rvf: a field needs a key at byte 24";
    QTest::newRow("string without closing quote")
        << head + "text \"abc\nend\n"
        << "f.rvf: a string has no closing quote at byte 23";
    QTest::newRow("unknown escape") << head + "text \"a\\qb\"\nend\n"
                                    << "f.rvf: unknown escape \"\\q\" in a string at byte 23";
    QTest::newRow("invalid UTF-8") << head + "text \"\xff\"\nend\n"
                                   << "f.rvf: the line is not valid UTF-8 at byte 18";
    QTest::newRow("title twice") << QByteArray("QVRVF 1\ntitle \"a\"\ntitle \"b\"\nend\n")
                                 << "f.rvf: \"title\" is given twice at byte 18";
    QTest::newRow("text after end") << head + "end\nparagraph\n"
                                    << "f.rvf: text after the \"end\" line at byte 22";

    // Version 2: pictures, tables, page setup, sections.
    const QByteArray head2 = "QVRVF 2\nparagraph\n"; // 18 bytes
    QTest::newRow("unknown version")
        << QByteArray("QVRVF 3\nend\n")
        << "f.rvf: Editor Format version 3 is not supported (this library reads versions 1 to 2) "
           "at byte 6";
    QTest::newRow("version 2 line in a version 1 file")
        << QByteArray("QVRVF 1\npage width=100\nend\n") << "f.rvf: unknown line \"page\" at byte 8";
    QTest::newRow("bad base64") << QByteArray(
                                       "QVRVF 2\nimage \"a\" type=image/png data=\"iV*Rw\"\nend\n")
                                << "f.rvf: \"data\" is not valid base64 at byte 33";
    QTest::newRow("image of unknown type")
        << QByteArray("QVRVF 2\nimage \"a\" type=image/gif data=\"AAAA\"\nend\n")
        << "f.rvf: \"type\" needs image/png or image/jpeg at byte 18";
    QTest::newRow("picture of an unknown image") << head2 + "picture \"nope\"\nend\n"
                                                 << "f.rvf: the picture names the unknown image "
                                                    "\"nope\" at byte 26";
    QTest::newRow("rows as a string") << head2 + "table rows=\"2\" columns=2\nend\n"
                                      << "f.rvf: \"rows\" needs a whole number at byte 24";
    QTest::newRow("cell outside a table") << head2 + "cell row=0 column=0\nend\n"
                                          << "f.rvf: \"cell\" outside a table at byte 18";
    QTest::newRow("cell beyond the table")
        << head2 + "table rows=1 columns=1\ncell row=0 column=0 colspan=2\nendtable\nend\n"
        << "f.rvf: the cell at row 0, column 0 reaches beyond the table at byte 41";
    QTest::newRow("paragraph before the first cell")
        << head2 + "table rows=1 columns=1\nparagraph\nendtable\nend\n"
        << "f.rvf: \"paragraph\" inside a table but before its first \"cell\" at byte 41";
    QTest::newRow("missing endtable")
        << head2 + "table rows=1 columns=1\ncell row=0 column=0\nend\n"
        << "f.rvf: the file ends inside a table (missing \"endtable\") at byte 61";
    QTest::newRow("truncated image line")
        << QByteArray("QVRVF 2\nimage \"a\" type=image/png data=\"iVBO")
        << "f.rvf: the last line has no line break (truncated?) at byte 43";
    QTest::newRow("unknown list style")
        << head2.left(8) + "paragraph list=1 list-style=stars\nend\n"
        << "f.rvf: \"list-style\" needs one of disc, circle, "
           "square, decimal, lower-alpha, upper-alpha, "
           "lower-roman, upper-roman at byte 25";
    QTest::newRow("footer before header")
        << head2 + "footer\nheader\nend\n"
        << "f.rvf: \"header\" is out of order: the body, then header, then footer, each once at "
           "byte 25";
    QTest::newRow("page margin out of range")
        << QByteArray("QVRVF 2\npage left=-5\nend\n")
        << "f.rvf: \"left\" is -5, outside 0 to 7200 at byte 13";
}

void TestFormats::rvf_strictReaderNamesOffset() {
    QFETCH(QByteArray, rvf);
    QFETCH(QString, expected);
    try {
        readRvf(rvf, QStringLiteral("f.rvf"));
        QFAIL("the reader accepted a bad file");
    } catch (const EZirurError &e) {
        QCOMPARE(QString::fromStdString(e.what()), expected);
    }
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
    block.setLeftMargin(48);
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
    QCOMPARE(paragraph.value("style").toString(),
             QStringLiteral("text-align:center;margin:0px 0px 0px 48px;white-space:pre-wrap"));
    const QJsonArray spans = parsed.value("spans").toArray();
    QCOMPARE(spans.size(), 1);
    QCOMPARE(spans[0].toObject().value("style").toString(),
             QStringLiteral("font-family:'O\\'Neil \"Sans\"';font-size:14pt;font-weight:bold;"
                            "font-style:italic;text-decoration:underline;color:#1f497d"));
}

QTEST_MAIN(TestFormats)
#include "tst_zirur_formats.moc"
