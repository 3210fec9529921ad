// Merge record parsing, both field list forms, the record name and the
// output file names, as tables of named cases.
#include "QvStringList.h"
#include "QvSysUtils.h"
#include "uMergeRecord.h"
#include "uOutputFiles.h"

#include <QDir>
#include <QTest>

// Checks how a merge record is split and how output files are named, with the cases held in
// tables. Qt Test runs the _data slot of a test first and then the test once per row, so a new
// case needs only a new row. Parsing rows state the bar-to-CRLF text, the text of the filled list
// and the name found. Naming rows state either the whole file name or a name that has to raise an
// Exception.
class TestMergeRecord : public QObject {
    Q_OBJECT

private slots:
    void parse_givesBothFormsAndName_data();
    void parse_givesBothFormsAndName();
    void outputFileName_followsPattern_data();
    void outputFileName_followsPattern();
    void outputFileName_refusesPathSeparator_data();
    void outputFileName_refusesPathSeparator();
};

// direct is the record with each bar replaced by CRLF. listForm is the text of the list, which
// ends its last line with CRLF as well, so A|B gives A, CRLF, B in the one and a further CRLF in
// the other.
void TestMergeRecord::parse_givesBothFormsAndName_data() {
    QTest::addColumn<QString>("record");
    QTest::addColumn<QString>("direct");
    QTest::addColumn<QString>("listForm");
    QTest::addColumn<QString>("name");

    QTest::newRow("sample 1") << "Anrede=Sehr geehrter Herr|Name=Zorez"
                              << "Anrede=Sehr geehrter Herr\r\nName=Zorez"
                              << "Anrede=Sehr geehrter Herr\r\nName=Zorez\r\n"
                              << "Zorez";
    QTest::newRow("sample 2, empty name") << "Anrede=Sehr geehrte Damen und Herren|Name="
                                          << "Anrede=Sehr geehrte Damen und Herren\r\nName="
                                          << "Anrede=Sehr geehrte Damen und Herren\r\nName=\r\n"
                                          << "";
    // No text means no line at all: the list stays empty instead of holding one blank line, which
    // would read back as CRLF.
    QTest::newRow("empty record") << ""
                                  << ""
                                  << ""
                                  << "";
    // A missing name field gives the same empty result as a field with an empty value, so callers
    // cannot tell the two apart by the name.
    QTest::newRow("no name field") << "Anrede=Hallo"
                                   << "Anrede=Hallo"
                                   << "Anrede=Hallo\r\n"
                                   << "";
    // The key is matched without regard to case, while both forms keep the spelling of the record.
    QTest::newRow("key in capitals") << "NAME=Zorez"
                                     << "NAME=Zorez"
                                     << "NAME=Zorez\r\n"
                                     << "Zorez";
    // Blanks belong to the key, before it as well as before the equals sign in the next row, so
    // neither field counts as the name.
    QTest::newRow("blank before key") << " Name=Zorez"
                                      << " Name=Zorez"
                                      << " Name=Zorez\r\n"
                                      << "";
    QTest::newRow("blank before equals") << "Name =Zorez"
                                         << "Name =Zorez"
                                         << "Name =Zorez\r\n"
                                         << "";
    // The value is not trimmed either; its leading blank reaches the name.
    QTest::newRow("blank after equals") << "Name= Zorez"
                                        << "Name= Zorez"
                                        << "Name= Zorez\r\n"
                                        << " Zorez";
    // Only the first equals sign separates key and value; later ones are part of the value.
    QTest::newRow("further equals") << "Name=a=b"
                                    << "Name=a=b"
                                    << "Name=a=b\r\n"
                                    << "a=b";
    // With two matching keys the first one wins, and the second still stays in both forms.
    QTest::newRow("first of two names") << "Name=A|name=B"
                                        << "Name=A\r\nname=B"
                                        << "Name=A\r\nname=B\r\n"
                                        << "A";
    QTest::newRow("leading bar") << "|Name=X"
                                 << "\r\nName=X"
                                 << "\r\nName=X\r\n"
                                 << "X";
    // The two forms agree here: the bar already ends the line in the direct form, and the list
    // adds no blank line for the nothing after it.
    QTest::newRow("trailing bar") << "Name=X|"
                                  << "Name=X\r\n"
                                  << "Name=X\r\n"
                                  << "X";
    QTest::newRow("two bars") << "A=1||Name=X"
                              << "A=1\r\n\r\nName=X"
                              << "A=1\r\n\r\nName=X\r\n"
                              << "X";
    QTest::newRow("bar alone") << "|"
                               << "\r\n"
                               << "\r\n"
                               << "";
    // A field that is just the key, without an equals sign, is no name field.
    QTest::newRow("field without equals") << "Name|x"
                                          << "Name\r\nx"
                                          << "Name\r\nx\r\n"
                                          << "";
}

void TestMergeRecord::parse_givesBothFormsAndName() {
    QFETCH(QString, record);
    QFETCH(QString, direct);
    QFETCH(QString, listForm);
    QFETCH(QString, name);

    QCOMPARE(DirectForm(record), direct);
    // The list starts with a foreign line because parsing must replace the contents, not append.
    // Otherwise the name or fields of one record could show up in the next.
    TStringList aSet;
    aSet.setText(QStringLiteral("left over from the record before"));
    QCOMPARE(ParseMergeRecord(record, aSet), name);
    QCOMPARE(aSet.text(), listForm);
}

void TestMergeRecord::outputFileName_followsPattern_data() {
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("fileName");

    QTest::newRow("first record pdf") << 0 << "Zorez"
                                      << "pdf"
                                      << "Mailing_0_Zorez.pdf";
    QTest::newRow("empty name") << 1 << ""
                                << "html"
                                << "Mailing_1_.html";
    // The index counts from 0, so the eleventh line has index 10.
    QTest::newRow("eleventh line, no leading zero") << 10 << "X"
                                                    << "pdf"
                                                    << "Mailing_10_X.pdf";
    // Guards against filling a pattern by chained arg() calls: a %1 brought in by the name would
    // be replaced by the next argument, here the type.
    QTest::newRow("percent taken literally") << 2 << "%1 %d %s"
                                             << "pdf"
                                             << "Mailing_2_%1 %d %s.pdf";
    QTest::newRow("blanks kept") << 3 << " a b "
                                 << "html"
                                 << "Mailing_3_ a b .html";
    // Two dots come from the name and the third stands before the type.
    QTest::newRow("dots kept") << 4 << ".."
                               << "pdf"
                               << "Mailing_4_...pdf";
}

void TestMergeRecord::outputFileName_followsPattern() {
    QFETCH(int, index);
    QFETCH(QString, name);
    QFETCH(QString, type);
    QFETCH(QString, fileName);
    QCOMPARE(OutputFileName(index, name, type), cOutputDir() + QLatin1Char('/') + fileName);
    // The comparison above uses cOutputDir() on both sides and would pass with any folder, so the
    // folder itself is pinned here.
    QCOMPARE(cOutputDir(), QDir::homePath() + QStringLiteral("/Quorvane/Mailing/out"));
}

void TestMergeRecord::outputFileName_refusesPathSeparator_data() {
    QTest::addColumn<QString>("name");
    QTest::newRow("slash") << "../../etc/x";
    QTest::newRow("absolute") << "/tmp/x";
    QTest::newRow("slash inside") << "a/b";
}

void TestMergeRecord::outputFileName_refusesPathSeparator() {
    QFETCH(QString, name);
    try {
        OutputFileName(7, name, QStringLiteral("pdf"));
        // Reached only if no exception came; QFAIL records the failure, as otherwise the test
        // would pass without checking anything.
        QFAIL("a name with a path separator was accepted");
    } catch (const Exception &e) {
        // The message has to carry the index as passed, 7 and not 8, and the refused name, so that
        // the record can be found.
        QVERIFY2(e.message().contains(QStringLiteral("Record 7")), qPrintable(e.message()));
        QVERIFY2(e.message().contains(name), qPrintable(e.message()));
    }
}

QTEST_GUILESS_MAIN(TestMergeRecord)
#include "tst_mergerecord.moc"
