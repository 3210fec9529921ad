// The string list behaviour the merge records and the mail body rely on.
#include "QvStringList.h"
#include "QvSysUtils.h"

#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

class TestStringList : public QObject {
    Q_OBJECT

private slots:
    void setText_cutsAtEveryKindOfLineBreak_data();
    void setText_cutsAtEveryKindOfLineBreak();
    void value_matchesNameIgnoringCaseOnly_data();
    void value_matchesNameIgnoringCaseOnly();
    void loadFromFile_decodesByByteOrderMark_data();
    void loadFromFile_decodesByByteOrderMark();
    void loadFromFile_missingFile_namesTheFile();
    void loadFromFile_refusesWhatItMustNotRead_data();
    void loadFromFile_refusesWhatItMustNotRead();
};

void TestStringList::setText_cutsAtEveryKindOfLineBreak_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QString>("joined");

    QTest::newRow("empty") << "" << QStringList{} << "";
    QTest::newRow("one line") << "a" << QStringList{"a"} << "a\r\n";
    QTest::newRow("crlf") << "a\r\nb" << QStringList{"a", "b"} << "a\r\nb\r\n";
    QTest::newRow("lone cr") << "a\rb" << QStringList{"a", "b"} << "a\r\nb\r\n";
    QTest::newRow("lone lf") << "a\nb" << QStringList{"a", "b"} << "a\r\nb\r\n";
    QTest::newRow("lf cr is two breaks")
        << "a\n\rb" << QStringList{"a", "", "b"} << "a\r\n\r\nb\r\n";
    QTest::newRow("final break adds no line") << "a\r\n" << QStringList{"a"} << "a\r\n";
    QTest::newRow("break at start gives empty first line")
        << "\r\na" << QStringList{"", "a"} << "\r\na\r\n";
    QTest::newRow("two breaks give an empty line")
        << "a\r\n\r\nb" << QStringList{"a", "", "b"} << "a\r\n\r\nb\r\n";
    QTest::newRow("lone break") << "\r\n" << QStringList{""} << "\r\n";
    QTest::newRow("blanks kept") << " a = b " << QStringList{" a = b "} << " a = b \r\n";
}

void TestStringList::setText_cutsAtEveryKindOfLineBreak() {
    QFETCH(QString, text);
    QFETCH(QStringList, lines);
    QFETCH(QString, joined);

    TStringList list;
    list.setText(QStringLiteral("stale\r\nlines"));
    list.setText(text);

    QStringList got;
    for (int i = 0; i < list.count(); ++i)
        got.append(list[i]);
    QCOMPARE(got, lines);
    QCOMPARE(list.text(), joined);
}

void TestStringList::value_matchesNameIgnoringCaseOnly_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("value");

    QTest::newRow("exact") << "Anrede=Herr\r\nName=Zorez"
                           << "Zorez";
    QTest::newRow("capitals") << "NAME=Zorez"
                              << "Zorez";
    QTest::newRow("small letters") << "name=Zorez"
                                   << "Zorez";
    QTest::newRow("first of two") << "Name=A\r\nName=B"
                                  << "A";
    QTest::newRow("further equals kept") << "Name=a=b"
                                         << "a=b";
    QTest::newRow("blank before key") << " Name=Zorez"
                                      << "";
    QTest::newRow("blank before equals") << "Name =Zorez"
                                         << "";
    QTest::newRow("blank after equals kept") << "Name= Zorez"
                                             << " Zorez";
    QTest::newRow("longer key") << "Names=Zorez"
                                << "";
    QTest::newRow("no equals") << "Name"
                               << "";
    QTest::newRow("empty value") << "Name="
                                 << "";
    QTest::newRow("missing") << "Anrede=Herr"
                             << "";
    QTest::newRow("non-ascii value") << "Name=Müller"
                                     << "Müller";
}

void TestStringList::value_matchesNameIgnoringCaseOnly() {
    QFETCH(QString, text);
    QFETCH(QString, value);
    TStringList list;
    list.setText(text);
    QCOMPARE(list.value(QStringLiteral("Name")), value);
}

void TestStringList::loadFromFile_decodesByByteOrderMark_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");

    const QString sample = QStringLiteral("<p>Grüße €</p>\nzweite");
    const QString joined = QStringLiteral("<p>Grüße €</p>\r\nzweite\r\n");
    QByteArray utf16le("\xFF\xFE", 2);
    QByteArray utf16be("\xFE\xFF", 2);
    for (const QChar c : sample) {
        const char16_t u = c.unicode();
        utf16le.append(char(u & 0xFF)).append(char(u >> 8));
        utf16be.append(char(u >> 8)).append(char(u & 0xFF));
    }
    QTest::newRow("utf-8 with mark") << QByteArray("\xEF\xBB\xBF") + sample.toUtf8() << joined;
    QTest::newRow("utf-16 le") << utf16le << joined;
    QTest::newRow("utf-16 be") << utf16be << joined;
    QTest::newRow("no mark, ascii") << QByteArray("a\rb") << QStringLiteral("a\r\nb\r\n");
    QTest::newRow("empty file") << QByteArray() << QString();
    QTest::newRow("mark only") << QByteArray("\xEF\xBB\xBF") << QString();
}

void TestStringList::loadFromFile_decodesByByteOrderMark() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("body.html"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.close();

    TStringList list;
    list.loadFromFile(path);
    QCOMPARE(list.text(), text);
}

void TestStringList::loadFromFile_missingFile_namesTheFile() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("missing.html"));
    TStringList list;
    list.setText(QStringLiteral("kept"));
    try {
        list.loadFromFile(path);
        QFAIL("loading a missing file did not throw");
    } catch (const EFOpenError &e) {
        QVERIFY2(e.message().contains(path), qPrintable(e.message()));
    }
    QCOMPARE(list.text(), QStringLiteral("kept\r\n"));
}

// Each row names how to make the path and a text the message must hold; the
// list keeps what it had. A FIFO without a writer or /dev/zero would hang or
// exhaust memory if they were read.
void TestStringList::loadFromFile_refusesWhatItMustNotRead_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");
    QTest::newRow("fifo") << QStringLiteral("fifo") << QStringLiteral("not a regular file");
    QTest::newRow("device") << QStringLiteral("device") << QStringLiteral("not a regular file");
    QTest::newRow("folder") << QStringLiteral("folder") << QStringLiteral("not a regular file");
    QTest::newRow("one byte over the cap")
        << QStringLiteral("large") << QStringLiteral("larger than 64 MB");
}

void TestStringList::loadFromFile_refusesWhatItMustNotRead() {
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QString path = dir.filePath(QStringLiteral("body.html"));
    if (kind == QLatin1String("fifo")) {
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    } else if (kind == QLatin1String("device")) {
        path = QStringLiteral("/dev/zero");
    } else if (kind == QLatin1String("folder")) {
        path = dir.path();
    } else {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.resize(cMaxTextFileBytes + 1)); // sparse: costs no disk
    }
    TStringList list;
    list.setText(QStringLiteral("kept"));
    try {
        list.loadFromFile(path);
        QFAIL("the file was read");
    } catch (const EFOpenError &e) {
        QVERIFY2(e.message().contains(path), qPrintable(e.message()));
        QVERIFY2(e.message().contains(reason), qPrintable(e.message()));
    }
    QCOMPARE(list.text(), QStringLiteral("kept\r\n"));
}

QTEST_GUILESS_MAIN(TestStringList)
#include "tst_stringlist.moc"
