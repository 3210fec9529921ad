// Field instructions read on their own: how the text of \fldinst splits into
// words and switches, what a field code is made of, and which instructions
// make a merge field or a hyperlink.
#include "model/FieldInstruction.h"

#include <QTest>

#include <algorithm>

using namespace qv::zirur;

namespace {

// A word as "w:text", a switch as "s:name".
QStringList describe(const QList<TFieldWord> &words) {
    QStringList out;
    for (const TFieldWord &word : words)
        out << (word.isSwitch ? QStringLiteral("s:") : QStringLiteral("w:")) + word.text;
    return out;
}

// "name=argument" for each switch, sorted.
QStringList describe(const QHash<QString, QString> &switches) {
    QStringList out;
    for (auto it = switches.cbegin(); it != switches.cend(); ++it)
        out << it.key() + QLatin1Char('=') + it.value();
    std::sort(out.begin(), out.end());
    return out;
}

} // namespace

class TestFieldInstruction : public QObject {
    Q_OBJECT

private slots:
    void split_data();
    void split();
    void split_manyWords_eachKeepsOnlyItsOwnText();
    void code_data();
    void code();
    void recognize_data();
    void recognize();
};

void TestFieldInstruction::split_data() {
    QTest::addColumn<QString>("instruction");
    QTest::addColumn<QStringList>("words");

    QTest::newRow("plain words") << QStringLiteral("MERGEFIELD Name")
                                 << QStringList{"w:MERGEFIELD", "w:Name"};
    QTest::newRow("spaces around and between")
        << QStringLiteral("  MERGEFIELD \t Name  ") << QStringList{"w:MERGEFIELD", "w:Name"};
    QTest::newRow("quoted word keeps its spaces") << QStringLiteral("MERGEFIELD \"First Name\"")
                                                  << QStringList{"w:MERGEFIELD", "w:First Name"};
    QTest::newRow("switch and its argument")
        << QStringLiteral("MERGEFIELD Name \\* MERGEFORMAT")
        << QStringList{"w:MERGEFIELD", "w:Name", "s:*", "w:MERGEFORMAT"};
    QTest::newRow("escaped quote in quotes")
        << QStringLiteral("X \"say \\\"hi\\\"\"") << QStringList{"w:X", "w:say \"hi\""};
    QTest::newRow("escaped backslash in quotes")
        << QStringLiteral("\"c:\\\\dir\\\\a.rtf\"") << QStringList{"w:c:\\dir\\a.rtf"};
    QTest::newRow("lone backslash in quotes stays")
        << QStringLiteral("\"c:\\dir\"") << QStringList{"w:c:\\dir"};
    QTest::newRow("escaped backslash in a word")
        << QStringLiteral("INCLUDETEXT c:\\\\a") << QStringList{"w:INCLUDETEXT", "w:c:\\a"};
    QTest::newRow("lone backslash in a word stays")
        << QStringLiteral("a\\b") << QStringList{"w:a\\b"};
    QTest::newRow("switch ends at a quote")
        << QStringLiteral("HYPERLINK \\l\"part\"") << QStringList{"w:HYPERLINK", "s:l", "w:part"};
    QTest::newRow("word ends at a quote")
        << QStringLiteral("abc\"def\"") << QStringList{"w:abc", "w:def"};
    QTest::newRow("empty quotes are a word")
        << QStringLiteral("X \"\"") << QStringList{"w:X", "w:"};
    QTest::newRow("unclosed quote runs to the end")
        << QStringLiteral("X \"open end") << QStringList{"w:X", "w:open end"};
    QTest::newRow("backslash alone is an empty switch")
        << QStringLiteral("X \\") << QStringList{"w:X", "s:"};
    QTest::newRow("empty") << QString() << QStringList{};
    QTest::newRow("only spaces") << QStringLiteral("   ") << QStringList{};
}

void TestFieldInstruction::split() {
    QFETCH(QString, instruction);
    QFETCH(QStringList, words);
    QCOMPARE(describe(splitInstruction(instruction)), words);
}

void TestFieldInstruction::split_manyWords_eachKeepsOnlyItsOwnText() {
    // Each word once held room for the rest of the instruction: 100,000
    // words took gigabytes.
    QString instruction;
    for (int i = 0; i < 100000; ++i)
        instruction += QStringLiteral(" x");
    const QList<TFieldWord> words = splitInstruction(instruction);
    QCOMPARE(words.size(), 100000);
    qsizetype held = 0;
    for (const TFieldWord &word : words)
        held += word.text.capacity();
    QVERIFY2(held < 100000 * 64, qPrintable(QString::number(held)));
}

void TestFieldInstruction::code_data() {
    QTest::addColumn<QString>("instruction");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("argument");
    QTest::addColumn<QStringList>("switches");

    QTest::newRow("type in upper case") << QStringLiteral("mergefield Name") << "MERGEFIELD"
                                        << "Name" << QStringList{};
    QTest::newRow("only the first argument counts")
        << QStringLiteral("MERGEFIELD a b") << "MERGEFIELD"
        << "a" << QStringList{};
    QTest::newRow("switches with arguments")
        << QStringLiteral("HYPERLINK \"http://example.com/\" \\l \"part\" \\o \"tip\"")
        << "HYPERLINK"
        << "http://example.com/" << QStringList{"l=part", "o=tip"};
    QTest::newRow("switch names in lower case")
        << QStringLiteral("HYPERLINK \\L part") << "HYPERLINK" << QString()
        << QStringList{"l=part"};
    QTest::newRow("switch without argument leaves the word to the field")
        << QStringLiteral("HYPERLINK \\h \"http://example.com/\"") << "HYPERLINK"
        << "http://example.com/" << QStringList{"h="};
    QTest::newRow("longer switch names take no argument") << QStringLiteral("X \\ab c") << "X"
                                                          << "c" << QStringList{"ab="};
    QTest::newRow("switch followed by a switch")
        << QStringLiteral("X \\l \\o tip") << "X" << QString() << QStringList{"l=", "o=tip"};
    QTest::newRow("argument switch at the end")
        << QStringLiteral("MERGEFIELD Name \\b") << "MERGEFIELD"
        << "Name" << QStringList{"b="};
    QTest::newRow("first word a switch: no type")
        << QStringLiteral("\\* MERGEFORMAT Name") << QString() << "Name"
        << QStringList{"*=MERGEFORMAT"};
    QTest::newRow("quoted type") << QStringLiteral("\"page\"") << "PAGE" << QString()
                                 << QStringList{};
    QTest::newRow("empty") << QString() << QString() << QString() << QStringList{};
}

void TestFieldInstruction::code() {
    QFETCH(QString, instruction);
    QFETCH(QString, type);
    QFETCH(QString, argument);
    QFETCH(QStringList, switches);
    const TFieldCode code = parseFieldCode(instruction);
    QCOMPARE(code.type, type);
    QCOMPARE(code.argument, argument);
    QCOMPARE(describe(code.switches), switches);
}

void TestFieldInstruction::recognize_data() {
    QTest::addColumn<QString>("instruction");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("href");

    const int other = int(TFieldKind::Other);
    const int computed = int(TFieldKind::Computed);
    const int merge = int(TFieldKind::Merge);
    const int link = int(TFieldKind::Link);
    QTest::newRow("merge field") << QStringLiteral(" MERGEFIELD Name ") << merge << "Name"
                                 << QString();
    QTest::newRow("merge field, quoted key and format switch")
        << QStringLiteral("mergefield \"Last Name\" \\* MERGEFORMAT") << merge << "Last Name"
        << QString();
    QTest::newRow("merge field named in quotes")
        << QStringLiteral("\"MERGEFIELD\" Name") << merge << "Name" << QString();
    QTest::newRow("merge field without a key")
        << QStringLiteral("MERGEFIELD") << other << QString() << QString();
    QTest::newRow("merge field with only switches")
        << QStringLiteral("MERGEFIELD \\* MERGEFORMAT") << other << QString() << QString();
    QTest::newRow("hyperlink") << QStringLiteral("HYPERLINK \"http://example.com/\"") << link
                               << QString() << "http://example.com/";
    QTest::newRow("hyperlink to a bookmark in a page")
        << QStringLiteral("HYPERLINK \"http://example.com/\" \\l \"part\"") << link << QString()
        << "http://example.com/#part";
    QTest::newRow("hyperlink to a bookmark only")
        << QStringLiteral("HYPERLINK \\l \"part\"") << link << QString() << "#part";
    QTest::newRow("hyperlink with an empty bookmark")
        << QStringLiteral("HYPERLINK \\l \"\"") << link << QString() << QString();
    QTest::newRow("hyperlink without a target")
        << QStringLiteral("HYPERLINK \\o \"tip\"") << other << QString() << QString();
    QTest::newRow("page field is computed")
        << QStringLiteral("PAGE \\* MERGEFORMAT") << computed << QString() << QString();
    QTest::newRow("date field is computed")
        << QStringLiteral("date \\@ \"d. MMMM yyyy\"") << computed << QString() << QString();
    QTest::newRow("other field") << QStringLiteral("AUTHOR") << other << QString() << QString();
    QTest::newRow("empty") << QString() << other << QString() << QString();
}

void TestFieldInstruction::recognize() {
    QFETCH(QString, instruction);
    QFETCH(int, kind);
    QFETCH(QString, key);
    QFETCH(QString, href);
    const TFieldTarget target = recognizeField(instruction);
    QCOMPARE(int(target.kind), kind);
    QCOMPARE(target.key, key);
    QCOMPARE(target.href, href);
}

QTEST_APPLESS_MAIN(TestFieldInstruction)
#include "tst_zirur_fieldinstruction.moc"
