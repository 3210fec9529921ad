// The window's runs through the real editor library, and what a user sees
// when the input is bad: a clear message, nothing lost, a usable window.
#include "QvLeakReport.h"
#include "QvSysUtils.h"
#include "uApplication.h"
#include "uOutputFiles.h"
#include "uQV_ZIrurMainform.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include <unistd.h>

namespace {
const char *const cLetter =
    "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0 Arial;}}"
    "\\pard {\\field{\\*\\fldinst MERGEFIELD Anrede}{\\fldrslt \\'abAnrede\\'bb}} "
    "{\\field{\\*\\fldinst MERGEFIELD Name}{\\fldrslt \\'abName\\'bb}},\\par "
    "\\pard Text des Briefes.\\par}";

void WriteFile(const QString &path, const QByteArray &bytes) {
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(path));
    file.write(bytes);
}

QString PdfText(const QString &path) {
    QProcess tool;
    tool.start(QStringLiteral("pdftotext"), {path, QStringLiteral("-")});
    tool.waitForFinished(-1); // ctest guards a hang
    return QString::fromUtf8(tool.readAllStandardOutput());
}
} // namespace

class TestRealRuns : public QObject {
    Q_OBJECT

public slots:
    void openFolder(const QUrl &url) { FOpened.append(url.toLocalFile()); }

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void mailing_sampleRecords_writesSixFilledFiles();
    void mailing_badTemplate_showsClearErrorAndWritesNothing_data();
    void mailing_badTemplate_showsClearErrorAndWritesNothing();
    void mailing_missingOutputFolder_namesThePath();
    void mailing_readOnlyOutputFolder_namesThePath();
    void mailing_oddRecordNames_stayInsideTheFolder_data();
    void mailing_oddRecordNames_stayInsideTheFolder();
    void mailing_veryLongMemoLine_isCutIntoDisplayedLines();

private:
    void ClickMailing();

    QTemporaryDir FRoot;
    std::unique_ptr<TMainform> FForm;
    QStringList FOpened;
    QStringList FShown;
};

void TestRealRuns::initTestCase() {
    QVERIFY(FRoot.isValid());
    QVERIFY(QDir(FRoot.path()).mkpath(QStringLiteral("home")));
    QVERIFY(QDir(FRoot.path()).mkpath(QStringLiteral("tmp")));
    qputenv("HOME", FRoot.filePath(QStringLiteral("home")).toUtf8());
    qputenv("TMPDIR", FRoot.filePath(QStringLiteral("tmp")).toUtf8());
    QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "openFolder");
    static_cast<TApplication *>(qApp)->setExceptionSink(
        [this](const QString &message) { FShown.append(message); });
}

void TestRealRuns::cleanupTestCase() {
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
}

void TestRealRuns::init() {
    QDir(cOutputDir()).removeRecursively();
    QVERIFY(QDir().mkpath(cOutputDir()));
    WriteFile(cTemplateDir(), cLetter);
    FOpened.clear();
    FShown.clear();
    FForm = std::make_unique<TMainform>();
    FForm->show();
    QVERIFY(QTest::qWaitForWindowExposed(FForm.get()));
}

void TestRealRuns::cleanup() {
    FForm.reset();
    QCoreApplication::processEvents();
    QVERIFY2(QvLeakReportText().isEmpty(), qPrintable(QvLeakReportText()));
}

void TestRealRuns::ClickMailing() {
    QTest::mouseClick(FForm->btnMailing, Qt::LeftButton);
}

void TestRealRuns::mailing_sampleRecords_writesSixFilledFiles() {
    ClickMailing();
    QVERIFY2(FShown.isEmpty(), qPrintable(FShown.join(QLatin1Char('\n'))));
    const QStringList files = QDir(cOutputDir()).entryList(QDir::Files, QDir::Name);
    QCOMPARE(files, QStringList({"Mailing_0_Zorez.html", "Mailing_0_Zorez.pdf", "Mailing_1_.html",
                                 "Mailing_1_.pdf", "Mailing_2_Musterfrau.html",
                                 "Mailing_2_Musterfrau.pdf"}));
    QVERIFY(PdfText(cOutputDir() + "/Mailing_0_Zorez.pdf").contains("Sehr geehrter Herr Zorez,"));
    QVERIFY(PdfText(cOutputDir() + "/Mailing_2_Musterfrau.pdf").contains("Hallo Frau Musterfrau,"));
    QCOMPARE(FOpened, QStringList({cOutputDir()}));
}

void TestRealRuns::mailing_badTemplate_showsClearErrorAndWritesNothing_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("exists");
    QTest::addColumn<QString>("saying");

    QTest::newRow("missing") << QByteArray() << false << "Mailing_Template";
    QTest::newRow("empty") << QByteArray() << true << "Mailing_Template";
    QTest::newRow("not a document")
        << QByteArray("%PDF-1.4 not a letter") << true << "Mailing_Template";
    QTest::newRow("ends inside a group")
        << QByteArray("{\\rtf1 {\\b unfinished") << true << "Mailing_Template";
    // A huge file of a format we do not read is refused by its first bytes.
    QTest::newRow("huge, not a document")
        << QByteArray(64 * 1024 * 1024, 'x') << true << "Mailing_Template";
}

void TestRealRuns::mailing_badTemplate_showsClearErrorAndWritesNothing() {
    QFETCH(QByteArray, content);
    QFETCH(bool, exists);
    QFETCH(QString, saying);
    QFile::remove(cTemplateDir());
    if (exists)
        WriteFile(cTemplateDir(), content);

    ClickMailing();
    QCOMPARE(FShown.size(), 1);
    QVERIFY2(FShown.first().contains(saying), qPrintable(FShown.first()));
    QVERIFY(QDir(cOutputDir()).entryList(QDir::Files).isEmpty());
    QVERIFY(FOpened.isEmpty());

    // The window goes on working: with a good template the next run succeeds.
    WriteFile(cTemplateDir(), cLetter);
    ClickMailing();
    QCOMPARE(FShown.size(), 1);
    QCOMPARE(QDir(cOutputDir()).entryList(QDir::Files).size(), 6);
}

void TestRealRuns::mailing_missingOutputFolder_namesThePath() {
    QDir(cOutputDir()).removeRecursively();
    ClickMailing();
    QCOMPARE(FShown.size(), 1);
    QVERIFY2(FShown.first().contains(cOutputDir()), qPrintable(FShown.first()));
    QVERIFY(!QDir(cOutputDir()).exists()); // the harness does not create it
    QVERIFY(FOpened.isEmpty());
}

namespace {
// Makes a folder read-only even for root (who ignores permission bits) by
// setting the immutable attribute; returns false where that is not possible.
bool SetReadOnly(const QString &folder, bool readOnly) {
    if (::geteuid() != 0) {
        const auto writable =
            QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
        return QFile::setPermissions(
            folder,
            readOnly ? writable & ~QFileDevice::Permissions(QFileDevice::WriteOwner) : writable);
    }
    QProcess chattr;
    chattr.start(QStringLiteral("chattr"),
                 {readOnly ? QStringLiteral("+i") : QStringLiteral("-i"), folder});
    return chattr.waitForFinished(-1) && chattr.exitStatus() == QProcess::NormalExit &&
           chattr.exitCode() == 0;
}
} // namespace

void TestRealRuns::mailing_readOnlyOutputFolder_namesThePath() {
    if (!SetReadOnly(cOutputDir(), true))
        QSKIP("this file system cannot make the folder read-only");
    ClickMailing();
    SetReadOnly(cOutputDir(), false);
    QCOMPARE(FShown.size(), 1);
    QVERIFY2(FShown.first().contains(cOutputDir()), qPrintable(FShown.first()));
    QVERIFY(QDir(cOutputDir()).entryList(QDir::Files).isEmpty());
    QVERIFY(FOpened.isEmpty());
}

void TestRealRuns::mailing_oddRecordNames_stayInsideTheFolder_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("saved");
    QTest::newRow("windows-forbidden characters") << R"(a<b>c:d"e\f?g*h)" << true;
    QTest::newRow("dots") << ".." << true;
    QTest::newRow("percent and blanks") << " 100 % " << true;
    QTest::newRow("umlauts") << "Müller-Lüdenscheidt" << true;
    QTest::newRow("slash") << "../outside" << false;
}

void TestRealRuns::mailing_oddRecordNames_stayInsideTheFolder() {
    QFETCH(QString, name);
    QFETCH(bool, saved);
    FForm->Memo1->setPlainText(QStringLiteral("Anrede=Hallo|Name=") + name);
    ClickMailing();

    const QStringList files = QDir(cOutputDir()).entryList(QDir::Files);
    if (saved) {
        QVERIFY2(FShown.isEmpty(), qPrintable(FShown.join(QLatin1Char('\n'))));
        QCOMPARE(files.size(), 2);
        QVERIFY(QFile::exists(OutputFileName(0, name, QStringLiteral("pdf"))));
    } else {
        QCOMPARE(FShown.size(), 1);
        QVERIFY2(FShown.first().contains(name), qPrintable(FShown.first()));
        QVERIFY(files.isEmpty());
        QVERIFY(FOpened.isEmpty());
    }
    // Nothing was written outside the output folder.
    QCOMPARE(QDir(cOutputDir() + "/..").entryList(QDir::Files, QDir::Name),
             QStringList({"Mailing_Template"}));
}

void TestRealRuns::mailing_veryLongMemoLine_isCutIntoDisplayedLines() {
    QString line = QStringLiteral("Name=Lang|Anrede=");
    while (line.size() < 100000)
        line += QStringLiteral("Wort ");
    FForm->Memo1->setPlainText(line);
    QTest::mouseClick(FForm->btnUpdate, Qt::LeftButton);
    const int rows =
        FForm->findChild<QWidget *>(QStringLiteral("ListBox1"))->property("count").toInt();
    QVERIFY2(rows > 100, qPrintable(QString::number(rows)));
    QVERIFY(FShown.isEmpty());
}

int main(int argc, char **argv) {
    TApplication app(argc, argv);
    TestRealRuns test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_realruns.moc"
