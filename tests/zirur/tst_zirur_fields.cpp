// Field values text and the filling of merge fields.
#include "DocumentDescribe.h"
#include "model/ZDocument.h"

#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

using namespace qv::zirur;
using namespace zirurtest;

namespace {

// "Dear {Anrede} {Name}," with each {Key} a never filled field.
void buildDocument(QTextDocument &document, const QString &pattern) {
    QTextCursor cursor(&document);
    qsizetype i = 0;
    while (i < pattern.size()) {
        const qsizetype open = pattern.indexOf(QLatin1Char('{'), i);
        if (open < 0) {
            cursor.insertText(pattern.mid(i), QTextCharFormat());
            return;
        }
        cursor.insertText(pattern.mid(i, open - i), QTextCharFormat());
        const qsizetype close = pattern.indexOf(QLatin1Char('}'), open);
        const QString key = pattern.mid(open + 1, close - open - 1);
        insertField(cursor, key, fieldPlaceholder(key), QTextCharFormat());
        i = close + 1;
    }
}

QString joinValues(const QList<QPair<QString, QString>> &values) {
    QStringList parts;
    for (const auto &[key, value] : values)
        parts << QLatin1Char('<') + key + QStringLiteral("|") + value + QLatin1Char('>');
    return parts.join(QString());
}

} // namespace

class TestFields : public QObject {
    Q_OBJECT

private slots:
    void parseFieldValues_data();
    void parseFieldValues();
    void fill_data();
    void fill();
    void fill_isOneUndoStep();
    void fill_structureCharacters_keepOneFieldInOneRun();
    void fillDocument_reachesEveryFrameWithoutHistory();
    void fieldHolding_findsTheWholeField_data();
    void fieldHolding_findsTheWholeField();
};

void TestFields::parseFieldValues_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    QTest::newRow("CR LF lines") << "Anrede=Herr\r\nName=Zorez\r\n"
                                 << "<Anrede|Herr><Name|Zorez>";
    QTest::newRow("lone CR and lone LF") << "a=1\rb=2\nc=3"
                                         << "<a|1><b|2><c|3>";
    QTest::newRow("first = splits") << "a=b=c"
                                    << "<a|b=c>";
    QTest::newRow("nothing trimmed") << " a = b \r\n"
                                     << "< a | b >";
    QTest::newRow("line without = ignored") << "junk\r\n\r\na=1"
                                            << "<a|1>";
    QTest::newRow("empty value") << "a="
                                 << "<a|>";
    QTest::newRow("first of a key wins, case ignored") << "Name=A\nNAME=B"
                                                       << "<Name|A>";
    QTest::newRow("empty text") << ""
                                << "";
}

void TestFields::parseFieldValues() {
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(joinValues(qv::zirur::parseFieldValues(text)), expected);
}

void TestFields::fill_data() {
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QStringList>("calls");
    QTest::addColumn<QString>("expected");

    QTest::newRow("keys ignore letter case")
        << "Dear {Name}." << QStringList{"NAME=Zorez"} << "Dear [Name=Zorez].";
    QTest::newRow("value holding =") << "{X}" << QStringList{"x=1=2"} << "[X=1=2]";
    QTest::newRow("refill by a later call")
        << "{Name}" << QStringList{"Name=Erster", "Name=Zweiter"} << "[Name=Zweiter]";
    QTest::newRow("missing key keeps placeholder")
        << "{Anrede} {Name}" << QStringList{"Name=Zorez"}
        << QStringLiteral("[Anrede=\u00abAnrede\u00bb] [Name=Zorez]");
    QTest::newRow("missing key keeps last value")
        << "{Name}" << QStringList{"Name=A", "Other=B"} << "[Name=A]";
    QTest::newRow("adjacent fields of one key both filled")
        << "{N}{N}" << QStringList{"N=x", "N=yy"} << "[N=yy][N=yy]";
    QTest::newRow("empty value keeps the field")
        << "a{Name}b" << QStringList{"Name="} << "a[Name=]b";
    QTest::newRow("empty value can be refilled")
        << "a{Name}b" << QStringList{"Name=", "Name=Z"} << "a[Name=Z]b";
    QTest::newRow("values are plain text")
        << "{Name}" << QStringList{"Name=<b>&amp;</b>"} << "[Name=<b>&amp;</b>]";
    // What a QTextDocument reads as structure is cleaned as file text is.
    QTest::newRow("paragraph separator stays inside the field")
        << "a{Name}b" << QStringList{QStringLiteral("Name=x\u2029y")}
        << QStringLiteral("a[Name=x\u2028y]b");
    QTest::newRow("frame and object marks replaced")
        << "{Name}" << QStringList{QStringLiteral("Name=\uFDD0x\uFDD1y\uFFFC")}
        << QStringLiteral("[Name=\uFFFDx\uFFFDy\uFFFD]");
    QTest::newRow("control characters become spaces, tab stays")
        << "{Name}" << QStringList{QStringLiteral("Name=a\u0001b\u001Fc\td")}
        << QStringLiteral("[Name=a b c\td]");
    QTest::newRow("cleaned value can be refilled")
        << "a{Name}b" << QStringList{QStringLiteral("Name=1\u20292\uFDD1"), "Name=Z"}
        << "a[Name=Z]b";
    QTest::newRow("untrimmed key does not match")
        << "{Name}" << QStringList{"Name =x"} << QStringLiteral("[Name=\u00abName\u00bb]");
}

void TestFields::fill() {
    QFETCH(QString, pattern);
    QFETCH(QStringList, calls);
    QFETCH(QString, expected);

    QTextDocument document;
    buildDocument(document, pattern);
    for (const QString &call : calls)
        fillFields(document, qv::zirur::parseFieldValues(call));
    QCOMPARE(describeParagraphTexts(document), expected);
}

void TestFields::fill_isOneUndoStep() {
    QTextDocument document;
    buildDocument(document, QStringLiteral("{A} and {B}"));
    const QString before = describeParagraphTexts(document);
    QCOMPARE(fillFields(document, qv::zirur::parseFieldValues(QStringLiteral("A=1\nB=2"))), 2);
    QCOMPARE(describeParagraphTexts(document), QStringLiteral("[A=1] and [B=2]"));
    document.undo();
    QCOMPARE(describeParagraphTexts(document), before);
}

void TestFields::fill_structureCharacters_keepOneFieldInOneRun() {
    QTextDocument document;
    buildDocument(document, QStringLiteral("a{Name}b"));
    const QString value = QStringLiteral("1\u20292\uFDD03\uFDD14\uFFFC5");
    QCOMPARE(fillFields(document, {{QStringLiteral("Name"), value}}), 1);
    QCOMPARE(document.blockCount(), 1);
    const QList<TFieldRange> fields = collectFields(document);
    QCOMPARE(fields.size(), 1);
    QCOMPARE(fields[0].length, int(value.size()));
    int runs = 0;
    for (auto it = document.begin().begin(); !it.atEnd(); ++it)
        runs += isField(it.fragment().charFormat()) ? 1 : 0;
    QCOMPARE(runs, 1);
    // Still a field: a later call finds and refills it.
    QCOMPARE(fillFields(document, {{QStringLiteral("name"), QStringLiteral("Z")}}), 1);
    QCOMPARE(describeParagraphTexts(document), QStringLiteral("a[Name=Z]b"));
}

// Every header and footer of every section and kind is filled with the
// text; only the text's filling can be undone.
void TestFields::fillDocument_reachesEveryFrameWithoutHistory() {
    TDocument document;
    buildDocument(*document.text(), QStringLiteral("Dear {Name}"));
    document.sections.resize(1);
    QStringList patterns;
    for (int index = 0; index < 2; ++index)
        for (const TPageKind kind : {TPageKind::All, TPageKind::First, TPageKind::Left})
            for (const bool isFooter : {false, true}) {
                auto &frame = sectionSetup(document, index).frame(kind, isFooter);
                frame = std::make_unique<QTextDocument>();
                patterns
                    << QStringLiteral("%1.%2.%3 {Name}").arg(index).arg(int(kind)).arg(isFooter);
                buildDocument(*frame, patterns.last());
            }
    QCOMPARE(int(allFrames(document).size()), 12);
    for (QTextDocument *frame : allFrames(document))
        frame->clearUndoRedoStacks();

    for (const QString &name : {QStringLiteral("Zorez"), QStringLiteral("Quist")})
        QCOMPARE(fillFields(document, {{QStringLiteral("name"), name}}), 13);
    QCOMPARE(describeParagraphTexts(*document.text()), QStringLiteral("Dear [Name=Quist]"));
    int at = 0;
    for (QTextDocument *frame : allFrames(document)) {
        QCOMPARE(describeParagraphTexts(*frame),
                 QString(patterns[at++])
                     .replace(QStringLiteral("{Name}"), QStringLiteral("[Name=Quist]")));
        QCOMPARE(frame->availableUndoSteps(), 0);
        QVERIFY(frame->isUndoRedoEnabled());
    }
    // One undo takes the text back to the first record; the frames stay.
    document.text()->undo();
    QCOMPARE(describeParagraphTexts(*document.text()), QStringLiteral("Dear [Name=Zorez]"));
    QVERIFY(describeParagraphTexts(*allFrames(document).front()).contains(QStringLiteral("Quist")));
}

void TestFields::fieldHolding_findsTheWholeField_data() {
    QTest::addColumn<int>("position");
    QTest::addColumn<QString>("expected"); // key@start+length, empty: none

    // "a«A»«A»b" with the second field filled with "x" + bold "yz" (two runs).
    QTest::newRow("text before") << 0 << QString();
    QTest::newRow("a field's first character") << 1 << "A@1+3";
    QTest::newRow("a field's last character") << 3 << "A@1+3";
    QTest::newRow("the next field of the same key, its own") << 4 << "A@4+3";
    QTest::newRow("inside its second run") << 6 << "A@4+3";
    QTest::newRow("text after") << 7 << QString();
    QTest::newRow("the paragraph's end") << 8 << QString();
}

void TestFields::fieldHolding_findsTheWholeField() {
    QFETCH(int, position);
    QFETCH(QString, expected);
    QTextDocument document;
    QTextCursor cursor(&document);
    cursor.insertText(QStringLiteral("a"));
    insertField(cursor, QStringLiteral("A"), QStringLiteral("123"), QTextCharFormat());
    insertField(cursor, QStringLiteral("A"), QStringLiteral("xyz"), QTextCharFormat());
    cursor.insertText(QStringLiteral("b"), QTextCharFormat());
    QTextCursor bold(&document);
    bold.setPosition(5);
    bold.setPosition(7, QTextCursor::KeepAnchor);
    QTextCharFormat weight;
    weight.setFontWeight(QFont::Bold);
    bold.mergeCharFormat(weight);
    QCOMPARE(collectFields(document).size(), 2);

    const auto field = fieldHolding(document, position);
    QCOMPARE(
        field ? QStringLiteral("%1@%2+%3").arg(field->key).arg(field->position).arg(field->length)
              : QString(),
        expected);
}

QTEST_MAIN(TestFields)
#include "tst_zirur_fields.moc"
