// The test mail run with the real mail library against a local SMTP server,
// when a record's PDF is gone between its save and its mail: the mail library
// names the file, the run names the record and what was sent before, and
// what was done stays done. The editor is the recording double, whose save
// hook removes the file at exactly that moment.
#include "QvLeakReport.h"
#include "QvSysUtils.h"
#include "RecordingLibraries.h"
#include "uApplication.h"
#include "uOutputFiles.h"
#include "uQV_ZIrurMainform.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QPlainTextEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

class TestAttachment : public QObject {
    Q_OBJECT

public slots:
    void openFolder(const QUrl &url) { FOpened.append(url.toLocalFile()); }

private slots:
    void initTestCase();
    void cleanupTestCase();
    void sendMail_pdfRemovedBeforeItsMail_namesFileAndRecord();

private:
    QTemporaryDir FRoot;
    QProcess FCatcher;
    int FPort = 0;
    QStringList FOpened;
};

void TestAttachment::initTestCase() {
    QVERIFY(FRoot.isValid());
    QVERIFY(QDir(FRoot.path()).mkpath(QStringLiteral("home/Quorvane/Mailing/out")));
    qputenv("HOME", FRoot.filePath(QStringLiteral("home")).toUtf8());
    QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "openFolder");

    FCatcher.start(QStringLiteral("/usr/bin/python3"),
                   {QStringLiteral(QV_MAIL_CATCHER), FRoot.filePath(QStringLiteral("mails"))});
    QVERIFY2(FCatcher.waitForStarted(10000), "the mail catcher did not start");
    QVERIFY(FCatcher.waitForReadyRead(15000));
    FPort = FCatcher.readLine().trimmed().toInt();
    QVERIFY(FPort > 0);
}

void TestAttachment::cleanupTestCase() {
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    FCatcher.terminate();
    FCatcher.waitForFinished(10000);
}

void TestAttachment::sendMail_pdfRemovedBeforeItsMail_namesFileAndRecord() {
    const QString lostPdf = OutputFileName(1, QStringLiteral("Zwei"), QStringLiteral("pdf"));
    {
        TMainform form;
        TMailSettings &settings = form.MailSettings();
        settings.SMTPServer = QStringLiteral("127.0.0.1");
        settings.SMTPPortText = QString::number(FPort);
        settings.FromAddress = QStringLiteral("harness@example.com");
        settings.ToAddress = QStringLiteral("recipient@example.com");
        form.Memo1->setPlainText(QStringLiteral("Name=Eins\nName=Zwei\nName=Drei"));
        rec::AfterSave([lostPdf](const QString &path) {
            if (path == lostPdf)
                QFile::remove(path);
        });

        try {
            form.btnMailClick();
            QFAIL("a mail without its attachment was sent");
        } catch (const Exception &e) {
            QVERIFY2(e.message().contains(QStringLiteral("record 1 (\"Zwei\")")),
                     qPrintable(e.message()));
            QVERIFY2(e.message().contains(lostPdf), qPrintable(e.message()));
            QVERIFY2(e.message().contains(QStringLiteral("1 of 3 mails")), qPrintable(e.message()));
        }
        rec::AfterSave({});
    }
    QTRY_COMPARE(QDir(FRoot.filePath(QStringLiteral("mails"))).entryList({"*.eml"}).size(), 1);
    QVERIFY(QFile::exists(OutputFileName(0, QStringLiteral("Eins"), QStringLiteral("pdf"))));
    QVERIFY(QFile::exists(OutputFileName(1, QStringLiteral("Zwei"), QStringLiteral("html"))));
    QVERIFY(!QFile::exists(OutputFileName(2, QStringLiteral("Drei"), QStringLiteral("html"))));
    QVERIFY(FOpened.isEmpty());
    QVERIFY2(QvLeakReportText().isEmpty(), qPrintable(QvLeakReportText()));
}

int main(int argc, char **argv) {
    TApplication app(argc, argv);
    TestAttachment test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_attachment.moc"
