// The mail library as the harness loads it, against real SMTP servers on
// 127.0.0.1: aiosmtpd with STARTTLS and AUTH that stores what it receives, and
// a server that fails on purpose at each step. Received mails are read back
// with Python's email package.
#include "MailTestSupport.h"
#include "QvBstr.h"
#include "QvComPtr.h"
#include "QvErrorSlot.h"
#include "uQV_Dll.h"
#include "uQV_SendMailIntf.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

using namespace qv::mailtest;

namespace {

using TSetter = HRESULT (QV_CALL IQV_SendMail::*)(BSTR, IQV_SendMail **);

const QString cUser = QStringLiteral("mailer");
const QString cPassword = QStringLiteral("Pw-7fK2!qZ");

TComPtr<IQV_SendMail> newMail() {
    TComPtr<IQV_SendMail> mail;
    if (Failed(QV_SendMailIntf(mail.put())))
        return {};
    return mail;
}

// Calls one setter and checks that it hands back the same object.
void set(IQV_SendMail *mail, TSetter setter, const QString &value) {
    const TWideString text(value.toStdU16String());
    TComPtr<IQV_SendMail> self;
    QCOMPARE((mail->*setter)(text.get(), self.put()), S_OK);
    QCOMPARE(self.get(), mail);
}

void setPort(IQV_SendMail *mail, int port) {
    TComPtr<IQV_SendMail> self;
    QCOMPARE(mail->SetSMTPPort(port, self.put()), S_OK);
    QCOMPARE(self.get(), mail);
}

// Runs Exec; returns the error message, or an empty text on success.
QString exec(IQV_SendMail *mail, bool send, bool trace = false) {
    const HRESULT hr = mail->Exec(send, trace);
    const QString message = QString::fromStdU16String(QvTakeErrorMessage());
    if (Failed(hr))
        return message.isEmpty() ? QStringLiteral("failed without a message") : message;
    return {};
}

// faulty_server.py in one mode, keeping its transcript in a folder of its own.
class TFaultyServer {
public:
    explicit TFaultyServer(const QString &mode)
        : FTranscript(FDir.filePath(QStringLiteral("transcript.txt")))
        , FServer(QStringLiteral("faulty_server.py"), {mode, FTranscript}) {}

    int port() const { return FDir.isValid() ? FServer.port() : 0; }
    QString errorText() const { return FServer.errorText(); }
    // The events of the transcript (CONNECT, command verbs, MESSAGE), in order.
    QList<QByteArray> events() const {
        QFile file(FTranscript);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return file.readAll().trimmed().split('\n');
    }

private:
    QTemporaryDir FDir;
    QString FTranscript;
    TScriptServer FServer;
};

// Collects what the process writes to stderr while it is alive.
class TStderrCapture {
public:
    explicit TStderrCapture(const QString &path) {
        std::fflush(stderr);
        FSaved = dup(STDERR_FILENO);
        const int file = open(path.toLocal8Bit().constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(file, STDERR_FILENO);
        close(file);
    }
    ~TStderrCapture() {
        std::fflush(stderr);
        dup2(FSaved, STDERR_FILENO);
        close(FSaved);
    }
    TStderrCapture(const TStderrCapture &) = delete;
    TStderrCapture &operator=(const TStderrCapture &) = delete;

private:
    int FSaved = -1;
};

} // namespace

class TestMailSmtp : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void send_deliversMailThatParsesBack();
    void send_keepsValuesAndReusesTheConnection();
    void trace_showsConversationButNoCredentials();
    void dryRun_composesButSendsNothing();
    void failures_nameTheCause_data();
    void failures_nameTheCause();
    void faultyServer_givesClearError_data();
    void faultyServer_givesClearError();
    void reusedConnection_triedAgainOnlyWhenClosed_data();
    void reusedConnection_triedAgainOnlyWhenClosed();
    void noAuthOffered_sessionEndsWithQuit();
    void noopRefused_mailStillGoes_data();
    void noopRefused_mailStillGoes();
    void totalTimeout_endsATricklingServer_data();
    void totalTimeout_endsATricklingServer();
    void tlsSetting_decidesWhetherPlainServersGetTheMail_data();
    void tlsSetting_decidesWhetherPlainServersGetTheMail();

private:
    // A mail object set up for the aiosmtpd server with all values of a test mail.
    TComPtr<IQV_SendMail> readyMail(int port);
    int storedMails() const;
    int connections() const;
    QByteArray storedFile(int number, const char *extension) const;

    QTemporaryDir FDir;
    QString FStore;
    QString FPdfPath;
    QByteArray FPdf;
    std::unique_ptr<TScriptServer> FServer;
};

void TestMailSmtp::initTestCase() {
    QVERIFY(FDir.isValid());
    const QString certificates = FDir.filePath(QStringLiteral("certs"));
    FStore = FDir.filePath(QStringLiteral("store"));
    QVERIFY(QDir().mkpath(certificates) && QDir().mkpath(FStore));
    const QString error = makeCertificates(certificates);
    QVERIFY2(error.isEmpty(), qPrintable(error));

    FServer = std::make_unique<TScriptServer>(
        QStringLiteral("smtp_server.py"),
        QStringList{"--dir", FStore, "--cert", certificates + "/server.pem", "--key",
                    certificates + "/server.key", "--user", cUser, "--password", cPassword});
    QVERIFY2(FServer->port() > 0, qPrintable(FServer->errorText()));

    // A small but real-looking PDF with every byte value in it.
    FPdf = QByteArray("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n");
    for (int i = 0; i < 20000; ++i)
        FPdf += char((i * 31 + i / 256) % 256);
    FPdf += "\n%%EOF\n";
    FPdfPath = FDir.filePath(QStringLiteral("Mailing_0_Zorez.pdf"));
    QFile pdf(FPdfPath);
    QVERIFY(pdf.open(QIODevice::WriteOnly));
    pdf.write(FPdf);
}

void TestMailSmtp::init() {
    qputenv("QV_SMTP_CA_FILE", FDir.filePath(QStringLiteral("certs/ca.pem")).toLocal8Bit());
    qputenv("QV_SMTP_TIMEOUT", "10");
    qputenv("QV_SMTP_CONNECT_TIMEOUT", "10");
    qunsetenv("QV_SMTP_TOTAL_TIMEOUT");
    qunsetenv("QV_SMTP_TLS");
}

void TestMailSmtp::cleanupTestCase() {
    FServer.reset();
}

TComPtr<IQV_SendMail> TestMailSmtp::readyMail(int port) {
    TComPtr<IQV_SendMail> mail = newMail();
    if (!mail)
        return {};
    set(mail.get(), &IQV_SendMail::SetSMTPServer, QStringLiteral("127.0.0.1"));
    setPort(mail.get(), port);
    set(mail.get(), &IQV_SendMail::SetSMTPUserName, cUser);
    set(mail.get(), &IQV_SendMail::SetSMTPPassword, cPassword);
    set(mail.get(), &IQV_SendMail::SetFromName, QStringLiteral("Quorvane Büro"));
    set(mail.get(), &IQV_SendMail::SetFromAddress, QStringLiteral("sender@example.org"));
    set(mail.get(), &IQV_SendMail::SetToAddresses, QStringLiteral("to@example.com"));
    set(mail.get(), &IQV_SendMail::SetSubject, QStringLiteral("Testmail an Müller"));
    set(mail.get(), &IQV_SendMail::SetEmailBody,
        QStringLiteral("<html>\r\n<body>\r\n<p>Grüße</p>\r\n.\r\n</body>\r\n</html>\r\n"));
    set(mail.get(), &IQV_SendMail::SetAttachments, FPdfPath + QStringLiteral("\r\n"));
    return mail;
}

int TestMailSmtp::storedMails() const {
    return int(QDir(FStore).entryList({QStringLiteral("*.eml")}).size());
}

int TestMailSmtp::connections() const {
    QFile file(FStore + QStringLiteral("/connections.txt"));
    return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed().toInt() : 0;
}

QByteArray TestMailSmtp::storedFile(int number, const char *extension) const {
    QFile file(FStore + QStringLiteral("/mail%1.%2").arg(number, 3, 10, QChar('0')).arg(extension));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void TestMailSmtp::send_deliversMailThatParsesBack() {
    const auto mail = readyMail(FServer->port());
    QVERIFY(mail);
    set(mail.get(), &IQV_SendMail::SetCCAddresses, QStringLiteral("Carla <cc@example.com>"));
    set(mail.get(), &IQV_SendMail::SetBCCAddresses, QStringLiteral("hidden@example.com"));
    const int before = storedMails();
    const QString error = exec(mail.get(), true);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QCOMPARE(storedMails(), before + 1);

    const QByteArray eml = storedFile(before + 1, "eml");
    const QString wireProblem = wireFormatProblem(eml);
    QVERIFY2(wireProblem.isEmpty(), qPrintable(wireProblem));
    const QJsonObject m = inspectMail(eml);
    QCOMPARE(m.value("defects").toArray().size(), 0);
    QCOMPARE(m.value("subject").toString(), QStringLiteral("Testmail an Müller"));
    const auto from = m.value("from").toArray().at(0).toObject();
    QCOMPARE(from.value("name").toString(), QStringLiteral("Quorvane Büro"));
    QCOMPARE(from.value("address").toString(), QStringLiteral("sender@example.org"));
    QCOMPARE(m.value("to").toArray().at(0).toObject().value("address").toString(),
             QStringLiteral("to@example.com"));
    QVERIFY(!m.value("has_bcc").toBool());
    QVERIFY(!eml.contains("hidden@example.com"));
    QVERIFY(m.value("message_id").toString().endsWith(QStringLiteral("@example.org>")));
    QCOMPARE(QString::fromUtf8(partBytes(m, "text/html")),
             QStringLiteral("<html>\r\n<body>\r\n<p>Grüße</p>\r\n.\r\n</body>\r\n</html>\r\n"));
    QCOMPARE(partBytes(m, "application/pdf"), FPdf);
    const auto attachment = m.value("parts").toArray().last().toObject();
    QCOMPARE(attachment.value("filename").toString(), QStringLiteral("Mailing_0_Zorez.pdf"));

    const auto envelope = QJsonDocument::fromJson(storedFile(before + 1, "json")).object();
    QCOMPARE(envelope.value("mail_from").toString(), QStringLiteral("sender@example.org"));
    QCOMPARE(envelope.value("rcpt_tos").toArray(),
             (QJsonArray{"to@example.com", "cc@example.com", "hidden@example.com"}));
    QVERIFY2(envelope.value("tls").toBool(), "the mail went out without STARTTLS");
    QCOMPARE(envelope.value("login").toString(), cUser);
}

void TestMailSmtp::send_keepsValuesAndReusesTheConnection() {
    const auto mail = readyMail(FServer->port());
    QVERIFY(mail);
    const int before = storedMails();
    const int connectionsBefore = connections();
    QString error = exec(mail.get(), true);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    // Only the subject changes; everything else stays in force.
    set(mail.get(), &IQV_SendMail::SetSubject, QStringLiteral("Testmail"));
    error = exec(mail.get(), true);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QCOMPARE(storedMails(), before + 2);
    QCOMPARE(connections(), connectionsBefore + 1);

    const QJsonObject second = inspectMail(storedFile(before + 2, "eml"));
    QCOMPARE(second.value("subject").toString(), QStringLiteral("Testmail"));
    QCOMPARE(second.value("to").toArray().at(0).toObject().value("address").toString(),
             QStringLiteral("to@example.com"));
    QCOMPARE(partBytes(second, "application/pdf"), FPdf);
    // Message-IDs differ between the two mails.
    QVERIFY(second.value("message_id").toString() !=
            inspectMail(storedFile(before + 1, "eml")).value("message_id").toString());
}

void TestMailSmtp::trace_showsConversationButNoCredentials() {
    const QString tracePath = FDir.filePath(QStringLiteral("trace.txt"));
    QString error;
    {
        const auto mail = readyMail(FServer->port());
        QVERIFY(mail);
        const TStderrCapture capture(tracePath);
        error = exec(mail.get(), true, true);
    }
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QFile file(tracePath);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray trace = file.readAll();
    QVERIFY(trace.contains("> STARTTLS"));
    QVERIFY(trace.contains("> AUTH "));
    QVERIFY(trace.contains("> MAIL FROM:<sender@example.org>"));
    QVERIFY(trace.contains("< 250 2.0.0 stored as"));
    const QByteArray password = cPassword.toUtf8();
    const QByteArray user = cUser.toUtf8();
    for (const QByteArray &secret :
         {password, password.toBase64(), (QByteArray(1, '\0') + user + '\0' + password).toBase64(),
          (user + '\0' + user + '\0' + password).toBase64()})
        QVERIFY2(!trace.contains(secret), secret.constData());
}

void TestMailSmtp::dryRun_composesButSendsNothing() {
    const auto mail = readyMail(FServer->port());
    QVERIFY(mail);
    set(mail.get(), &IQV_SendMail::SetSMTPServer, QString());
    const int before = storedMails();
    QCOMPARE(exec(mail.get(), false), QString());
    QCOMPARE(storedMails(), before);
    // The dry run still checks the mail itself.
    set(mail.get(), &IQV_SendMail::SetToAddresses, QStringLiteral("nobody"));
    QVERIFY(exec(mail.get(), false).contains(QStringLiteral("'nobody'")));
    set(mail.get(), &IQV_SendMail::SetToAddresses, QStringLiteral("to@example.com"));
    QVERIFY(exec(mail.get(), true).contains(QStringLiteral("no SMTP server is set")));
}

void TestMailSmtp::failures_nameTheCause_data() {
    QTest::addColumn<QString>("what");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("message");
    QTest::newRow("wrong password") << "password"
                                    << "not-the-password"
                                    << "refused the authentication of user 'mailer'; the server "
                                       "replied: 535";
    QTest::newRow("certificate from another CA") << "ca"
                                                 << "other.pem"
                                                 << "does not verify";
    QTest::newRow("certificate not in the system store") << "ca"
                                                         << ""
                                                         << "does not verify";
    QTest::newRow("nobody listens") << "port"
                                    << "1"
                                    << "cannot connect to the SMTP server 127.0.0.1:1";
    QTest::newRow("unknown host") << "server"
                                  << "no-such-host.invalid"
                                  << "cannot connect to the SMTP server no-such-host.invalid";
    QTest::newRow("IPv6 server in brackets") << "server"
                                             << "::1"
                                             << "cannot connect to the SMTP server [::1]:";
    QTest::newRow("malformed host") << "server"
                                    << "mail server"
                                    << "is not a host name";
    QTest::newRow("port out of range") << "port"
                                       << "70000"
                                       << "SMTP port 70000 is outside";
    QTest::newRow("missing attachment") << "attachments"
                                        << "/nowhere/x.pdf\r\n"
                                        << "'/nowhere/x.pdf' does not exist";
    QTest::newRow("line break in subject") << "subject"
                                           << "a\r\nBcc: x@evil.example"
                                           << "subject contains a line break";
    QTest::newRow("CR LF in recipient") << "to"
                                        << "to@example.com\r\nRCPT TO:<x@evil.example>"
                                        << "To address contains a line break";
    QTest::newRow("two From addresses") << "from"
                                        << "a@example.org;b@example.org"
                                        << "exactly one address";
}

void TestMailSmtp::failures_nameTheCause() {
    QFETCH(QString, what);
    QFETCH(QString, value);
    QFETCH(QString, message);
    const auto mail = readyMail(FServer->port());
    QVERIFY(mail);
    const std::map<QString, TSetter> setters = {
        {"password", &IQV_SendMail::SetSMTPPassword},   {"server", &IQV_SendMail::SetSMTPServer},
        {"attachments", &IQV_SendMail::SetAttachments}, {"subject", &IQV_SendMail::SetSubject},
        {"to", &IQV_SendMail::SetToAddresses},          {"from", &IQV_SendMail::SetFromAddress}};
    if (what == "ca") {
        if (value.isEmpty())
            qunsetenv("QV_SMTP_CA_FILE");
        else
            qputenv("QV_SMTP_CA_FILE", FDir.filePath("certs/" + value).toLocal8Bit());
    } else if (what == "port") {
        setPort(mail.get(), value.toInt());
    } else {
        set(mail.get(), setters.at(what), value);
    }
    const int before = storedMails();
    const QString error = exec(mail.get(), true);
    QVERIFY2(error.startsWith(QStringLiteral("QV_SendMail: ")), qPrintable(error));
    QVERIFY2(error.contains(message), qPrintable(error));
    QVERIFY(!error.contains(cPassword));
    QCOMPARE(storedMails(), before);
}

void TestMailSmtp::faultyServer_givesClearError_data() {
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("554 at connect") << "greet-554" << QStringList{"refused the connection", "554"};
    QTest::newRow("421 at connect") << "greet-421" << QStringList{"refused the connection", "421"};
    QTest::newRow("550 after EHLO") << "ehlo-550" << QStringList{"refused the greeting", "550"};
    QTest::newRow("535 at AUTH") << "auth-535" << QStringList{"refused the authentication", "535"};
    QTest::newRow("454 at AUTH") << "auth-454" << QStringList{"refused the authentication", "454"};
    QTest::newRow("550 at MAIL FROM") << "mail-550" << QStringList{"refused the sender", "550"};
    QTest::newRow("451 at MAIL FROM") << "mail-451" << QStringList{"refused the sender", "451"};
    QTest::newRow("550 at RCPT TO")
        << "rcpt-550" << QStringList{"refused the recipient <to@example.com>", "550"};
    QTest::newRow("450 at RCPT TO") << "rcpt-450" << QStringList{"refused the recipient", "450"};
    QTest::newRow("554 at DATA") << "data-554"
                                 << QStringList{"refused to take the message (DATA)", "554"};
    QTest::newRow("554 after the dot")
        << "dot-554" << QStringList{"refused the message after it was transferred", "554"};
    QTest::newRow("451 after the dot")
        << "dot-451" << QStringList{"refused the message after it was transferred", "451"};
    // Refused for something else than the step's own subject, worded as
    // Postfix words it: the message names what the server objected to.
    QTest::newRow("HELO name refused at RCPT TO")
        << "rcpt-504:5.5.2 <vm>: Helo command rejected: need fully-qualified hostname"
        << QStringList{"refused the name this computer gave in EHLO", "504 5.5.2"};
    QTest::newRow("size refused at MAIL FROM")
        << "mail-552:5.3.4 Message size exceeds fixed limit"
        << QStringList{"refused the mail as too large: it has", "552 5.3.4"};
    QTest::newRow("authentication required at MAIL FROM")
        << "mail-530:5.7.0 Authentication required"
        << QStringList{"takes mail only after authentication", "530"};
    QTest::newRow("relay denied at RCPT TO")
        << "rcpt-554:5.7.1 <to@example.com>: Relay access denied"
        << QStringList{"does not relay mail to <to@example.com>", "554 5.7.1"};
    QTest::newRow("mailbox full at RCPT TO")
        << "rcpt-552:5.2.2 <to@example.com>: Mailbox full"
        << QStringList{"refused the recipient <to@example.com>: the mailbox is full", "552"};
    QTest::newRow("dropped in DATA") << "drop-data" << QStringList{"was closed", "127.0.0.1"};
    QTest::newRow("never greets") << "silent" << QStringList{"sent no greeting in time"};
    QTest::newRow("no answer after the dot")
        << "silent-after-dot" << QStringList{"may have accepted the mail"};
}

void TestMailSmtp::faultyServer_givesClearError() {
    QFETCH(QString, mode);
    QFETCH(QStringList, expected);
    const TScriptServer server(QStringLiteral("faulty_server.py"), {mode});
    QVERIFY2(server.port() > 0, qPrintable(server.errorText()));
    // Short timeouts keep the rows that wait for a dead server quick.
    qputenv("QV_SMTP_TIMEOUT", "2");
    qputenv("QV_SMTP_CONNECT_TIMEOUT", "2");
    const auto mail = readyMail(server.port());
    QVERIFY(mail);
    const QString error = exec(mail.get(), true);
    QVERIFY2(error.startsWith(QStringLiteral("QV_SendMail: ")), qPrintable(error));
    for (const auto &piece : expected)
        QVERIFY2(error.contains(piece), qPrintable(error));
    QVERIFY(!error.contains(cPassword));
}

void TestMailSmtp::reusedConnection_triedAgainOnlyWhenClosed_data() {
    QTest::addColumn<QString>("mode");
    QTest::addColumn<bool>("credentials");
    QTest::addColumn<QString>("message"); // of the second mail; empty: sent
    QTest::addColumn<int>("connections"); // that the server saw
    // The server closed the kept connection: the mail goes on a new one,
    // where it is the first again and accepted, and arrives once.
    for (const bool credentials : {true, false}) {
        const char *login = credentials ? ", with login" : ", without login";
        QTest::addRow("421, connection closed%s", login) << "mail2-421" << credentials << "" << 2;
        QTest::addRow("closed silently after the first mail%s", login)
            << "close-after-mail" << credentials << "" << 2;
        QTest::addRow("closed without a reply at MAIL FROM%s", login)
            << "mail2-close" << credentials << "" << 2;
    }
    // A refusal is the server's answer: trying again would only hide it.
    QTest::newRow("550 refusal") << "mail2-550" << true
                                 << "refused the sender address; the server replied: 550" << 1;
}

void TestMailSmtp::reusedConnection_triedAgainOnlyWhenClosed() {
    QFETCH(QString, mode);
    QFETCH(bool, credentials);
    QFETCH(QString, message);
    QFETCH(int, connections);
    const TFaultyServer server(mode);
    QVERIFY2(server.port() > 0, qPrintable(server.errorText()));
    const auto mail = readyMail(server.port());
    QVERIFY(mail);
    if (!credentials) {
        set(mail.get(), &IQV_SendMail::SetSMTPUserName, QString());
        set(mail.get(), &IQV_SendMail::SetSMTPPassword, QString());
    }
    QString error = exec(mail.get(), true);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    error = exec(mail.get(), true);
    if (message.isEmpty())
        QVERIFY2(error.isEmpty(), qPrintable(error));
    else
        QVERIFY2(error.contains(message), qPrintable(error));
    const QList<QByteArray> events = server.events();
    QCOMPARE(events.count("CONNECT"), connections);
    QCOMPARE(events.count("MESSAGE"), message.isEmpty() ? 2 : 1);
}

// The check of a new session before the mail is a NOOP, which RFC 5321 asks
// of every server; one that refuses it still gets the mail.
void TestMailSmtp::noopRefused_mailStillGoes_data() {
    QTest::addColumn<QString>("mode");
    QTest::newRow("502 not implemented") << "noop-502:5.5.1 Command not implemented";
    QTest::newRow("500 unknown command") << "noop-500:5.5.2 Error: command not recognized";
}

void TestMailSmtp::noopRefused_mailStillGoes() {
    QFETCH(QString, mode);
    const TFaultyServer server(mode);
    QVERIFY2(server.port() > 0, qPrintable(server.errorText()));
    const auto mail = readyMail(server.port());
    QVERIFY(mail);
    const QString error = exec(mail.get(), true);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    const QList<QByteArray> events = server.events();
    QVERIFY2(events.contains("NOOP"), events.join(' ').constData());
    QCOMPARE(events.count("MESSAGE"), 1);
}

// With a user name set, a server that offers no AUTH gets no mail, and the
// session ends with QUIT rather than a dropped connection.
void TestMailSmtp::noAuthOffered_sessionEndsWithQuit() {
    const TFaultyServer server(QStringLiteral("noauth"));
    QVERIFY2(server.port() > 0, qPrintable(server.errorText()));
    const auto mail = readyMail(server.port());
    QVERIFY(mail);
    const QString error = exec(mail.get(), true);
    QVERIFY2(error.contains(QStringLiteral("offers no authentication (no AUTH)")) &&
                 error.contains(QStringLiteral("the mail was not sent")),
             qPrintable(error));
    const QList<QByteArray> events = server.events();
    QVERIFY2(!events.contains("MAIL") && !events.isEmpty() && events.last() == "QUIT",
             events.join(' ').constData());
}

void TestMailSmtp::totalTimeout_endsATricklingServer_data() {
    QTest::addColumn<QByteArray>("totalSeconds");
    QTest::addColumn<QString>("limit");
    QTest::newRow("two seconds") << QByteArray("2") << QStringLiteral("time limit of 2 s");
    QTest::newRow("three seconds") << QByteArray("3") << QStringLiteral("time limit of 3 s");
}

// Every reply comes in time, one byte each half second, yet the whole mail
// would take minutes: only the limit for the whole mail ends it.
void TestMailSmtp::totalTimeout_endsATricklingServer() {
    QFETCH(QByteArray, totalSeconds);
    QFETCH(QString, limit);
    const TScriptServer server(QStringLiteral("faulty_server.py"), {QStringLiteral("trickle")});
    QVERIFY2(server.port() > 0, qPrintable(server.errorText()));
    qputenv("QV_SMTP_TIMEOUT", "30");
    qputenv("QV_SMTP_TOTAL_TIMEOUT", totalSeconds);
    const auto mail = readyMail(server.port());
    QVERIFY(mail);
    QElapsedTimer clock;
    clock.start();
    const QString error = exec(mail.get(), true);
    const qint64 elapsed = clock.elapsed();
    qunsetenv("QV_SMTP_TOTAL_TIMEOUT");
    QVERIFY2(error.contains(limit) && error.contains(QStringLiteral("QV_SMTP_TOTAL_TIMEOUT")),
             qPrintable(error));
    // Ended by the limit, long before the trickled greeting alone (12 s) is
    // through; the margin leaves room for a slow or busy machine.
    QVERIFY2(elapsed < 10000, qPrintable(QString::number(elapsed)));
}

void TestMailSmtp::tlsSetting_decidesWhetherPlainServersGetTheMail_data() {
    QTest::addColumn<QByteArray>("setting"); // QV_SMTP_TLS; empty: unset
    QTest::addColumn<bool>("serverOffersTls");
    QTest::addColumn<QString>("message"); // empty: delivered
    QTest::newRow("unset, plain server") << QByteArray() << false << "";
    QTest::newRow("auto, plain server") << QByteArray("auto") << false << "";
    QTest::newRow("required, plain server")
        << QByteArray("required") << false
        << "does not offer STARTTLS, and TLS is required because QV_SMTP_TLS=required is set";
    QTest::newRow("required, server with STARTTLS") << QByteArray("required") << true << "";
    QTest::newRow("unknown value")
        << QByteArray("yes") << true << "QV_SMTP_TLS='yes' is neither 'required' nor 'auto'";
    QTest::newRow("other case") << QByteArray("Required") << true
                                << "QV_SMTP_TLS='Required' is neither";
}

void TestMailSmtp::tlsSetting_decidesWhetherPlainServersGetTheMail() {
    QFETCH(QByteArray, setting);
    QFETCH(bool, serverOffersTls);
    QFETCH(QString, message);
    // A fresh folder: each server counts its mails from one.
    const QTemporaryDir plainStore;
    QVERIFY(plainStore.isValid());
    const QString store = plainStore.path();
    const TScriptServer plainServer(QStringLiteral("smtp_server.py"),
                                    {"--dir", store, "--cert", FDir.filePath("certs/server.pem"),
                                     "--key", FDir.filePath("certs/server.key"), "--user", cUser,
                                     "--password", cPassword, "--no-tls"});
    QVERIFY2(plainServer.port() > 0, qPrintable(plainServer.errorText()));
    const QString usedStore = serverOffersTls ? FStore : store;
    const auto mailsIn = [&] {
        return QDir(usedStore).entryList({QStringLiteral("*.eml")}).size();
    };
    const qsizetype before = mailsIn();
    if (!setting.isEmpty())
        qputenv("QV_SMTP_TLS", setting);
    const auto mail = readyMail(serverOffersTls ? FServer->port() : plainServer.port());
    QVERIFY(mail);
    const QString tracePath = FDir.filePath(QStringLiteral("tls-trace.txt"));
    QString error;
    {
        const TStderrCapture capture(tracePath);
        error = exec(mail.get(), true, true);
    }
    qunsetenv("QV_SMTP_TLS");
    QFile traceFile(tracePath);
    QVERIFY(traceFile.open(QIODevice::ReadOnly));
    const QByteArray trace = traceFile.readAll();
    if (message.isEmpty()) {
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCOMPARE(mailsIn(), before + 1);
    } else {
        QVERIFY2(error.contains(message), qPrintable(error));
        // The last EHLO line ("250 SMTPUTF8" or so) explains nothing.
        QVERIFY2(!error.contains(QStringLiteral("replied: 250")), qPrintable(error));
        // The session ends as SMTP asks, with QUIT and the server's 221.
        if (!serverOffersTls)
            QVERIFY2(trace.contains("> QUIT") && trace.contains("< 221"), trace.constData());
        QCOMPARE(mailsIn(), before);
    }
}

QTEST_GUILESS_MAIN(TestMailSmtp)
#include "tst_mail_smtp.moc"
