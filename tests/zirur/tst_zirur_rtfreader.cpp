// The RTF reader: bytes in, document out, judged by a table of named cases.
// What it refuses is in tst_zirur_readerrors, real files in tst_zirur_rtfcorpus.
#include "DocumentDescribe.h"
#include "ZError.h"
#include "model/ZDocument.h"
#include "rtf/RtfReader.h"

#include <QRandomGenerator>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

using namespace qv::zirur;
using namespace zirurtest;

// The _data slots hold RTF next to a compact description of the result. Their partners read the
// bytes and compare one description, so a new case is usually a new row and no new code.
class TestRtfReader : public QObject {
    Q_OBJECT

private slots:
    void text_data();
    void text();
    void charFormat_data();
    void charFormat();
    void paragraphFormat_data();
    void paragraphFormat();
    void info_readsTitleAndAuthor();
    void fieldResult_keepsItsFormat();
    void nesting_atTheBound_isRead();
    void garbage_neverCrashes();
};

void TestRtfReader::text_data() {
    // QTest turns a plain string literal in a row into a QString. The RTF therefore has to be
    // wrapped in QByteArray to match its column, while ASCII expectations can stay bare; those
    // with other characters use QStringLiteral.
    QTest::addColumn<QByteArray>("rtf");
    QTest::addColumn<QString>("expected");

    QTest::newRow("plain text") << QByteArray("{\\rtf1 Hello World}") << "Hello World";
    // Line breaks in the source only fold the file. A space that should show has to be written,
    // which is why the halves join without one.
    QTest::newRow("source line breaks ignored")
        << QByteArray("{\\rtf1 Hel\r\nlo\nWorld}") << "HelloWorld";
    // \par ends a paragraph and does not start one. Two in a row leave an empty paragraph between
    // the texts, but the one before the closing brace must not add another at the end.
    QTest::newRow("paragraphs, last mark opens nothing")
        << QByteArray("{\\rtf1 One\\par\\par Two\\par}") << "One\n\nTwo";
    QTest::newRow("line and tab") << QByteArray("{\\rtf1 a\\line b\\tab c}")
                                  << QStringLiteral("a\u2028b\tc");
    QTest::newRow("escaped symbols")
        << QByteArray("{\\rtf1 \\{x\\}\\\\\\~y}") << QStringLiteral("{x}\\\u00a0y");
    // One space after a control word belongs to the word. After \endash there are two, so the
    // second is text and shows before the b.
    QTest::newRow("typographic words")
        << QByteArray("{\\rtf1 \\ldblquote a\\rdblquote \\endash  b\\emdash}")
        << QStringLiteral("\u201ca\u201d\u2013 b\u2014");
    QTest::newRow("unicode with uc1")
        << QByteArray("{\\rtf1\\uc1 \\u8364? x}") << QStringLiteral("\u20ac x");
    // An escape such as \'80 counts as one character of the substitute, not four, so a count of 2
    // takes both and stops before the y.
    QTest::newRow("unicode with uc2 skips two hex bytes")
        << QByteArray("{\\rtf1\\uc2 \\u8364\\'80\\'80y}") << QStringLiteral("\u20acy");
    QTest::newRow("unicode with uc0 skips nothing")
        << QByteArray("{\\rtf1\\uc0 \\u8364 z}") << QStringLiteral("\u20acz");
    // The parameter is a signed 16-bit number: -10179 + 65536 is 0xD83D and -8704 + 65536 is
    // 0xDE00. The two halves arrive in separate control words and have to be joined to U+1F600.
    QTest::newRow("negative unicode, surrogate pair")
        << QByteArray("{\\rtf1 \\u-10179?\\u-8704?}") << QStringLiteral("\U0001F600");
    // Two characters are due but the group holds just the a. What is left of the count must be
    // dropped at the brace, or the b outside would vanish.
    QTest::newRow("skip count ends with the group")
        << QByteArray("{\\rtf1\\uc2 {\\u8364 a}bc}") << QStringLiteral("\u20acbc");
    QTest::newRow("hex in cp1252")
        << QByteArray("{\\rtf1\\ansi\\ansicpg1252 \\'e4\\'f6\\'fc\\'df \\'80}")
        << QStringLiteral("\u00e4\u00f6\u00fc\u00df \u20ac");
    QTest::newRow("hex in cp1251") << QByteArray("{\\rtf1\\ansi\\ansicpg1251 \\'cf\\'f0\\'e8\\'e2}")
                                   << QStringLiteral("\u041f\u0440\u0438\u0432");
    // A lead byte and its trail byte come as two escapes. Decoding them one at a time would give
    // wrong characters, so the bytes have to be collected first.
    QTest::newRow("hex in cp932, two bytes a character")
        << QByteArray("{\\rtf1\\ansi\\ansicpg932 \\'93\\'fa\\'96\\'7b}")
        << QStringLiteral("\u65e5\u672c");
    // The same byte b9 is read twice: under charset 238 it is an a with ogonek, and back in font
    // 0, which names no charset, it is the superscript one of code page 1252.
    QTest::newRow("font charset beats document code page")
        << QByteArray("{\\rtf1\\ansi\\ansicpg1252{\\fonttbl{\\f0 Arial;}{\\f1\\fcharset238 Arial "
                      "CE;}}\\f1 \\'b9\\f0 \\'b9}")
        << QStringLiteral("\u0105\u00b9");
    QTest::newRow("unknown code page falls back to 1252")
        << QByteArray("{\\rtf1\\ansicpg99999 \\'e4}") << QStringLiteral("\u00e4");
    QTest::newRow("skipped destinations")
        << QByteArray("{\\rtf1{\\stylesheet{\\s0 Normal;}}{\\*\\unknown hidden}{\\header "
                      "head}{\\info{\\title T}{\\company C}}Body}")
        << "Body";
    QTest::newRow("unknown control words are read past")
        << QByteArray("{\\rtf1\\foo12 \\barbaz x\\-y}") << QStringLiteral("x\u00ady");
    QTest::newRow("text after the final brace ignored")
        << QByteArray("{\\rtf1 a}trailing{\\b") << "a";
    // The three bytes after \bin3 and its space are two closing braces around an opening one. Read
    // as syntax they would close the root group too early and the b would be lost, giving "a".
    QTest::newRow("binary data skipped") << QByteArray("{\\rtf1 a{\\*\\data\\bin3 }{}}b}") << "ab";
    QTest::newRow("merge field") << QByteArray(
                                        "{\\rtf1 Dear {\\field{\\*\\fldinst MERGEFIELD Name \\* "
                                        "MERGEFORMAT}{\\fldrslt \\'abName\\'bb}}!}")
                                 << QStringLiteral("Dear [Name=\u00abName\u00bb]!");
    // Here the switch is written with an escaped backslash, in the row above with a single one,
    // which RTF reads as a control symbol. Neither form may end up in the key.
    QTest::newRow("merge field, escaped switch")
        << QByteArray("{\\rtf1{\\field{\\*\\fldinst { MERGEFIELD Anrede \\\\* MERGEFORMAT "
                      "}}{\\fldrslt {\\'abAnrede\\'bb}}}}")
        << QStringLiteral("[Anrede=\u00abAnrede\u00bb]");
    // The instruction is spread over three groups and has to be joined before it is parsed. The
    // quotes keep the space inside the key. The space after \'ab shows in the result, because a
    // hex escape takes no delimiter.
    QTest::newRow("merge field, Word's quoted key in nested groups")
        << QByteArray("{\\rtf1{\\field\\fldlock{\\*\\fldinst {\\rtlch  MERGEFIELD }{\\rtlch "
                      "\"Last Name\" }{ \\\\* MERGEFORMAT }}{\\fldrslt {\\rtlch "
                      "\\u171\\'ab Last Name\\u187\\'bb}}}}")
        << QStringLiteral("[Last Name=\u00ab Last Name\u00bb]");
    // Without a result there would be nothing to carry the field in the text, so the key in angle
    // quotes stands in. An empty \fldrslt, in the next row, is treated alike.
    QTest::newRow("merge field without result gets placeholder")
        << QByteArray("{\\rtf1{\\field{\\*\\fldinst MERGEFIELD City}}.}")
        << QStringLiteral("[City=\u00abCity\u00bb].");
    QTest::newRow("merge field with empty result gets placeholder")
        << QByteArray("{\\rtf1{\\field{\\*\\fldinst MERGEFIELD City}{\\fldrslt }}}")
        << QStringLiteral("[City=\u00abCity\u00bb]");
    // The field keyword is matched without regard to case, but the key keeps the spelling of the
    // file.
    QTest::newRow("merge field in lower case")
        << QByteArray("{\\rtf1{\\field{\\*\\fldinst mergefield anrede}{\\fldrslt X}}}")
        << "[anrede=X]";
    // Characters a text document reads as structure are not structure in RTF.
    QTest::newRow("control bytes become spaces, raw ones are not text")
        << QByteArray("{\\rtf1 a\\'01b\\'0bc\\'1fd\\'09e\x01"
                      "f}")
        << "a b c d\tef";
    // 8233 is U+2029, at which Qt's text document would start a new paragraph. It becomes U+2028,
    // which breaks the line and leaves the paragraph whole.
    QTest::newRow("paragraph separator is a line break")
        << QByteArray("{\\rtf1 a\\u8233?b}") << QStringLiteral("a\u2028b");
    // The numbers are U+FFFC, U+FDD0 and U+FDD1 (65536 - 560 is 0xFDD0). Qt's text document uses
    // them for embedded objects and for the start and end of frames, so letting them through as
    // text would confuse its structure.
    QTest::newRow("object and frame marks are replaced")
        << QByteArray("{\\rtf1 a\\u-4?b\\u-560?c\\u-559?d}")
        << QStringLiteral("a\ufffdb\ufffdc\ufffdd");
    // The key alone cannot mark where a field ends, since two neighbours with the same key would
    // then run together as one.
    QTest::newRow("adjacent fields of one key stay two")
        << QByteArray("{\\rtf1{\\field{\\*\\fldinst MERGEFIELD N}{\\fldrslt a}}{\\field{\\*"
                      "\\fldinst MERGEFIELD N}{\\fldrslt b}}}")
        << "[N=a][N=b]";
    QTest::newRow("other fields show their result")
        << QByteArray("{\\rtf1 p.{\\field{\\*\\fldinst PAGE}{\\fldrslt 3}}}") << "p.3";
    // This description shows fields and plain text but no link targets. The address of a hyperlink
    // is checked in the structure tests.
    QTest::newRow("hyperlink field shows its text")
        << QByteArray("{\\rtf1{\\field{\\*\\fldinst HYPERLINK \"http://x\"}{\\fldrslt "
                      "{\\ul link}}}}")
        << "link";
}

void TestRtfReader::text() {
    QFETCH(QByteArray, rtf);
    QFETCH(QString, expected);
    const auto document = readRtf(rtf, QStringLiteral("case.rtf"));
    QCOMPARE(describeParagraphTexts(*document->text()), expected);
}

void TestRtfReader::charFormat_data() {
    QTest::addColumn<QByteArray>("rtf");
    // The probe is the piece of text whose format is asked for, so it should occur just once in
    // what the row shows.
    QTest::addColumn<QString>("probe");
    QTest::addColumn<QString>("expected");

    QTest::newRow("default") << QByteArray("{\\rtf1 X}") << "X"
                             << "font=Times New Roman size=12";
    QTest::newRow("bold on") << QByteArray("{\\rtf1 a\\b B\\b0 c}") << "B"
                             << "font=Times New Roman size=12 bold";
    QTest::newRow("bold off again") << QByteArray("{\\rtf1 a\\b B\\b0 c}") << "c"
                                    << "font=Times New Roman size=12";
    QTest::newRow("italic and underline") << QByteArray("{\\rtf1 \\i\\ul X\\ulnone\\i0 y}") << "X"
                                          << "font=Times New Roman size=12 italic underline";
    QTest::newRow("ul0 ends underline") << QByteArray("{\\rtf1 \\uldb a\\ul0 X}") << "X"
                                        << "font=Times New Roman size=12";
    QTest::newRow("group scope") << QByteArray("{\\rtf1 {\\b a}X}") << "X"
                                 << "font=Times New Roman size=12";
    QTest::newRow("plain resets") << QByteArray("{\\rtf1\\b\\i\\strike\\plain X}") << "X"
                                  << "font=Times New Roman size=12";
    QTest::newRow("strike") << QByteArray("{\\rtf1\\strike X}") << "X"
                            << "font=Times New Roman size=12 strike";
    // \fs counts half points, so 28 is size 14. The \panose group sits in the middle of the font
    // entry and must not leak its digits into the name that follows.
    QTest::newRow("font and size")
        << QByteArray("{\\rtf1\\deff0{\\fonttbl{\\f0\\fswiss Arial;}{\\f1\\froman{\\*\\panose "
                      "02020603050405020304}Times New Roman;}}\\f1\\fs28 X}")
        << "X"
        << "size=14 font=Times New Roman";
    QTest::newRow("default font") << QByteArray("{\\rtf1\\deff1{\\fonttbl{\\f0 A;}{\\f1 Bee;}} X}")
                                  << "X"
                                  << "font=Bee size=12";
    // The empty entry before the first semicolon is colour 0, the automatic one. Red is therefore
    // 1 and blue 2.
    QTest::newRow("colour") << QByteArray("{\\rtf1{\\colortbl;\\red255\\green0\\blue0;\\red0"
                                          "\\green0\\blue255;}\\cf2 X\\cf0 y}")
                            << "X"
                            << "font=Times New Roman size=12 color=#0000ff";
    QTest::newRow("auto colour") << QByteArray("{\\rtf1{\\colortbl;\\red255\\green0\\blue0;}"
                                               "\\cf1 x\\cf0 Y}")
                                 << "Y"
                                 << "font=Times New Roman size=12";
    // The table holds nothing but the automatic colour. An index past its end sets no colour at
    // all, just like \cf0.
    QTest::newRow("colour index out of range") << QByteArray("{\\rtf1{\\colortbl;}\\cf7 X}") << "X"
                                               << "font=Times New Roman size=12";
    QTest::newRow("absurd size is clamped") << QByteArray("{\\rtf1\\fs99999999999999 X}") << "X"
                                            << "font=Times New Roman size=1638";
    QTest::newRow("superscript") << QByteArray("{\\rtf1\\super X}") << "X"
                                 << "font=Times New Roman size=12 super";
    // Formats are made once per state and reused: a table read later must
    // still change what the same state means.
    QTest::newRow("colour table after first use")
        << QByteArray("{\\rtf1\\cf1 a\\cf0 b{\\colortbl;\\red255\\green0\\blue0;}\\cf1 X}") << "X"
        << "font=Times New Roman size=12 color=#ff0000";
    // Font 1 is used before the table names it, so a format made for that state already exists
    // when the name arrives. It has to be made anew, or the X would keep the default font.
    QTest::newRow("font named after first use")
        << QByteArray("{\\rtf1\\f1 a\\f2 b{\\fonttbl{\\f1 Bee;}}\\f1 X}") << "X"
        << "size=12 font=Bee";
    // Bold and italic are set in the opposite order the second time and after other states in
    // between; the same state must give the same format.
    QTest::newRow("state seen before comes back")
        << QByteArray("{\\rtf1 a{\\b\\i b}c{\\ul d}e{\\i\\b X}}") << "X"
        << "font=Times New Roman size=12 bold italic";
}

void TestRtfReader::charFormat() {
    QFETCH(QByteArray, rtf);
    QFETCH(QString, probe);
    QFETCH(QString, expected);
    const auto document = readRtf(rtf, QStringLiteral("case.rtf"));
    const QString actual = describeCharFormat(charFormatAt(*document->text(), probe));
    // Word order is not the point: compare as sets of words.
    auto words = [](const QString &s) {
        QStringList list = s.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        // Sorting keeps repeated words, so a word that appears twice on one side and once on the
        // other is still a difference.
        list.sort();
        return list;
    };
    QCOMPARE(words(actual), words(expected));
}

void TestRtfReader::paragraphFormat_data() {
    QTest::addColumn<QByteArray>("rtf");
    QTest::addColumn<QString>("probe");
    QTest::addColumn<QString>("expected");

    // Lengths are expected in pixels, 15 twips each: 720 is 48, 360 is 24, 120 is 8 and 240 is 16.
    // A negative first-line indent keeps its sign.
    QTest::newRow("indents and spacing")
        << QByteArray("{\\rtf1\\pard\\qc\\li720\\ri360\\fi-360\\sb120\\sa240 X\\par}") << "X"
        << "align=center left=48 right=24 first=-24 before=8 after=16";
    // No \par follows, so the paragraph ends with the file and must get its format all the same.
    QTest::newRow("right") << QByteArray("{\\rtf1\\qr X}") << "X"
                           << "align=right left=0 right=0 first=0 before=0 after=0";
    QTest::newRow("justify") << QByteArray("{\\rtf1\\qj X\\par}") << "X"
                             << "align=justify left=0 right=0 first=0 before=0 after=0";
    QTest::newRow("pard resets") << QByteArray("{\\rtf1\\qc\\li720 a\\par\\pard X}") << "X"
                                 << "align=left left=0 right=0 first=0 before=0 after=0";
    // \par ends the paragraph but not its settings; they carry on to the next one until \pard
    // clears them.
    QTest::newRow("format holds until pard")
        << QByteArray("{\\rtf1\\qc\\li720 a\\par X}") << "X"
        << "align=center left=48 right=0 first=0 before=0 after=0";
    QTest::newRow("format seen before comes back")
        << QByteArray("{\\rtf1\\qc\\li720 a\\par\\pard b\\par\\pard\\li720\\qc X\\par}") << "X"
        << "align=center left=48 right=0 first=0 before=0 after=0";
    // The number fits no int. It is held at 2112 pixels, which is 31680 twips or 22 inches.
    QTest::newRow("absurd indent is clamped")
        << QByteArray("{\\rtf1\\li2147483647999 X}") << "X"
        << "align=left left=2112 right=0 first=0 before=0 after=0";
}

void TestRtfReader::paragraphFormat() {
    QFETCH(QByteArray, rtf);
    QFETCH(QString, probe);
    QFETCH(QString, expected);
    const auto document = readRtf(rtf, QStringLiteral("case.rtf"));
    // find() ignores case unless told otherwise, so a row must not have the probe earlier in its
    // text in either case.
    const QTextCursor found = document->text()->find(probe);
    QVERIFY(!found.isNull());
    // Unlike the character formats, this compares the string as it is, so an expected value has to
    // list the properties in the order of the description.
    QCOMPARE(describeBlockFormat(found.block().blockFormat()), expected);
}

void TestRtfReader::info_readsTitleAndAuthor() {
    const auto document = readRtf("{\\rtf1{\\info{\\title Gr\\'fc\\'dfe \\u8364?}{\\author "
                                  "Z\\'f6rez}{\\operator x}}Body}",
                                  QStringLiteral("info.rtf"));
    QCOMPARE(document->title, QStringLiteral("Gr\u00fc\u00dfe \u20ac"));
    QCOMPARE(document->author, QStringLiteral("Z\u00f6rez"));
    QCOMPARE(describeParagraphTexts(*document->text()), QStringLiteral("Body"));
}

// The result inherits Arial from the text around the field and adds bold and \fs30, size 15,
// inside its own group. Both parts must be in the field's format, and the group's end must take
// the additions away again.
void TestRtfReader::fieldResult_keepsItsFormat() {
    const auto document = readRtf("{\\rtf1{\\fonttbl{\\f0 Arial;}}\\f0 a{\\field{\\*\\fldinst "
                                  "MERGEFIELD Name}{\\fldrslt \\b\\fs30 NAME}}b}",
                                  QStringLiteral("f.rtf"));
    const QList<TFieldRange> fields = collectFields(*document->text());
    QCOMPARE(fields.size(), 1);
    QCOMPARE(fields[0].key, QStringLiteral("Name"));
    QCOMPARE(describeCharFormat(fields[0].format), QStringLiteral("font=Arial size=15 bold"));
    // The text after the field is not part of it and not bold.
    QCOMPARE(describeCharFormat(charFormatAt(*document->text(), "b")),
             QStringLiteral("font=Arial size=12"));
}

// The root group and cMaxRtfDepth - 1 more make exactly cMaxRtfDepth open groups, the deepest that
// is still read. The refusal of deeper files is tested with the other budgets.
void TestRtfReader::nesting_atTheBound_isRead() {
    const QByteArray rtf =
        "{\\rtf1" + QByteArray(cMaxRtfDepth - 1, '{') + "deep" + QByteArray(cMaxRtfDepth, '}');
    QCOMPARE(describeParagraphTexts(*readRtf(rtf, QStringLiteral("deep.rtf"))->text()),
             QStringLiteral("deep"));
}

void TestRtfReader::garbage_neverCrashes() {
    // Random bytes behind a valid start, with RTF's special characters made
    // frequent: each input is either read or refused with a message.
    QRandomGenerator random(20240611);
    const char alphabet[] = "{}\\'*uc0123456789-abfilnpqrstx \r\n\xab\xff";
    for (int round = 0; round < 300; ++round) {
        QByteArray rtf = "{\\rtf1 ";
        const int length = random.bounded(1, 400);
        // About one byte in four is arbitrary and the rest come from the alphabet. The size of the
        // array includes its closing zero, and bounded() excludes its upper end, so subtracting
        // one leaves that zero out.
        for (int i = 0; i < length; ++i)
            rtf += random.bounded(4) == 0 ? static_cast<char>(random.bounded(256))
                                          : alphabet[random.bounded(int(sizeof alphabet) - 1)];
        try {
            readRtf(rtf, QStringLiteral("garbage.rtf"));
        } catch (const EZirurError &e) {
            // Just this type is caught. Any other exception escapes and fails the test, and so
            // does a refusal that does not name the file it was given.
            QCOMPARE(e.fileName(), QStringLiteral("garbage.rtf"));
        }
    }
}

QTEST_MAIN(TestRtfReader)
#include "tst_zirur_rtfreader.moc"
