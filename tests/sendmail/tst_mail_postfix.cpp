// The mail library against the server users meet: a private Postfix with
// Dovecot SASL on loopback ports (postfix_server.py), its own configuration,
// queue and log under a temporary folder, mail read back from its Maildir.
// Needs Postfix, Dovecot and root (Postfix starts only as root); without them
// the test is skipped and says why, except under CI=true, where it fails.
#include "MailTestSupport.h"
#include "QvBstr.h"
#include "QvComPtr.h"
#include "QvErrorSlot.h"
#include "uQV_Dll.h"
#include "uQV_SendMailIntf.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <algorithm>
#include <unistd.h>

using namespace qv::mailtest;

namespace {

using TSetter = HRESULT (QV_CALL IQV_SendMail::*)(BSTR, IQV_SendMail **);

const QString cUser = QStringLiteral("mailer");
const QString cPassword = QStringLiteral("Pw-7fK2!qZ");
const QString cAttachmentName = QStringLiteral("Prüfbericht März.pdf");
const QString cHtml = QStringLiteral("<html>\r\n<body>\r\n<p>Grüße, Ωμέγα</p>\r\n.\r\n</body>\r\n"
                                     "</html>\r\n");

void set(IQV_SendMail *mail, TSetter setter, const QString &value) {
    const TWideString text(value.toStdU16String());
    TComPtr<IQV_SendMail> self;
    QCOMPARE((mail->*setter)(text.get(), self.put()), S_OK);
}

QString exec(IQV_SendMail *mail) {
    const HRESULT hr = mail->Exec(true, false);
    const QString message = QString::fromStdU16String(QvTakeErrorMessage());
    if (Failed(hr))
        return message.isEmpty() ? QStringLiteral("failed without a message") : message;
    return {};
}

bool underCi() {
    return qEnvironmentVariable("CI") == QLatin1String("true");
}

// What this machine cannot do is skipped and says why, except under CI,
// which must run everything.
#define SKIP_OUTSIDE_CI(why)                                                                       \
    do {                                                                                           \
        if (underCi())                                                                             \
            QFAIL(qPrintable(why));                                                                \
        QSKIP(qPrintable(why));                                                                    \
    } while (false)

// Why this machine cannot run the private Postfix, or empty.
QString missingForPostfix() {
    for (const char *program : {"/usr/sbin/postfix", "/usr/sbin/dovecot", "/usr/bin/openssl"})
        if (!QFile::exists(QString::fromLatin1(program)))
            return QStringLiteral("%1 is not installed (scripts/install-deps.sh installs it)")
                .arg(QString::fromLatin1(program));
    if (geteuid() != 0)
        return QStringLiteral("Postfix starts only as root");
    return {};
}

} // namespace

class TestMailPostfix : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void submission_deliversIntactWithStartTlsAndAuth();
    void strictHelo_takesOurEhloName();
    void idleTimeout_nextMailGoesOnANewConnection();
    void sizeLimit_refusalNamesTheSize();
    void noAuthOffered_mailIsNotSent();
    void trust_onlyTheGivenCaCounts_data();
    void trust_onlyTheGivenCaCounts();
    void rogueSystemStore_doesNotCountBesideTheCaFile_data();
    void rogueSystemStore_doesNotCountBesideTheCaFile();
    void ehloName_fullyQualifiedWhenTheSystemHasOne_data();
    void ehloName_fullyQualifiedWhenTheSystemHasOne();

private:
    int port(const char *service) const { return FPorts.value(QLatin1String(service)).toInt(); }
    TComPtr<IQV_SendMail> readyMail(const char *service, bool credentials = true);
    // The mails in the Maildir, oldest first.
    QStringList delivered() const;
    QByteArray readFile(const QString &path) const;
    QByteArray maillog() const { return readFile(FInstance + QStringLiteral("/maillog")); }
    // What the server logged since the test began, once it holds `words`
    // (the log daemon writes a little behind the server).
    QByteArray waitForLog(const char *words) const;
    // Waits until `count` mails are in the Maildir (delivery runs behind the
    // reply to the final dot); false after a generous while.
    bool waitForMails(qsizetype count) const;
    // Sends one mail through `service` with qv_mail_send in namespaces of its
    // own (unshare's `namespaces`), after `setup`, a shell command that gets
    // `setupArguments` as $1, $2, ...
    struct TSent {
        bool ran = false; // false: the namespaces could not be made
        QString output;
        QString errors;
    };
    TSent sendFromNamespace(const QStringList &namespaces, const QString &setup,
                            const QStringList &setupArguments, const char *service,
                            const QProcessEnvironment &environment) const;

    std::unique_ptr<QTemporaryDir> FDir;
    QString FInstance;
    QString FCerts;
    QString FPdfPath;
    QByteArray FPdf;
    QJsonObject FPorts;
    qsizetype FLogOffset = 0;
    std::unique_ptr<TScriptServer> FServer;
};

void TestMailPostfix::initTestCase() {
    const QString missing = missingForPostfix();
    if (!missing.isEmpty())
        SKIP_OUTSIDE_CI(QStringLiteral("the private Postfix cannot run here: ") + missing);
    // Unix socket paths must stay under 108 bytes: a short folder of its own.
    FDir = std::make_unique<QTemporaryDir>(QStringLiteral("/tmp/qv-postfix-XXXXXX"));
    QVERIFY(FDir->isValid());
    // Postfix's daemons run as its own user and must reach the instance.
    QVERIFY(QFile::setPermissions(FDir->path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                    QFileDevice::ExeOwner | QFileDevice::ReadGroup |
                                                    QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                                    QFileDevice::ExeOther));
    FCerts = FDir->filePath(QStringLiteral("certs"));
    FInstance = FDir->filePath(QStringLiteral("pf"));
    QVERIFY(QDir().mkpath(FCerts) && QDir().mkpath(FInstance));
    const QString error = makeCertificates(FCerts);
    QVERIFY2(error.isEmpty(), qPrintable(error));

    FServer = std::make_unique<TScriptServer>(
        QStringLiteral("postfix_server.py"),
        QStringList{"--dir", FInstance, "--cert", FCerts + "/server.pem", "--key",
                    FCerts + "/server.key", "--rogue-cert", FCerts + "/rogue.pem", "--rogue-key",
                    FCerts + "/server.key", "--user", cUser, "--password", cPassword});
    QVERIFY2(FServer->errorText().isEmpty(), qPrintable(FServer->errorText()));
    FPorts = QJsonDocument::fromJson(FServer->readyLine().mid(6)).object();
    QVERIFY2(port("submit") > 0, FServer->readyLine().constData());

    FPdf = QByteArray("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n");
    for (int i = 0; i < 20000; ++i)
        FPdf += char((i * 31 + i / 256) % 256);
    FPdf += "\n%%EOF\n";
    FPdfPath = FDir->filePath(cAttachmentName);
    QFile pdf(FPdfPath);
    QVERIFY(pdf.open(QIODevice::WriteOnly));
    pdf.write(FPdf);
}

void TestMailPostfix::init() {
    QThread::msleep(200); // what the last test made the server log is in
    FLogOffset = maillog().size();
    qputenv("QV_SMTP_CA_FILE", (FCerts + QStringLiteral("/ca.pem")).toLocal8Bit());
    qputenv("QV_SMTP_TIMEOUT", "20");
    qputenv("QV_SMTP_CONNECT_TIMEOUT", "20");
    qunsetenv("QV_SMTP_TLS");
}

// What the server logged during a test must hold no warning: we talk to it
// as it expects. The trust tests are the exception: a client that refuses a
// certificate ends the handshake with an alert, which Postfix logs as one.
void TestMailPostfix::cleanup() {
    if (!FServer || QByteArray(QTest::currentTestFunction()).startsWith("trust") ||
        QByteArray(QTest::currentTestFunction()).startsWith("rogue"))
        return;
    QThread::msleep(200); // the log daemon writes what it was sent a moment ago
    const QByteArray log = maillog();
    QVERIFY(log.size() > FLogOffset);
    for (const QByteArray &line : log.mid(FLogOffset).split('\n'))
        QVERIFY2(!line.contains(" warning: ") && !line.contains(" fatal: ") &&
                     !line.contains(" panic: "),
                 line.constData());
}

void TestMailPostfix::cleanupTestCase() {
    FServer.reset();
}

TComPtr<IQV_SendMail> TestMailPostfix::readyMail(const char *service, bool credentials) {
    TComPtr<IQV_SendMail> mail;
    if (Failed(QV_SendMailIntf(mail.put())))
        return {};
    TComPtr<IQV_SendMail> self;
    mail->SetSMTPPort(port(service), self.put());
    set(mail.get(), &IQV_SendMail::SetSMTPServer, QStringLiteral("127.0.0.1"));
    if (credentials) {
        set(mail.get(), &IQV_SendMail::SetSMTPUserName, cUser);
        set(mail.get(), &IQV_SendMail::SetSMTPPassword, cPassword);
    }
    set(mail.get(), &IQV_SendMail::SetFromName, QStringLiteral("Quorvane Büro"));
    set(mail.get(), &IQV_SendMail::SetFromAddress, QStringLiteral("sender@example.org"));
    set(mail.get(), &IQV_SendMail::SetToAddresses, QStringLiteral("to@example.com"));
    set(mail.get(), &IQV_SendMail::SetSubject, QStringLiteral("Rechnung für Müller – Ωμέγα"));
    set(mail.get(), &IQV_SendMail::SetEmailBody, cHtml);
    return mail;
}

// Postfix names a Maildir file by its delivery time, seconds and (after the
// M) microseconds: "1767500000.V801I3c5M123456.host". In that order the mails
// stand as they arrived.
QStringList TestMailPostfix::delivered() const {
    const QDir inbox(FInstance + QStringLiteral("/mail/inbox/new"));
    QStringList names = inbox.entryList(QDir::Files);
    const auto arrival = [](const QString &name) {
        const QStringList parts = name.split(QLatin1Char('.'));
        const qint64 micro = parts.value(1).section(QLatin1Char('M'), 1, 1).toLongLong();
        return parts.value(0).toLongLong() * 1000000 + micro;
    };
    std::sort(names.begin(), names.end(),
              [&](const QString &a, const QString &b) { return arrival(a) < arrival(b); });
    QStringList paths;
    for (const auto &name : names)
        paths << inbox.filePath(name);
    return paths;
}

QByteArray TestMailPostfix::readFile(const QString &path) const {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TestMailPostfix::TSent
TestMailPostfix::sendFromNamespace(const QStringList &namespaces, const QString &setup,
                                   const QStringList &setupArguments, const char *service,
                                   const QProcessEnvironment &environment) const {
    QProcess send;
    send.setProcessEnvironment(environment);
    const QString script =
        setup + QStringLiteral(" && shift %1 && exec \"$@\"").arg(setupArguments.size());
    send.start(QStringLiteral("unshare"),
               namespaces +
                   QStringList{QStringLiteral("--propagation"), QStringLiteral("private"),
                               QStringLiteral("/bin/sh"), QStringLiteral("-c"), script,
                               QStringLiteral("sh")} +
                   setupArguments +
                   QStringList{QStringLiteral(QV_MAIL_SEND), QStringLiteral("127.0.0.1"),
                               QString::number(port(service)), QStringLiteral("sender@example.org"),
                               QStringLiteral("to@example.com")});
    TSent sent;
    if (!send.waitForFinished(60000)) {
        send.kill();
        send.waitForFinished(5000);
    }
    sent.output = QString::fromUtf8(send.readAllStandardOutput());
    sent.errors = QString::fromUtf8(send.readAllStandardError());
    sent.ran = sent.output.startsWith(QStringLiteral("SENT")) ||
               sent.output.startsWith(QStringLiteral("FAILED"));
    return sent;
}

bool TestMailPostfix::waitForMails(qsizetype count) const {
    for (int i = 0; i < 300 && delivered().size() < count; ++i)
        QThread::msleep(100);
    return delivered().size() >= count;
}

QByteArray TestMailPostfix::waitForLog(const char *words) const {
    for (int i = 0; i < 100 && !maillog().mid(FLogOffset).contains(words); ++i)
        QThread::msleep(100);
    return maillog().mid(FLogOffset);
}

void TestMailPostfix::submission_deliversIntactWithStartTlsAndAuth() {
    const auto mail = readyMail("submit");
    QVERIFY(mail);
    set(mail.get(), &IQV_SendMail::SetCCAddresses, QStringLiteral("Carla <cc@example.com>"));
    // In Cc and Bcc: one RCPT, one mail.
    set(mail.get(), &IQV_SendMail::SetBCCAddresses,
        QStringLiteral("hidden@example.com, cc@example.com"));
    set(mail.get(), &IQV_SendMail::SetAttachments, FPdfPath + QStringLiteral("\r\n"));
    const qsizetype before = delivered().size();
    const QString error = exec(mail.get());
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QVERIFY(waitForMails(before + 3));
    QThread::msleep(300); // a fourth would show up now
    QCOMPARE(delivered().size(), before + 3);

    QStringList recipients;
    for (const auto &path : delivered().mid(before)) { // names sort by arrival
        const QByteArray bytes = readFile(path);
        const auto deliveredTo = bytes.indexOf("Delivered-To: ");
        recipients << QString::fromLatin1(
            bytes.mid(deliveredTo + 14, bytes.indexOf('\n', deliveredTo) - deliveredTo - 14));
        // TLS and AUTH, as Postfix records them.
        QVERIFY2(bytes.contains("with ESMTPSA"), bytes.left(600).constData());
        const QJsonObject m = inspectMail(bytes);
        QCOMPARE(m.value("defects").toArray().size(), 0);
        QCOMPARE(m.value("subject").toString(), QStringLiteral("Rechnung für Müller – Ωμέγα"));
        QCOMPARE(m.value("from").toArray().at(0).toObject().value("name").toString(),
                 QStringLiteral("Quorvane Büro"));
        QVERIFY(!m.value("has_bcc").toBool());
        // Maildir keeps lines with LF ends; the mail's own were CR LF.
        QCOMPARE(QString::fromUtf8(partBytes(m, "text/html")),
                 QString(cHtml).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
        QCOMPARE(partBytes(m, "application/pdf"), FPdf);
        const auto attachment = m.value("parts").toArray().last().toObject();
        QCOMPARE(attachment.value("filename").toString(), cAttachmentName);
        QCOMPARE(attachment.value("type_name").toString(),
                 QStringLiteral("Pruefbericht Maerz.pdf"));
    }
    recipients.sort();
    QCOMPARE(recipients, (QStringList{"cc@example.com", "hidden@example.com", "to@example.com"}));
    QVERIFY(maillog().contains("sasl_method=PLAIN, sasl_username=mailer") ||
            maillog().contains("sasl_method=LOGIN, sasl_username=mailer"));
}

void TestMailPostfix::strictHelo_takesOurEhloName() {
    // The server is strict: a bare host name is refused (at RCPT TO, as
    // Postfix does).
    QProcess bare;
    bare.start(
        QStringLiteral("/usr/bin/python3"),
        {QStringLiteral("-c"), QStringLiteral("import smtplib,sys\n"
                                              "s=smtplib.SMTP('127.0.0.1',%1,local_hostname='vm')\n"
                                              "s.ehlo()\n"
                                              "s.mail('a@example.org')\n"
                                              "print(s.rcpt('to@example.com')[0])\n"
                                              "s.quit()\n")
                                   .arg(port("strict"))});
    QVERIFY(bare.waitForFinished(30000));
    QCOMPARE(bare.readAllStandardOutput().trimmed(), QByteArray("504"));

    const auto mail = readyMail("strict", false);
    QVERIFY(mail);
    const qsizetype before = delivered().size();
    const QString error = exec(mail.get());
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QVERIFY(waitForMails(before + 1));
}

// The server drops a connection idle for idle_seconds; the mail object keeps
// its connection for the next mail, which must notice and send it anew, once.
void TestMailPostfix::idleTimeout_nextMailGoesOnANewConnection() {
    const auto mail = readyMail("idle");
    QVERIFY(mail);
    const qsizetype before = delivered().size();
    QString error = exec(mail.get());
    QVERIFY2(error.isEmpty(), qPrintable(error));
    const int idle = FPorts.value(QStringLiteral("idle_seconds")).toInt();
    QThread::msleep(static_cast<unsigned long>(idle) * 2000 + 1000);
    QVERIFY2(maillog().contains("timeout after END-OF-MESSAGE"),
             "the server did not drop the idle connection");
    set(mail.get(), &IQV_SendMail::SetSubject, QStringLiteral("Zweite Mail"));
    error = exec(mail.get());
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QVERIFY(waitForMails(before + 2));
    QThread::msleep(300);
    QCOMPARE(delivered().size(), before + 2);
    QCOMPARE(inspectMail(readFile(delivered().last())).value("subject").toString(),
             QStringLiteral("Zweite Mail"));
}

void TestMailPostfix::sizeLimit_refusalNamesTheSize() {
    const auto mail = readyMail("size");
    QVERIFY(mail);
    // 20 KB of PDF, base64, four times: above the limit of 60000.
    set(mail.get(), &IQV_SendMail::SetAttachments, (FPdfPath + QStringLiteral("\r\n")).repeated(4));
    const qsizetype before = delivered().size();
    const QString error = exec(mail.get());
    const QString limit = QString::number(FPorts.value(QStringLiteral("size_limit")).toInt());
    QVERIFY2(error.contains(QStringLiteral("refused the mail as too large")) &&
                 error.contains(QStringLiteral("at most ") + limit + QStringLiteral(" bytes")) &&
                 error.contains(QStringLiteral("552")),
             qPrintable(error));
    QVERIFY2(!error.contains(QStringLiteral("sender")), qPrintable(error));
    QThread::msleep(300);
    QCOMPARE(delivered().size(), before);
}

void TestMailPostfix::noAuthOffered_mailIsNotSent() {
    const auto mail = readyMail("noauth");
    QVERIFY(mail);
    const qsizetype before = delivered().size();
    const QString error = exec(mail.get());
    QVERIFY2(error.contains(QStringLiteral("offers no authentication (no AUTH after STARTTLS)")) &&
                 error.contains(QStringLiteral("the mail was not sent")),
             qPrintable(error));
    QVERIFY(!error.contains(cPassword));
    QThread::msleep(300);
    QCOMPARE(delivered().size(), before);
    // The session ended as SMTP asks: with QUIT, not a dropped connection.
    const QByteArray session = waitForLog("disconnect from");
    QVERIFY2(session.contains(" quit=1 ") && !session.contains("lost connection"),
             session.constData());
}

void TestMailPostfix::trust_onlyTheGivenCaCounts_data() {
    QTest::addColumn<QString>("caFile"); // under certs/; empty: unset
    QTest::addColumn<QString>("service");
    QTest::addColumn<QString>("message"); // empty: delivered
    QTest::newRow("our CA") << "ca.pem"
                            << "submit"
                            << "";
    QTest::newRow("another CA") << "other.pem"
                                << "submit"
                                << "does not verify";
    QTest::newRow("system store only") << ""
                                       << "submit"
                                       << "does not verify";
    QTest::newRow("certificate from another CA") << "ca.pem"
                                                 << "rogue"
                                                 << "does not verify";
}

void TestMailPostfix::trust_onlyTheGivenCaCounts() {
    QFETCH(QString, caFile);
    QFETCH(QString, service);
    QFETCH(QString, message);
    if (caFile.isEmpty())
        qunsetenv("QV_SMTP_CA_FILE");
    else
        qputenv("QV_SMTP_CA_FILE", (FCerts + "/" + caFile).toLocal8Bit());
    const auto mail = readyMail(service.toLatin1().constData());
    QVERIFY(mail);
    const qsizetype before = delivered().size();
    const QString error = exec(mail.get());
    if (message.isEmpty()) {
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QVERIFY(waitForMails(before + 1));
    } else {
        QVERIFY2(error.contains(message), qPrintable(error));
        QThread::msleep(300);
        QCOMPARE(delivered().size(), before);
    }
}

void TestMailPostfix::rogueSystemStore_doesNotCountBesideTheCaFile_data() {
    QTest::addColumn<bool>("caFileSet");
    QTest::addColumn<QString>("message"); // empty: delivered
    // Without the CA file the rogue store decides: this shows that the store
    // is really in force in the sending process.
    QTest::newRow("system store alone") << false << "";
    QTest::newRow("CA file beside it") << true << "does not verify";
}

// The system store holds only the rogue CA (a private mount namespace puts a
// folder of ours over /etc/ssl/certs for the sending process); the server's
// certificate comes from that CA; QV_SMTP_CA_FILE names ours.
void TestMailPostfix::rogueSystemStore_doesNotCountBesideTheCaFile() {
    QFETCH(bool, caFileSet);
    QFETCH(QString, message);
    const QString store = FDir->filePath(QStringLiteral("rogue-store"));
    QVERIFY(QDir().mkpath(store));
    QFile::remove(store + QStringLiteral("/ca-certificates.crt"));
    QVERIFY(QFile::copy(FCerts + QStringLiteral("/other.pem"),
                        store + QStringLiteral("/ca-certificates.crt")));
    QProcess rehash;
    rehash.start(QStringLiteral("openssl"), {QStringLiteral("rehash"), store});
    QVERIFY(rehash.waitForFinished(30000) && rehash.exitCode() == 0);

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QV_TEST_SMTP_USER"), cUser);
    environment.insert(QStringLiteral("QV_TEST_SMTP_PASSWORD"), cPassword);
    if (caFileSet)
        environment.insert(QStringLiteral("QV_SMTP_CA_FILE"), FCerts + QStringLiteral("/ca.pem"));
    else
        environment.remove(QStringLiteral("QV_SMTP_CA_FILE"));
    const TSent sent = sendFromNamespace({QStringLiteral("--mount")},
                                         QStringLiteral("mount --bind \"$1\" /etc/ssl/certs"),
                                         {store}, "rogue", environment);
    if (!sent.ran)
        SKIP_OUTSIDE_CI(QStringLiteral("no private mount namespace for the sender: ") +
                        sent.errors);
    if (message.isEmpty())
        QVERIFY2(sent.output.startsWith(QStringLiteral("SENT")),
                 qPrintable(sent.output + sent.errors));
    else
        QVERIFY2(sent.output.startsWith(QStringLiteral("FAILED")) && sent.output.contains(message),
                 qPrintable(sent.output + sent.errors));
}

void TestMailPostfix::ehloName_fullyQualifiedWhenTheSystemHasOne_data() {
    QTest::addColumn<QString>("hostName");
    QTest::addColumn<QString>("hosts"); // the sender's /etc/hosts
    QTest::addColumn<QString>("ehloName");
    const QString localhost = QStringLiteral("127.0.0.1 localhost\n");
    QTest::newRow("dotted host name") << "mail.example.test" << localhost << "mail.example.test";
    QTest::newRow("bare host name, FQDN from the resolver")
        << "mailhost" << localhost + "127.0.1.1 mailhost.example.test mailhost\n"
        << "mailhost.example.test";
    QTest::newRow("bare host name without a domain")
        << "mailhost" << localhost + "127.0.1.1 mailhost\n"
        << "[127.0.0.1]";
}

// The sender runs under a host name of its own (a UTS namespace) and with an
// /etc/hosts of its own (a mount namespace); the strict server, which
// refuses a bare name, takes the mail, and its Received line names the EHLO.
void TestMailPostfix::ehloName_fullyQualifiedWhenTheSystemHasOne() {
    QFETCH(QString, hostName);
    QFETCH(QString, hosts);
    QFETCH(QString, ehloName);
    const QString hostsPath = FDir->filePath(QStringLiteral("hosts"));
    QFile hostsFile(hostsPath);
    QVERIFY(hostsFile.open(QIODevice::WriteOnly | QIODevice::Truncate));
    hostsFile.write(hosts.toLatin1());
    hostsFile.close();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("QV_TEST_SMTP_USER"));
    environment.remove(QStringLiteral("QV_TEST_SMTP_PASSWORD"));
    const qsizetype before = delivered().size();
    const TSent sent =
        sendFromNamespace({QStringLiteral("--uts"), QStringLiteral("--mount")},
                          QStringLiteral("hostname \"$1\" && mount --bind \"$2\" /etc/hosts"),
                          {hostName, hostsPath}, "strict", environment);
    if (!sent.ran)
        SKIP_OUTSIDE_CI(QStringLiteral("no private UTS and mount namespace for the sender: ") +
                        sent.errors);
    QVERIFY2(sent.output.startsWith(QStringLiteral("SENT")), qPrintable(sent.output + sent.errors));
    QVERIFY(waitForMails(before + 1));
    const QByteArray bytes = readFile(delivered().last());
    const QByteArray received = "Received: from " + ehloName.toLatin1() + " (";
    QVERIFY2(bytes.contains(received), bytes.left(400).constData());
}

QTEST_GUILESS_MAIN(TestMailPostfix)
#include "tst_mail_postfix.moc"
