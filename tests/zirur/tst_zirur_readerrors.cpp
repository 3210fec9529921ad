// What the strict readers (RTF and the native .rvf) refuse, and where: each
// case is bad input and the file name, byte offset and reason of the error.
#include "ZError.h"
#include "model/ZDocument.h"
#include "rtf/RtfReader.h"
#include "rvf/RvfReader.h"

#include <QTest>

using namespace qv::zirur;

namespace {

enum class Format { Rtf, Rvf };

QString fileNameFor(Format format) {
    return format == Format::Rtf ? QStringLiteral("bad.rtf") : QStringLiteral("bad.rvf");
}

void read(Format format, const QByteArray &bytes) {
    if (format == Format::Rtf)
        readRtf(bytes, fileNameFor(format));
    else
        readRvf(bytes, fileNameFor(format));
}

} // namespace

Q_DECLARE_METATYPE(Format)

class TestReadErrors : public QObject {
    Q_OBJECT

private slots:
    void refused_data();
    void refused();
    void message_namesFileReasonAndOffset_data();
    void message_namesFileReasonAndOffset();
};

void TestReadErrors::refused_data() {
    QTest::addColumn<Format>("format");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<qint64>("offset"); // -1: the file as a whole
    QTest::addColumn<QString>("reason");

    QTest::newRow("rtf: empty") << Format::Rtf << QByteArray("") << qint64(0)
                                << QStringLiteral("the file is empty");
    QTest::newRow("rtf: not rtf") << Format::Rtf << QByteArray("Hello") << qint64(0)
                                  << QStringLiteral(
                                         "not an RTF file (it does not start with \"{\\rtf\")");
    QTest::newRow("rtf: not rtf after spaces")
        << Format::Rtf << QByteArray("  {\\rtx1}") << qint64(2)
        << QStringLiteral("not an RTF file (it does not start with \"{\\rtf\")");
    QTest::newRow("rtf: unterminated group")
        << Format::Rtf << QByteArray("{\\rtf1 {\\b text}") << qint64(16)
        << QStringLiteral("the file ends inside a group opened at byte 0");
    QTest::newRow("rtf: unterminated inner group")
        << Format::Rtf << QByteArray("{\\rtf1 {\\b text") << qint64(15)
        << QStringLiteral("the file ends inside a group opened at byte 7");
    QTest::newRow("rtf: too deep")
        << Format::Rtf << QByteArray("{\\rtf1") + QByteArray(1200, '{') << qint64(1005)
        << QStringLiteral("more nested groups than the limit of 1000");

    QTest::newRow("rtf: bin longer than the file")
        << Format::Rtf << QByteArray("{\\rtf1 a{\\pict\\pngblip\\bin99999999 xyz}}") << qint64(22)
        << QStringLiteral("\\bin99999999 runs past the end of the file");
    // As the corpus's testBinControlWord: the brace among the raw bytes is
    // data, so the picture's group is the one left open.
    QTest::newRow("rtf: brace inside bin data")
        << Format::Rtf << QByteArray("{\\rtf1 a{\\pict\\wmetafile8\\bin5 \xff}\xff\xff}")
        << qint64(36) << QStringLiteral("the file ends inside a group opened at byte 8");
    QTest::newRow("rtf: ends inside a table")
        << Format::Rtf << QByteArray("{\\rtf1\\trowd\\cellx100\\intbl a\\cell") << qint64(34)
        << QStringLiteral("the file ends inside a group opened at byte 0");
    QTest::newRow("rtf: ends inside a picture")
        << Format::Rtf << QByteArray("{\\rtf1{\\pict\\pngblip 89504e") << qint64(27)
        << QStringLiteral("the file ends inside a group opened at byte 6");
    QTest::newRow("rtf: binary garbage")
        << Format::Rtf << QByteArray("\x89PNG\r\n\x1a\n\0\0", 10) << qint64(0)
        << QStringLiteral("not an RTF file (it does not start with \"{\\rtf\")");
    QTest::newRow("rtf: only whitespace")
        << Format::Rtf << QByteArray(" \r\n\t ") << qint64(5)
        << QStringLiteral("not an RTF file (it does not start with \"{\\rtf\")");

    const QByteArray head = "QVRVF 1\nparagraph\n"; // 18 bytes
    QTest::newRow("rvf: empty") << Format::Rvf << QByteArray("") << qint64(-1)
                                << QStringLiteral("the file is empty");
    QTest::newRow("rvf: bad magic")
        << Format::Rvf << QByteArray("RVF 1\nend\n") << qint64(0)
        << QStringLiteral("not an Editor Format file (no \"QVRVF\" header)");
    QTest::newRow("rvf: bad version")
        << Format::Rvf << QByteArray("QVRVF 9\nend\n") << qint64(6)
        << QStringLiteral(
               "Editor Format version 9 is not supported (this library reads versions 1 to 4)");
    QTest::newRow("rvf: version not a number")
        << Format::Rvf << QByteArray("QVRVF one\nend\n") << qint64(6)
        << QStringLiteral("the version is not a number");
    QTest::newRow("rvf: truncated before end")
        << Format::Rvf << head << qint64(18)
        << QStringLiteral("the file ends before its \"end\" line (truncated?)");
    QTest::newRow("rvf: truncated inside a line")
        << Format::Rvf << QByteArray("QVRVF 1\nparagraph ali") << qint64(21)
        << QStringLiteral("the last line has no line break (truncated?)");
    QTest::newRow("rvf: number given as string")
        << Format::Rvf << head + "text \"a\" size=\"12\"\nend\n"
        << qint64(27) << QStringLiteral("\"size\" needs a number");
    QTest::newRow("rvf: size out of range")
        << Format::Rvf << head + "text \"a\" size=0\nend\n"
        << qint64(27) << QStringLiteral("\"size\" is 0, outside 0.5 to 1638");
    QTest::newRow("rvf: word where number belongs")
        << Format::Rvf << QByteArray("QVRVF 1\nparagraph left=wide\nend\n") << qint64(18)
        << QStringLiteral("\"left\" needs a number");
    QTest::newRow("rvf: unknown alignment")
        << Format::Rvf << QByteArray("QVRVF 1\nparagraph align=middle\nend\n") << qint64(18)
        << QStringLiteral("\"align\" needs left, center, right or justify");
    QTest::newRow("rvf: flag with a value")
        << Format::Rvf << head + "text \"a\" bold=1\nend\n"
        << qint64(27) << QStringLiteral("\"bold\" is a flag and takes no value");
    QTest::newRow("rvf: bad colour") << Format::Rvf << head + "text \"a\" color=red\nend\n"
                                     << qint64(27) << QStringLiteral("\"color\" needs #rrggbb");
    QTest::newRow("rvf: unknown attribute")
        << Format::Rvf << head + "text \"a\" blink\nend\n"
        << qint64(27) << QStringLiteral("unknown attribute \"blink\"");
    QTest::newRow("rvf: unknown line") << Format::Rvf << QByteArray("QVRVF 1\nimage \"x\"\nend\n")
                                       << qint64(8) << QStringLiteral("unknown line \"image\"");
    QTest::newRow("rvf: text before paragraph")
        << Format::Rvf << QByteArray("QVRVF 1\ntext \"a\"\nend\n") << qint64(8)
        << QStringLiteral("\"text\" before the first paragraph");
    QTest::newRow("rvf: field without key") << Format::Rvf << head + "field \"\" \"x\"\nend\n"
                                            << qint64(24) << QStringLiteral("a field needs a key");
    QTest::newRow("rvf: string without closing quote")
        << Format::Rvf << head + "text \"abc\nend\n"
        << qint64(23) << QStringLiteral("a string has no closing quote");
    QTest::newRow("rvf: unknown escape")
        << Format::Rvf << head + "text \"a\\qb\"\nend\n"
        << qint64(23) << QStringLiteral("unknown escape \"\\q\" in a string");
    QTest::newRow("rvf: invalid UTF-8")
        << Format::Rvf << head + "text \"\xff\"\nend\n"
        << qint64(18) << QStringLiteral("the line is not valid UTF-8");
    QTest::newRow("rvf: title twice")
        << Format::Rvf << QByteArray("QVRVF 1\ntitle \"a\"\ntitle \"b\"\nend\n") << qint64(18)
        << QStringLiteral("\"title\" is given twice");
    QTest::newRow("rvf: text after end")
        << Format::Rvf << head + "end\nparagraph\n"
        << qint64(22) << QStringLiteral("text after the \"end\" line");
    QTest::newRow("rvf: text after end without a line break")
        << Format::Rvf << head + "end\nparagraph" << qint64(31)
        << QStringLiteral("the last line has no line break (truncated?)");
    QTest::newRow("rvf: end with a value") << Format::Rvf << head + "end now\n"
                                           << qint64(18) << QStringLiteral("\"end\" takes nothing");
    QTest::newRow("rvf: empty line") << Format::Rvf << head + "\nend\n"
                                     << qint64(18) << QStringLiteral("empty line or leading space");
    // Version 2: pictures, tables, page setup, sections.
    const QByteArray head2 = "QVRVF 2\nparagraph\n"; // 18 bytes
    QTest::newRow("rvf: unknown version")
        << Format::Rvf << QByteArray("QVRVF 5\nend\n") << qint64(6)
        << QStringLiteral(
               "Editor Format version 5 is not supported (this library reads versions 1 to 4)");
    QTest::newRow("rvf: version 2 line in a version 1 file")
        << Format::Rvf << QByteArray("QVRVF 1\npage width=100\nend\n") << qint64(8)
        << QStringLiteral("unknown line \"page\"");
    QTest::newRow("rvf: bad base64")
        << Format::Rvf << QByteArray("QVRVF 2\nimage \"a\" type=image/png data=\"iV*Rw\"\nend\n")
        << qint64(33) << QStringLiteral("\"data\" is not valid base64");
    QTest::newRow("rvf: image of unknown type")
        << Format::Rvf << QByteArray("QVRVF 2\nimage \"a\" type=image/gif data=\"AAAA\"\nend\n")
        << qint64(18) << QStringLiteral("\"type\" needs image/png or image/jpeg");
    QTest::newRow("rvf: picture of an unknown image")
        << Format::Rvf << head2 + "picture \"nope\"\nend\n"
        << qint64(26) << QStringLiteral("the picture names the unknown image \"nope\"");
    QTest::newRow("rvf: rows as a string")
        << Format::Rvf << head2 + "table rows=\"2\" columns=2\nend\n"
        << qint64(24) << QStringLiteral("\"rows\" needs a whole number");
    QTest::newRow("rvf: cell outside a table")
        << Format::Rvf << head2 + "cell row=0 column=0\nend\n"
        << qint64(18) << QStringLiteral("\"cell\" outside a table");
    QTest::newRow("rvf: cell beyond the table")
        << Format::Rvf
        << head2 + "table rows=1 columns=1\ncell row=0 column=0 colspan=2\nendtable\nend\n"
        << qint64(41) << QStringLiteral("the cell at row 0, column 0 reaches beyond the table");
    QTest::newRow("rvf: paragraph before the first cell")
        << Format::Rvf << head2 + "table rows=1 columns=1\nparagraph\nendtable\nend\n"
        << qint64(41)
        << QStringLiteral("\"paragraph\" inside a table but before its first \"cell\"");
    QTest::newRow("rvf: missing endtable")
        << Format::Rvf << head2 + "table rows=1 columns=1\ncell row=0 column=0\nend\n"
        << qint64(61) << QStringLiteral("the file ends inside a table (missing \"endtable\")");
    // The open table is named, not the text after the "end" line.
    QTest::newRow("rvf: missing endtable, text after end")
        << Format::Rvf << head2 + "table rows=1 columns=1\ncell row=0 column=0\nend\nparagraph\n"
        << qint64(61) << QStringLiteral("the file ends inside a table (missing \"endtable\")");
    QTest::newRow("rvf: truncated image line")
        << Format::Rvf << QByteArray("QVRVF 2\nimage \"a\" type=image/png data=\"iVBO")
        << qint64(43) << QStringLiteral("the last line has no line break (truncated?)");
    QTest::newRow("rvf: unknown list style")
        << Format::Rvf << head2.left(8) + "paragraph list=1 list-style=stars\nend\n"
        << qint64(25)
        << QStringLiteral("\"list-style\" needs one of disc, circle, square, decimal, lower-alpha, "
                          "upper-alpha, lower-roman, upper-roman");
    QTest::newRow("rvf: footer before header")
        << Format::Rvf << head2 + "footer\nheader\nend\n"
        << qint64(25)
        << QStringLiteral(
               "\"header\" is out of order: the body, then header, then footer, each once");
    QTest::newRow("rvf: page margin out of range")
        << Format::Rvf << QByteArray("QVRVF 2\npage left=-5\nend\n") << qint64(13)
        << QStringLiteral("\"left\" is -5, outside 0 to 7200");
    // Version 4: a list's first number, lines before a manual break left short.
    const QByteArray list4 = "QVRVF 4\nparagraph list=1 list-style=decimal "; // 44 bytes
    QTest::newRow("rvf: list start above its range")
        << Format::Rvf << list4 + "list-start=40000\nend\n"
        << qint64(44) << QStringLiteral("\"list-start\" is 40000, outside 0 to 32767");
    QTest::newRow("rvf: list start below its range")
        << Format::Rvf << list4 + "list-start=-1\nend\n"
        << qint64(44) << QStringLiteral("\"list-start\" is -1, outside 0 to 32767");
    QTest::newRow("rvf: list start not a whole number")
        << Format::Rvf << list4 + "list-start=7.5\nend\n"
        << qint64(44) << QStringLiteral("\"list-start\" needs a whole number");
    QTest::newRow("rvf: item indent out of range")
        << Format::Rvf << list4 + "item-first=-20000\nend\n"
        << qint64(44) << QStringLiteral("\"item-first\" is -20000, outside -10000 to 10000");
    QTest::newRow("rvf: item indent in a version 3 file")
        << Format::Rvf << QByteArray("QVRVF 3\nparagraph item-left=96\nend\n") << qint64(18)
        << QStringLiteral("unknown attribute \"item-left\"");
    QTest::newRow("rvf: list start in a version 3 file")
        << Format::Rvf << QByteArray("QVRVF 3\nparagraph list=1 list-start=7\nend\n") << qint64(25)
        << QStringLiteral("unknown attribute \"list-start\"");
    QTest::newRow("rvf: unwidened breaks in a version 3 file")
        << Format::Rvf << QByteArray("QVRVF 3\nno-widen-before-break\nend\n") << qint64(8)
        << QStringLiteral("unknown line \"no-widen-before-break\"");
    QTest::newRow("rvf: unwidened breaks after the first paragraph")
        << Format::Rvf << QByteArray("QVRVF 4\nparagraph\nno-widen-before-break\nend\n")
        << qint64(18)
        << QStringLiteral(
               "\"no-widen-before-break\" takes nothing and comes before the first paragraph");
    QTest::newRow("rvf: unwidened breaks with a value")
        << Format::Rvf << QByteArray("QVRVF 4\nno-widen-before-break yes\nend\n") << qint64(8)
        << QStringLiteral(
               "\"no-widen-before-break\" takes nothing and comes before the first paragraph");
}

void TestReadErrors::refused() {
    QFETCH(Format, format);
    QFETCH(QByteArray, bytes);
    QFETCH(qint64, offset);
    QFETCH(QString, reason);
    try {
        read(format, bytes);
        QFAIL("the reader accepted bad input");
    } catch (const EZirurError &e) {
        QCOMPARE(e.fileName(), fileNameFor(format));
        QCOMPARE(e.offset(), offset);
        QCOMPARE(e.reason(), reason);
    }
}

void TestReadErrors::message_namesFileReasonAndOffset_data() {
    QTest::addColumn<Format>("format");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("message");

    QTest::newRow("with an offset")
        << Format::Rtf << QByteArray("{\\rtf1 {\\b text}")
        << "bad.rtf: the file ends inside a group opened at byte 0 at byte 16";
    QTest::newRow("the file as a whole")
        << Format::Rvf << QByteArray("") << "bad.rvf: the file is empty";
}

void TestReadErrors::message_namesFileReasonAndOffset() {
    QFETCH(Format, format);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, message);
    try {
        read(format, bytes);
        QFAIL("the reader accepted bad input");
    } catch (const EZirurError &e) {
        QCOMPARE(QString::fromUtf8(e.what()), message);
    }
}

QTEST_MAIN(TestReadErrors)
#include "tst_zirur_readerrors.moc"
