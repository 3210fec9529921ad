// The RTF reader against real files from other projects (the shared corpus,
// read in place). Each file either reads or is refused with a message that
// names it; where the corpus brings an expectation (the text another reader
// extracts, the strings its tests assert), our text must agree.
//
// Deliberate differences: footnotes follow the body rather than stand where
// they are marked, annotations are not part of the text, a picture other than
// PNG or JPEG shows as "[picture]", and a list item's number or bullet is the
// list's, not text.
#include "DocumentDescribe.h"
#include "ZError.h"
#include "ZirurTestSupport.h"
#include "model/ZDocument.h"
#include "rtf/RtfReader.h"

#include <QDirIterator>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTest>
#include <QTextDocument>

using namespace qv::zirur;
using namespace zirurtest;

namespace {

// Returns an empty array when the file cannot be opened. The RTF reader refuses empty input, so a
// missing .rtf ends as an error; for the files with expectations, pandocText() has to check that
// something was found.
QByteArray corpusBytes(const QString &file) {
    QFile input(corpusPath(file));
    if (!input.open(QIODevice::ReadOnly))
        return {};
    return input.readAll();
}

// Whitespace of any kind becomes one space; soft hyphens and zero-width
// marks go: they are not what a reader sees.
QString normalized(QString text) {
    // The removals come before simplified(). For "a", space, U+200B, space, "b" they leave two
    // spaces, which simplified() then joins; the other way round both would remain. A soft hyphen
    // inside a word simply closes up.
    text.remove(QChar(0x00AD));
    text.remove(QChar(0x200B));
    text.remove(QChar(cEmptyFieldMarker));
    text.replace(QChar(0x00A0), QLatin1Char(' '));
    text.replace(QChar(0x2028), QLatin1Char(' '));
    // QTextDocument puts this character where an inline picture or other object stands. It becomes
    // a space and is not removed, so that the words on both sides stay apart.
    text.replace(QChar(QChar::ObjectReplacementCharacter), QLatin1Char(' '));
    return text.simplified();
}

// Header and footer are separate documents and may be absent. The line break before each keeps the
// last word of one part from running into the first word of the next. The order is body, header,
// footer, which suits a search for single strings but not a comparison with a page as printed.
QString allText(const TDocument &document) {
    QString text = document.text()->toPlainText();
    if (document.header)
        text += QLatin1Char('\n') + document.header->toPlainText();
    if (document.footer)
        text += QLatin1Char('\n') + document.footer->toPlainText();
    return text;
}

// The strings of a pandoc AST dump ("Str \"...\""), with Haskell's escapes.
QStringList pandocStrings(const QString &native) {
    // Collects the strings in the order of the dump, which pandocText() relies on. The pattern
    // takes a backslash together with the character after it, so an escaped quote does not end the
    // string.
    QStringList strings;
    static const QRegularExpression str(QStringLiteral("Str \"((?:[^\"\\\\]|\\\\.)*)\""));
    for (auto it = str.globalMatch(native); it.hasNext();) {
        const QString raw = it.next().captured(1);
        QString decoded;
        for (qsizetype i = 0; i < raw.size(); ++i) {
            if (raw[i] != QLatin1Char('\\') || i + 1 >= raw.size()) {
                decoded += raw[i];
                continue;
            }
            const QChar next = raw[++i];
            // Haskell writes other characters as a decimal code point: for `caf\233` the digits
            // 233 are read and give U+00E9, "café".
            if (next.isDigit()) {
                qsizetype end = i;
                while (end < raw.size() && raw[end].isDigit())
                    ++end;
                // Going through UCS-4 lets a code above 65535 become a surrogate pair. Converting
                // to a single QChar would cut it off.
                decoded += QString::fromUcs4(
                    std::array<char32_t, 1>{char32_t(raw.mid(i, end - i).toUInt())}.data(), 1);
                // Leaves i on the last digit, because the loop's own ++i then moves to the
                // character after the number.
                i = end - 1;
            } else if (next == QLatin1Char('n')) {
                decoded += QLatin1Char('\n');
            } else if (next != QLatin1Char('&')) {
                // The escaped quote and backslash stand for themselves. `\&` adds nothing: Haskell
                // uses it to end a number before a digit, so `\233\&5` is "é5" and not character
                // 2335.
                decoded += next;
            }
        }
        strings << decoded;
    }
    return strings;
}

// A pandoc AST dump with its notes ("Note [ ... ]") taken out and put after
// the rest, which is where our reader puts them.
QString notesLast(const QString &native) {
    // For `Str "a",Note [Para [Str "n"]],Str "b"` the result holds a, b, n in that order. It is no
    // longer a well-formed dump, which does not matter as pandocStrings() only picks out the
    // strings.
    QString rest, notes;
    // Everything before i has already been copied to rest or to notes.
    qsizetype i = 0;
    static const QRegularExpression note(QStringLiteral("\\bNote\\s*\\["));
    for (auto it = note.globalMatch(native); it.hasNext();) {
        const auto match = it.next();
        // The outer note was moved whole and i set to its end, so a note found inside it is
        // already in notes. Taking it again would duplicate its text.
        if (match.capturedStart() < i)
            continue; // a note inside a note
        rest += native.mid(i, match.capturedStart() - i);
        // To the matching bracket, skipping the brackets inside strings.
        qsizetype end = match.capturedEnd();
        // Starts at 1 because the match already includes the opening bracket. When the depth
        // returns to 0 the loop still steps once, so end is just past the closing bracket.
        int depth = 1;
        bool quoted = false;
        for (; end < native.size() && depth > 0; ++end) {
            const QChar c = native[end];
            if (quoted && c == QLatin1Char('\\'))
                ++end;
            else if (c == QLatin1Char('"'))
                quoted = !quoted;
            else if (!quoted && c == QLatin1Char('['))
                ++depth;
            else if (!quoted && c == QLatin1Char(']'))
                --depth;
        }
        notes += native.mid(match.capturedStart(), end - match.capturedStart()) + QLatin1Char('\n');
        i = end;
    }
    return rest + native.mid(i) + QLatin1Char('\n') + notes;
}

// The text of an HTML rendering: tags dropped, entities decoded.
QString textOfHtml(QString html) {
    // The \b after the tag name keeps `p` from matching the start of a longer name such as `pre`.
    static const QRegularExpression blocks(
        QStringLiteral("<(br|/p|/div|/li|/td|/tr|p|div|li|td|tr)\\b[^>]*>"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression tags(QStringLiteral("<[^>]*>"));
    static const QRegularExpression numeric(QStringLiteral("&#(x?)([0-9a-fA-F]+);"));
    // Block tags become spaces before the other tags are dropped. Otherwise "<p>a</p><p>b</p>"
    // would give "ab" and the two words would be one.
    html.replace(blocks, QStringLiteral(" "));
    // Tags go before entities are decoded, so a "<" that comes from `&lt;` is text and cannot be
    // taken for the start of a tag.
    html.remove(tags);
    QString out;
    qsizetype last = 0;
    for (auto it = numeric.globalMatch(html); it.hasNext();) {
        const auto match = it.next();
        out += html.mid(last, match.capturedStart() - last);
        // The first capture is "x" for a hexadecimal reference and empty for a decimal one:
        // `&#174;` and `&#xAE;` both give U+00AE.
        const uint code = match.captured(2).toUInt(nullptr, match.captured(1).isEmpty() ? 10 : 16);
        out += QString::fromUcs4(std::array<char32_t, 1>{char32_t(code)}.data(), 1);
        last = match.capturedEnd();
    }
    out += html.mid(last);
    out.replace(QStringLiteral("&nbsp;"), QStringLiteral(" "));
    out.replace(QStringLiteral("&lt;"), QStringLiteral("<"));
    out.replace(QStringLiteral("&gt;"), QStringLiteral(">"));
    out.replace(QStringLiteral("&quot;"), QStringLiteral("\""));
    // The ampersand comes last. Done earlier, `&amp;lt;` would turn into `&lt;` and then into "<",
    // though the page shows "&lt;".
    out.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    return out;
}

} // namespace

// Apart from the sweep over the whole corpus, the tests are pairs: a _data slot lists the files
// with what is expected, and the slot of the same name reads one file per row. There are no
// fields, so no case depends on another.
class TestRtfCorpus : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void everyFile_readsOrFailsCleanly();
    void assertedText_data();
    void assertedText();
    void pandocText_data();
    void pandocText();
    void htmlText_data();
    void htmlText();
    void metadata_data();
    void metadata();
    void structure_data();
    void structure();
};

// Qt Test runs this slot before the others and leaves them out if it fails or skips, so a
// requirement stated here holds for the whole class.
void TestRtfCorpus::initTestCase() {
    QV_REQUIRE_RTF_CORPUS();
}

// Looks only at whether a file reads, not at the result. An exception other than EZirurError is
// not caught and fails the test, which is what "cleanly" means here.
void TestRtfCorpus::everyFile_readsOrFailsCleanly() {
    int read = 0;
    int refused = 0;
    QDirIterator it(corpusPath(), {QStringLiteral("*.rtf")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        // Opened here and not through corpusBytes(), so that an unreadable file fails at once and
        // does not pass for an empty one.
        QVERIFY(file.open(QIODevice::ReadOnly));
        try {
            // The full path is given as the file name, which is what the check of e.fileName()
            // below compares with.
            readRtf(file.readAll(), path);
            ++read;
        } catch (const EZirurError &e) {
            // Only the deliberately broken files may be refused, with a
            // message naming the file; testBinControlWord leaves two groups
            // open at its end.
            QCOMPARE(e.fileName(), path);
            QVERIFY2(path.contains(QStringLiteral("_fail_")) ||
                         path.endsWith(QStringLiteral("/testBinControlWord.rtf")),
                     e.what());
            ++refused;
        }
    }
    // The lower bound catches a search that finds few files or none, when the loop would otherwise
    // pass without testing anything. It leaves room for the corpus to grow.
    QVERIFY(read >= 60);
    // An exact count, so a broken file that starts to read is noticed too. Adding another "_fail_"
    // file to the corpus means raising this number.
    QCOMPARE(refused, 4);
}

// Each expected string is looked for on its own, in any order. A string of one UTF-16 unit is
// searched in the body's raw text, a longer one in the normalised text of body, header and footer.
void TestRtfCorpus::assertedText_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QStringList>("expected");

    // The strings the upstream projects' own tests assert.
    QTest::newRow("uc2 fallback bytes and a cp932 font")
        << "tika/testRTFUnicodeUCNControlWordCharacterDoubling.rtf"
        << QStringList{QStringLiteral("\u5e74"), QStringLiteral("\u5ff5"), "0 ", "abc"};
    QTest::newRow("hex escape inside a word")
        << "tika/testRTFHexEscapeInsideWord.rtf" << QStringList{QStringLiteral("ESP\u00cdRITO")};
    QTest::newRow("cp1250")
        << "tika/testRTFWindowsCodepage1250.rtf"
        << QStringList{
               QStringLiteral("za\u017c\u00f3\u0142\u0107 g\u0119\u015bl\u0105 ja\u017a\u0144"),
               QStringLiteral("ZA\u017b\u00d3\u0141\u0106 G\u0118\u015aL\u0104 JA\u0179\u0143")};
    QTest::newRow("Czech in fcharset238 fonts")
        << "tika/testRTFWordPadCzechCharacters.rtf"
        << QStringList{
               QStringLiteral("\u010cl\u00e1nek t\u00fddne"),
               QStringLiteral(
                   "starov\u011bk\u00e9 \u017eidovsk\u00e9 n\u00e1bo\u017eensk\u00e9 texty")};
    QTest::newRow("cp932 body") << "tika/testRTF-ms932.rtf"
                                << QStringList{QStringLiteral("\u3053\u3093\u306b\u3061\u306f")};
    // These six letters lie above U+FFFF, so each takes two UTF-16 units and the string has a size
    // of 12.
    QTest::newRow("Gothic surrogate pairs")
        << "tika/testRTFUnicodeGothic.rtf"
        << QStringList{
               QStringLiteral("\U00010332\U0001033f\U00010344\U00010339\U00010343\U0001033a")};
    // Each surrogate without a partner must become one U+FFFD, so the mismatched pair gives two.
    QTest::newRow("invalid unicode")
        << "tika/testRTFInvalidUnicode.rtf"
        << QStringList{QStringLiteral("Unpaired hi \ufffd here"),
                       QStringLiteral("Unpaired lo \ufffd here"),
                       QStringLiteral("Mismatched pair \ufffd\ufffd here")};
    // All of these are single characters, as normalising would remove the soft hyphen and turn the
    // no-break space into an ordinary one.
    QTest::newRow("typographic controls")
        << "tika/testRTFControls.rtf"
        << QStringList{
               QStringLiteral("\u2014"), QStringLiteral("\u2013"), QStringLiteral("\u2011"),
               QStringLiteral("\u00a0"), QStringLiteral("\u00ad"), QStringLiteral("\u2018"),
               QStringLiteral("\u2019"), QStringLiteral("\u201c"), QStringLiteral("\u201d")};
    // The line breaks between cells become single spaces when normalised. Cells run together would
    // read "abcd" and not match.
    QTest::newRow("cells are separated")
        << "tika/testRTFTableCellSeparation.rtf"
        << QStringList{QStringLiteral("a b c d \u00e4 \u00eb \u00f6 \u00fc")};
    QTest::newRow("escaped braces")
        << "tika/testRTFWithCurlyBraces.rtf" << QStringList{"{ some text inside curly brackets }"};
    QTest::newRow("ignored control words eat no text")
        << "tika/testRTFIgnoredControlWord.rtf"
        << QStringList{"The quick brown fox jumps over the lazy dog"};
    QTest::newRow("font charset 204 after buffered text")
        << "tika/testFontAfterBufferedText.rtf"
        << QStringList{QStringLiteral("\u0423\u0432\u0430\u0436\u0430\u0435\u043c\u044b\u0439 "
                                      "\u043a\u043b\u0438\u0435\u043d\u0442!")};
    // Header and footer strings are among these, which is why the search covers allText() and not
    // just the body.
    QTest::newRow("Word kitchen sink")
        << "tika/testRTFVarious.rtf"
        << QStringList{"Footnote appears here",
                       "This is the header text.",
                       "This is the footer text.",
                       "Here is a text box",
                       "Row 1 Col 1 Row 1 Col 2 Row 1 Col 3 Row 2 Col 1 Row 2 Col 2 Row 2 Col 3",
                       "Bullet 1",
                       "Bullet 2",
                       "Bullet 3",
                       "Number bullet 1",
                       "Number bullet 2",
                       "Number bullet 3",
                       "Keyword1 Keyword2",
                       "Subject is here"};
    QTest::newRow("invalid hex after u is its fallback")
        << "libreoffice/invalid-hex.rtf" << QStringList{QStringLiteral("x\u0159x")};
    QTest::newRow("superscript then reset")
        << "libreoffice/fdo47326.rtf" << QStringList{QStringLiteral("Windows\u00aeXP: Cartes:")};
    // In Shift-JIS the second byte of a pair can be 0x5C, 0x7B or 0x7D, the codes of RTF's
    // backslash and braces. Pairs have to be taken as a whole before such bytes are looked at as
    // syntax.
    QTest::newRow("raw Shift-JIS with backslash and brace trail bytes")
        << "libreoffice/fdo79384.rtf"
        << QStringList{QStringLiteral("\u041c\u0430\u0440\u043a\u0435\u0440\u044b "
                                      "\u0441\u043f\u0438\u0441\u043a\u0430\u043c\u042b")};
    // Bytes 0xF1 to 0xF3 are these three signs in code page 437 but the three letters of the next
    // row in Mac Roman, so the two rows tell the tables apart.
    QTest::newRow("pc code page 437")
        << "libreoffice/fdo85889-pc.rtf" << QStringList{QStringLiteral("\u00b1\u2265\u2264")};
    QTest::newRow("mac roman") << "libreoffice/fdo85889-mac.rtf"
                               << QStringList{QStringLiteral("\u00d2\u00da\u00db")};
    QTest::newRow("binary data skipped") << "libreoffice/bin-skipping.rtf" << QStringList{"text"};
}

void TestRtfCorpus::assertedText() {
    QFETCH(QString, file);
    QFETCH(QStringList, expected);
    const auto document = readRtf(corpusBytes(file), file);
    const QString text = normalized(allText(*document));
    for (const QString &part : expected) {
        // Controls are checked in the raw text: normalising, or toPlainText,
        // would drop some.
        const QString haystack = part.size() == 1 ? document->text()->toRawText() : text;
        // The expected string is normalised like the text, so that both sides follow the same
        // whitespace rules: "0 " is looked for as "0".
        QVERIFY2(haystack.contains(part.size() == 1 ? part : normalized(part)),
                 qPrintable(QStringLiteral("missing \"%1\" in: %2").arg(part, text)));
    }
    // Checked for every row, whatever it expects: text with this marker must not reach the
    // document.
    QVERIFY(!text.contains(QStringLiteral("MUST NOT IMPORT")));
}

void TestRtfCorpus::pandocText_data() {
    QTest::addColumn<QString>("file");
    // Not image: pandoc names the picture "image" itself; the structure
    // cases check the picture.
    const QStringList files = {"accent",
                               "bookmark",
                               "footnote",
                               "formatting",
                               "heading",
                               "link",
                               "list_complex",
                               "list_legacy",
                               "list_multiparagraph",
                               "list_simple",
                               "table_error_codes",
                               "table_nested",
                               "table_nested_malformed_itap",
                               "table_simple",
                               "unicode"};
    // The names have no extension because pandocText() adds ".rtf" for the input and ".native" for
    // the expectation.
    for (const QString &name : files)
        QTest::newRow(qPrintable(name)) << "pandoc/" + name;
}

void TestRtfCorpus::pandocText() {
    // Every string of pandoc's reading, in order, in ours. Letter case aside:
    // pandoc applies \caps to the letters, here it is a character format.
    QFETCH(QString, file);
    const auto document = readRtf(corpusBytes(file + ".rtf"), file);
    const QString text = normalized(document->text()->toPlainText()).toCaseFolded();
    // The blocks only, not the metadata before them.
    const QString native = QString::fromUtf8(corpusBytes(file + ".native"));
    // The block list is taken to start at the first line that begins with two spaces and a
    // bracket. Strings of the title or author before it would not be found in the body.
    const QStringList strings =
        pandocStrings(notesLast(native.mid(native.indexOf(QStringLiteral("\n  [")))));
    // Without this a missing or unreadable .native file would give an empty list, and the loop
    // would pass without comparing anything.
    QVERIFY(!strings.isEmpty());
    qsizetype at = 0;
    for (const QString &string : strings) {
        const QString wanted = normalized(string).toCaseFolded();
        const qsizetype found = text.indexOf(wanted, at);
        QVERIFY2(found >= 0, qPrintable(QStringLiteral("\"%1\" missing after position %2 in: %3")
                                            .arg(string)
                                            .arg(at)
                                            .arg(text)));
        // The next search starts behind this match, which enforces the order: with "b a" as text
        // and a, b wanted, "a" is found at 2, and "b" is then missing after position 3. Text that
        // only our reader has is passed over.
        at = found + wanted.size();
    }
}

// The expectation has its own column because the two projects lay out their files differently: a
// folder per case in one, two files side by side in the other.
void TestRtfCorpus::htmlText_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("html");
    for (const char *name : {"colors", "implicit-par", "infer-double-width", "paragraph-properties",
                             "pile-of-poo", "superscript-subscript"})
        QTest::newRow(qPrintable("rtfjs " + QString(name)))
            << "rtfjs/" + QString(name) + "/source.rtf"
            << "rtfjs/" + QString(name) + "/expected.html";
    for (const char *name :
         {"minimal", "rtf2xml/open_office_special_char", "rtf2xml/os_x_text_edit_faces_mixed"})
        QTest::newRow(qPrintable("rtfpipe " + QString(name)))
            << "rtfpipe/" + QString(name) + ".rtf"
            << "rtfpipe/" + QString(name) + ".html";
}

void TestRtfCorpus::htmlText() {
    // The same words as the other reader's HTML rendering.
    QFETCH(QString, file);
    QFETCH(QString, html);
    const auto document = readRtf(corpusBytes(file), file);
    // With every space removed, only the characters and their order count. A page
    // "<p>a</p><p>b</p>" and a document "a", line break, "b" both end as "ab", so a lost or added
    // paragraph break is not noticed here; structure() is for that.
    QCOMPARE(normalized(document->text()->toPlainText()).remove(QLatin1Char(' ')),
             normalized(textOfHtml(QString::fromUtf8(corpusBytes(html)))).remove(QLatin1Char(' ')));
}

void TestRtfCorpus::metadata_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("json");
    for (const char *name : {"colors", "implicit-par", "infer-double-width", "paragraph-properties",
                             "pile-of-poo", "superscript-subscript", "simplepng"})
        QTest::newRow(qPrintable(name)) << "rtfjs/" + QString(name) + "/source.rtf"
                                        << "rtfjs/" + QString(name) + "/expected-metadata.json";
}

// A key absent from the JSON reads as an empty string, so for such a file the document's title or
// author must be empty as well.
void TestRtfCorpus::metadata() {
    QFETCH(QString, file);
    QFETCH(QString, json);
    const auto document = readRtf(corpusBytes(file), file);
    const QJsonObject expected = QJsonDocument::fromJson(corpusBytes(json)).object();
    QCOMPARE(document->title, expected.value(QStringLiteral("title")).toString());
    QCOMPARE(document->author, expected.value(QStringLiteral("author")).toString());
}

// The expectations use the notation of describeStructure() and are compared whole, without
// normalising, so every line break counts.
void TestRtfCorpus::structure_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("expected");

    // The gaps hold one, two and three empty paragraphs: n empty ones between two words show as n
    // + 1 line breaks.
    QTest::newRow("tika: empty paragraphs kept") << "tika/testRTFNewlines.rtf"
                                                 << "one\n\ntwo\n\n\nthree\n\n\n\nfour";
    QTest::newRow("tika: LibreOffice lists")
        << "tika/testRTFListLibreOffice.rtf"
        << "A short ordered list:\n(decimal:1 '' '.')one\n(decimal:1 '' '.')two\n"
           "(decimal:1 '' '.')three\n\nA short unordered list:\n(disc:1)first\n(disc:1)second\n"
           "(disc:1)third\n";
    QTest::newRow("tika: link around a PAGEREF result") << "tika/testRTF_nestedHyperlinkPageRef.rtf"
                                                        << "Before <a #target>42</a> after.";
    // A 2x2 table inside a 1x1 table inside another 1x1 table. The text before and after each
    // inner table must stay in the cell around it, and the last line must be outside all three.
    QTest::newRow("pandoc: nested tables, fallback ignored")
        << "pandoc/table_nested.rtf"
        << "{table 1x1|0,0:{table 1x1|0,0:Level two before/{table 2x2|0,0:Deep A|0,1:Deep "
           "B|1,0:Deep C|1,1:Deep D}/Level two after}/Outer after}\nOutside table";
    QTest::newRow("pandoc: legacy numbering")
        << "pandoc/list_legacy.rtf"
        << "(decimal:1 '' '.')A\n(decimal:1 '' '.')Numbered\n(decimal:1 '' '.')List\n"
           "(disc:1)A\n(disc:1)Bulleted\n(disc:1)List";
    QTest::newRow("rtfjs: png in hex") << "rtfjs/simplepng/source.rtf"
                                       << "<img 32x23>";
    // The same size is expected as in the row above, so picture data in hex and raw data after
    // \bin must lead to the same result.
    QTest::newRow("rtfjs: png after bin") << "rtfjs/simplepngbin.rtf"
                                          << "<img 32x23>";
    QTest::newRow("pandoc: jpeg with goal size") << "pandoc/image.rtf"
                                                 << "<img 192x192>";
    QTest::newRow("rtf2xml: page breaks") << "rtfpipe/rtf2xml/simple_page_break1.rtf"
                                          << "Hello world\n\n<pb>second page";
}

void TestRtfCorpus::structure() {
    QFETCH(QString, file);
    QFETCH(QString, expected);
    const auto document = readRtf(corpusBytes(file), file);
    QCOMPARE(describeStructure(*document->text()), expected);
}

// Provides main() and, with Qt Gui linked, a GUI application object, which suits the QTextDocument
// work done here.
QTEST_MAIN(TestRtfCorpus)
#include "tst_zirur_rtfcorpus.moc"
