// The composer and its pieces: headers, encodings, line limits, inline
// images, attachments, address checks, the plain-text alternative, the TLS
// choice and the trace's redaction. Messages are read back with Python's
// email package, a real MIME parser.
#include "AttachmentFile.h"
#include "HtmlToText.h"
#include "MailAddress.h"
#include "MailComposer.h"
#include "MailEncoding.h"
#include "MailError.h"
#include "MailTestSupport.h"
#include "SmtpHello.h"
#include "SmtpTrace.h"
#include "SmtpTransport.h"

#include <QJsonArray>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <map>

#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace qv::mail;
using namespace qv::mailtest;

namespace {

// A pinned clock and token source, and attachments from memory.
struct TFixedEnv {
    std::map<std::string, std::string> files;

    TComposeEnv env() const {
        return {[] {
                    return TMailTime{1748952309, 120};
                }, // 2025-06-03 12:05:09 UTC
                [] { return std::string("tok123"); },
                [this](const std::string &path) {
                    const auto found = files.find(path);
                    if (found == files.end())
                        throw EMailError("the attachment '" + path + "' does not exist");
                    return found->second;
                }};
    }
};

TMailValues basicValues() {
    TMailValues v;
    v.fromName = "Quorvane";
    v.fromAddress = "sender@example.org";
    v.toAddresses = "recipient@example.com";
    v.subject = "Testmail an Zorez";
    v.emailBody = "<html><body><p>Hallo</p></body></html>\r\n";
    return v;
}

std::string std8(const QString &text) {
    return text.toStdString();
}

QString errorOf(const std::function<void()> &action) {
    try {
        action();
    } catch (const EMailError &e) {
        return QString::fromUtf8(e.what());
    }
    return {};
}

// Composes, checks the wire format and parses the result back.
QJsonObject composeAndInspect(const TMailValues &values, const TFixedEnv &files = {}) {
    const TComposedMail mail = compose(values, files.env());
    const QByteArray bytes = QByteArray::fromStdString(mail.bytes);
    const QString problem = wireFormatProblem(bytes);
    if (!problem.isEmpty())
        qWarning("%s", qPrintable(problem));
    [&] {
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
    }();
    QJsonObject inspected = inspectMail(bytes);
    [&] {
        QVERIFY2(!inspected.contains(QStringLiteral("error")),
                 qPrintable(inspected.value(QStringLiteral("error")).toString()));
        QCOMPARE(inspected.value(QStringLiteral("defects")).toArray().size(), 0);
    }();
    return inspected;
}

} // namespace

class TestMailCompose : public QObject {
    Q_OBJECT

private slots:
    void compose_writesAllHeadersAndNoBcc();
    void compose_sendsEachRecipientOnce_data();
    void compose_sendsEachRecipientOnce();
    void compose_encodesNonAsciiHeaders_data();
    void compose_encodesNonAsciiHeaders();
    void compose_keepsHtmlBodyExactlyWithCrLf_data();
    void compose_keepsHtmlBodyExactlyWithCrLf();
    void compose_addsPlainTextAlternative();
    void compose_movesDataImagesIntoCidParts();
    void compose_attachesFilesWithTypeAndEncodedName_data();
    void compose_attachesFilesWithTypeAndEncodedName();
    void compose_refusesBadValues_data();
    void compose_refusesBadValues();
    void compose_readsOnlyRegularAttachmentFiles_data();
    void compose_readsOnlyRegularAttachmentFiles();
    void addressProblem_judgesEachAddress_data();
    void addressProblem_judgesEachAddress();
    void addressList_splitsAtCommaAndSemicolon();
    void htmlToText_keepsStructure_data();
    void htmlToText_keepsStructure();
    void tlsPolicy_requiresTlsForCredentialsOffLoopback_data();
    void tlsPolicy_requiresTlsForCredentialsOffLoopback();
    void helloName_isQualifiedOrAnAddressLiteral_data();
    void helloName_isQualifiedOrAnAddressLiteral();
    void trace_neverShowsCredentials();
    void timeouts_refuseBadEnvironmentValues_data();
    void timeouts_refuseBadEnvironmentValues();
};

void TestMailCompose::compose_sendsEachRecipientOnce_data() {
    QTest::addColumn<QString>("to");
    QTest::addColumn<QString>("cc");
    QTest::addColumn<QString>("bcc");
    QTest::addColumn<QStringList>("recipients");
    QTest::newRow("in Cc and Bcc")
        << "a@example.com"
        << "c@example.com"
        << "c@example.com, d@example.com"
        << QStringList{"a@example.com", "c@example.com", "d@example.com"};
    QTest::newRow("twice in To") << "a@example.com; Anna <a@example.com>"
                                 << ""
                                 << "" << QStringList{"a@example.com"};
    QTest::newRow("domain in other case") << "a@Example.COM"
                                          << ""
                                          << "a@example.com" << QStringList{"a@Example.COM"};
    // Local parts may differ by case on the server's side: both go.
    QTest::newRow("local part in other case")
        << "a@example.com"
        << "A@example.com"
        << "" << QStringList{"a@example.com", "A@example.com"};
}

void TestMailCompose::compose_sendsEachRecipientOnce() {
    QFETCH(QString, to);
    QFETCH(QString, cc);
    QFETCH(QString, bcc);
    QFETCH(QStringList, recipients);
    TMailValues v = basicValues();
    v.toAddresses = std8(to);
    v.ccAddresses = std8(cc);
    v.bccAddresses = std8(bcc);
    QStringList got;
    for (const auto &address : compose(v, TFixedEnv{}.env()).recipients)
        got << QString::fromStdString(address);
    QCOMPARE(got, recipients);
}

void TestMailCompose::compose_writesAllHeadersAndNoBcc() {
    TMailValues v = basicValues();
    v.toAddresses = "a@example.com; Bert Beispiel <b@example.com>";
    v.ccAddresses = "c@example.com";
    v.bccAddresses = "hidden@example.com";
    v.replyAddress = "reply@example.org";
    const TComposedMail mail = compose(v, TFixedEnv{}.env());
    QCOMPARE(mail.envelopeFrom, std::string("sender@example.org"));
    QCOMPARE(mail.recipients, (std::vector<std::string>{"a@example.com", "b@example.com",
                                                        "c@example.com", "hidden@example.com"}));
    const QByteArray bytes = QByteArray::fromStdString(mail.bytes);
    QVERIFY(bytes.startsWith("Date: Tue, 03 Jun 2025 14:05:09 +0200\r\n"));
    QVERIFY(!bytes.contains("hidden@example.com"));
    QVERIFY(bytes.contains("\r\nMessage-ID: <tok123@example.org>\r\n"));

    const QJsonObject m = composeAndInspect(v);
    QCOMPARE(m.value("subject").toString(), QStringLiteral("Testmail an Zorez"));
    const auto from = m.value("from").toArray().at(0).toObject();
    QCOMPARE(from.value("name").toString(), QStringLiteral("Quorvane"));
    QCOMPARE(from.value("address").toString(), QStringLiteral("sender@example.org"));
    const auto to = m.value("to").toArray();
    QCOMPARE(to.size(), 2);
    QCOMPARE(to.at(1).toObject().value("name").toString(), QStringLiteral("Bert Beispiel"));
    QCOMPARE(m.value("cc").toArray().at(0).toObject().value("address").toString(),
             QStringLiteral("c@example.com"));
    QCOMPARE(m.value("reply_to").toArray().at(0).toObject().value("address").toString(),
             QStringLiteral("reply@example.org"));
    QVERIFY(!m.value("has_bcc").toBool());
    QVERIFY(m.value("date_valid").toBool());
    QCOMPARE(m.value("mime_version").toString(), QStringLiteral("1.0"));
}

void TestMailCompose::compose_encodesNonAsciiHeaders_data() {
    QTest::addColumn<QString>("subject");
    QTest::addColumn<QString>("fromName");
    QTest::newRow("umlauts") << QStringLiteral("Testmail an Müller – Größe")
                             << QStringLiteral("Jörg Bär");
    QTest::newRow("long ascii subject folds")
        << QStringLiteral("Testmail an ") +
               QStringLiteral("Musterfrau und Kollegen ").repeated(12).trimmed()
        << QStringLiteral("Quorvane");
    QTest::newRow("long umlaut subject") << QStringLiteral("Übergröße äöüß ").repeated(20).trimmed()
                                         << QStringLiteral("Ünal Öztürk");
    QTest::newRow("specials in name are quoted")
        << QStringLiteral("Re: x") << QStringLiteral("Muster, Max (Büro) \"Chef\"");
    QTest::newRow("looks like an encoded word")
        << QStringLiteral("=?UTF-8?B?abc?= stays text") << QStringLiteral("A. Name");
    QTest::newRow("one very long word") << QStringLiteral("x").repeated(300) << QStringLiteral("Q");
    QTest::newRow("emoji and CJK") << QStringLiteral("Grüße 😀 你好") << QStringLiteral("名前");
    QTest::newRow("empty subject") << QString() << QStringLiteral("Quorvane");
}

void TestMailCompose::compose_encodesNonAsciiHeaders() {
    QFETCH(QString, subject);
    QFETCH(QString, fromName);
    TMailValues v = basicValues();
    v.subject = std8(subject);
    v.fromName = std8(fromName);
    const QJsonObject m = composeAndInspect(v);
    QCOMPARE(m.value("subject").toString(), subject);
    QCOMPARE(m.value("from").toArray().at(0).toObject().value("name").toString(), fromName);
    // Every encoded-word stays within its 75 characters.
    const QByteArray bytes = QByteArray::fromStdString(compose(v, TFixedEnv{}.env()).bytes);
    const QRegularExpression word(QStringLiteral("=\\?[^?]+\\?[BQ]\\?[^?]*\\?="));
    for (auto it = word.globalMatch(QString::fromLatin1(bytes)); it.hasNext();)
        QVERIFY(it.next().capturedLength() <= 75);
}

void TestMailCompose::compose_keepsHtmlBodyExactlyWithCrLf_data() {
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("expected");
    QTest::newRow("crlf kept") << QStringLiteral("<p>a</p>\r\n<p>b</p>\r\n")
                               << QStringLiteral("<p>a</p>\r\n<p>b</p>\r\n");
    QTest::newRow("lone lf and cr become crlf")
        << QStringLiteral("<p>a</p>\n<p>b</p>\r<p>c</p>")
        << QStringLiteral("<p>a</p>\r\n<p>b</p>\r\n<p>c</p>");
    QTest::newRow("lines starting with dots")
        << QStringLiteral(".\r\n..\r\n.hidden\r\n<p>x</p>\r\n")
        << QStringLiteral(".\r\n..\r\n.hidden\r\n<p>x</p>\r\n");
    QTest::newRow("very long line")
        << QStringLiteral("<p>") + QStringLiteral("wörter ").repeated(600) +
               QStringLiteral("</p>\r\n")
        << QStringLiteral("<p>") + QStringLiteral("wörter ").repeated(600) +
               QStringLiteral("</p>\r\n");
    QTest::newRow("trailing blanks and equals") << QStringLiteral("a = b   \r\n\tc\t\r\n=3D\r\n")
                                                << QStringLiteral("a = b   \r\n\tc\t\r\n=3D\r\n");
    QTest::newRow("empty body") << QString() << QString();
}

void TestMailCompose::compose_keepsHtmlBodyExactlyWithCrLf() {
    QFETCH(QString, body);
    QFETCH(QString, expected);
    TMailValues v = basicValues();
    v.emailBody = std8(body);
    const QJsonObject m = composeAndInspect(v);
    QCOMPARE(QString::fromUtf8(partBytes(m, "text/html")), expected);
    // No line of the transfer starts with a lone dot that SMTP could take
    // for the end of the data.
    const QByteArray bytes = QByteArray::fromStdString(compose(v, TFixedEnv{}.env()).bytes);
    QVERIFY(!bytes.contains("\r\n.\r\n"));
}

void TestMailCompose::compose_addsPlainTextAlternative() {
    TMailValues v = basicValues();
    v.emailBody = "<html><head><title>T</title><style>p{}</style></head><body>"
                  "<p>Sehr geehrte Frau M&uuml;ller,</p><p>erste Zeile<br>zweite Zeile</p>"
                  "<ul><li>eins</li><li>zwei</li></ul>"
                  "<p>Mehr unter <a href=\"https://example.org/info\">unserer Seite</a>.</p>"
                  "</body></html>";
    const QJsonObject m = composeAndInspect(v);
    const auto parts = m.value("parts").toArray();
    QCOMPARE(parts.at(0).toObject().value("type").toString(),
             QStringLiteral("multipart/alternative"));
    QCOMPARE(QString::fromUtf8(partBytes(m, "text/plain")),
             QStringLiteral("Sehr geehrte Frau Müller,\r\n\r\nerste Zeile\r\nzweite Zeile\r\n\r\n"
                            "- eins\r\n- zwei\r\n\r\nMehr unter unserer Seite "
                            "<https://example.org/info>.\r\n"));
}

void TestMailCompose::compose_movesDataImagesIntoCidParts() {
    const QByteArray png = QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(3000, 'p');
    const std::string uri = "data:image/png;base64," + png.toBase64().toStdString();
    TMailValues v = basicValues();
    v.emailBody = "<p><img src=\"" + uri + "\" alt=\"Logo\"></p><p><img src='" + uri +
                  "'></p><p><img src=\"data:image/png;base64,@@@\"></p>\r\n";
    const QJsonObject m = composeAndInspect(v);
    const QString html = QString::fromUtf8(partBytes(m, "text/html"));
    QVERIFY(!html.contains(QStringLiteral("base64,iVBOR")));
    QCOMPARE(html.count(QStringLiteral("src=\"cid:img1.tok123@example.org\"")), 1);
    QCOMPARE(html.count(QStringLiteral("src='cid:img1.tok123@example.org'")), 1);
    // The broken URI is not ours to repair; it stays as it was.
    QVERIFY(html.contains(QStringLiteral("data:image/png;base64,@@@")));

    QStringList types;
    for (const auto &value : m.value("parts").toArray())
        types << value.toObject().value("type").toString();
    QCOMPARE(types, (QStringList{"multipart/alternative", "text/plain", "multipart/related",
                                 "text/html", "image/png"}));
    const auto image = m.value("parts").toArray().last().toObject();
    QCOMPARE(image.value("cid").toString(), QStringLiteral("<img1.tok123@example.org>"));
    QCOMPARE(image.value("disposition").toString(), QStringLiteral("inline"));
    QCOMPARE(partBytes(m, "image/png"), png);
}

void TestMailCompose::compose_attachesFilesWithTypeAndEncodedName_data() {
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("type");
    // Content-Type's name, for readers without RFC 2231: ASCII and short.
    QTest::addColumn<QString>("fallbackName");
    QTest::newRow("pdf") << QStringLiteral("Mailing_0_Zorez.pdf")
                         << QStringLiteral("application/pdf")
                         << QStringLiteral("Mailing_0_Zorez.pdf");
    QTest::newRow("upper-case extension")
        << QStringLiteral("SCAN.PDF") << QStringLiteral("application/pdf")
        << QStringLiteral("SCAN.PDF");
    QTest::newRow("html") << QStringLiteral("seite.html") << QStringLiteral("text/html")
                          << QStringLiteral("seite.html");
    QTest::newRow("png") << QStringLiteral("bild.png") << QStringLiteral("image/png")
                         << QStringLiteral("bild.png");
    QTest::newRow("jpeg") << QStringLiteral("foto.jpeg") << QStringLiteral("image/jpeg")
                          << QStringLiteral("foto.jpeg");
    QTest::newRow("txt") << QStringLiteral("notiz.txt") << QStringLiteral("text/plain")
                         << QStringLiteral("notiz.txt");
    QTest::newRow("unknown") << QStringLiteral("daten.xyz")
                             << QStringLiteral("application/octet-stream")
                             << QStringLiteral("daten.xyz");
    QTest::newRow("no extension") << QStringLiteral("README")
                                  << QStringLiteral("application/octet-stream")
                                  << QStringLiteral("README");
    QTest::newRow("umlauts") << QStringLiteral("Prüfbericht März.pdf")
                             << QStringLiteral("application/pdf")
                             << QStringLiteral("Pruefbericht Maerz.pdf");
    QTest::newRow("accents") << QStringLiteral("Équipe Łódź café.pdf")
                             << QStringLiteral("application/pdf")
                             << QStringLiteral("Equipe Lodz cafe.pdf");
    QTest::newRow("cyrillic") << QStringLiteral("Отчёт 2024.pdf")
                              << QStringLiteral("application/pdf") << QStringLiteral("_ 2024.pdf");
    QTest::newRow("quotes and semicolon")
        << QStringLiteral("a \"b\"; c.pdf") << QStringLiteral("application/pdf")
        << QStringLiteral("a \"b\"; c.pdf");
    QTest::newRow("long ascii name") << QStringLiteral("n").repeated(150) + QStringLiteral(".pdf")
                                     << QStringLiteral("application/pdf")
                                     << QStringLiteral("n").repeated(66) + QStringLiteral(".pdf");
    QTest::newRow("long non-ascii name")
        << QStringLiteral("Größenübersicht ").repeated(8) + QStringLiteral(".pdf")
        << QStringLiteral("application/pdf")
        << QStringLiteral("Groessenuebersicht ").repeated(4).left(66) + QStringLiteral(".pdf");
}

void TestMailCompose::compose_attachesFilesWithTypeAndEncodedName() {
    QFETCH(QString, fileName);
    QFETCH(QString, type);
    QFETCH(QString, fallbackName);
    TFixedEnv env;
    std::string bytes;
    for (int i = 0; i < 5000; ++i)
        bytes += static_cast<char>((i * 7919) % 256);
    const std::string path = "/data/out/" + std8(fileName);
    env.files[path] = bytes;
    TMailValues v = basicValues();
    v.attachments = path + "\r\n\r\n";
    const QJsonObject m = composeAndInspect(v, env);
    const auto parts = m.value("parts").toArray();
    QCOMPARE(parts.at(0).toObject().value("type").toString(), QStringLiteral("multipart/mixed"));
    const auto attachment = parts.last().toObject();
    QCOMPARE(attachment.value("type").toString(), type);
    QCOMPARE(attachment.value("filename").toString(), fileName);
    QCOMPARE(attachment.value("type_name").toString(), fallbackName);
    QCOMPARE(attachment.value("disposition").toString(), QStringLiteral("attachment"));
    QCOMPARE(QByteArray::fromBase64(attachment.value("bytes").toString().toLatin1()),
             QByteArray::fromStdString(bytes));
}

void TestMailCompose::compose_refusesBadValues_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("message");
    QTest::newRow("LF in subject") << "subject"
                                   << "Hallo\nBcc: x@evil.example"
                                   << "subject contains a line break";
    QTest::newRow("CR in subject") << "subject"
                                   << "Hallo\rX"
                                   << "subject contains a line break";
    QTest::newRow("CR LF in sender name") << "fromName"
                                          << "Q\r\nBcc: x@evil.example"
                                          << "sender name contains a line break";
    QTest::newRow("LF in To") << "to"
                              << "a@example.com\nRCPT TO:<x@evil.example>"
                              << "To address contains a line break";
    QTest::newRow("CR in Cc") << "cc"
                              << "c@example.com\r"
                              << "Cc address contains a line break";
    QTest::newRow("LF in Bcc") << "bcc"
                               << "b@example.com\n"
                               << "Bcc address contains a line break";
    QTest::newRow("LF in Reply-To") << "reply"
                                    << "r@example.com\nX: y"
                                    << "Reply-To address contains a line break";
    QTest::newRow("LF in From") << "from"
                                << "s@example.org\nRSET"
                                << "From address contains a line break";
    QTest::newRow("NUL in subject") << "subject" << QStringLiteral("a") + QChar(0) + "b"
                                    << "control character 0x00";
    QTest::newRow("two From addresses") << "from"
                                        << "a@example.org, b@example.org"
                                        << "exactly one address";
    QTest::newRow("no From") << "from"
                             << ""
                             << "no From address";
    QTest::newRow("From not an address") << "from"
                                         << "Quorvane"
                                         << "has no '@'";
    QTest::newRow("one bad To among good") << "to"
                                           << "a@example.com; nobody"
                                           << "'nobody'";
    QTest::newRow("blank-separated To") << "to"
                                        << "a@example.com b@example.com"
                                        << "holds a blank";
    QTest::newRow("no recipient") << "to"
                                  << " ; "
                                  << "no recipient";
    QTest::newRow("missing attachment") << "attachments"
                                        << "/nowhere/bericht.pdf\r\n"
                                        << "'/nowhere/bericht.pdf' does not exist";
    QTest::newRow("attachment is a folder path") << "attachments"
                                                 << "/data/out/\r\n"
                                                 << "names a folder";
    QTest::newRow("NUL in attachment path")
        << "attachments" << QStringLiteral("/data/out/a.pdf") + QChar(0) + "b.pdf\r\n"
        << "'/data/out/a.pdf\\0b.pdf' holds a NUL character";
}

// Attachments read from the disk as Exec reads them. `path` is relative to a
// fresh folder unless it starts with '/'; "fifo" there is a named pipe.
void TestMailCompose::compose_readsOnlyRegularAttachmentFiles_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("message"); // empty: attached
    QTest::newRow("regular file") << "bericht.pdf"
                                  << "";
    QTest::newRow("symbolic link to a regular file") << "link.pdf"
                                                     << "";
    QTest::newRow("named pipe") << "fifo"
                                << "fifo' is not a regular file";
    QTest::newRow("endless device") << "/dev/zero"
                                    << "'/dev/zero' is not a regular file";
    QTest::newRow("missing") << "nicht-da.pdf"
                             << "nicht-da.pdf' does not exist";
    QTest::newRow("folder") << "ordner"
                            << "ordner' is a folder";
    QTest::newRow("one byte over the cap") << "gross.pdf"
                                           << "gross.pdf' is larger than 100 MB";
    QTest::newRow("NUL cuts to an existing file") << QStringLiteral("bericht.pdf") + QChar(0) + "x"
                                                  << "bericht.pdf\\0x' holds a NUL character";
}

void TestMailCompose::compose_readsOnlyRegularAttachmentFiles() {
    QFETCH(QString, path);
    QFETCH(QString, message);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QFile file(dir.filePath(QStringLiteral("bericht.pdf")));
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write("%PDF-1.4 inhalt") > 0);
    file.close();
    QVERIFY(QFile::link(file.fileName(), dir.filePath(QStringLiteral("link.pdf"))));
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("ordner")));
    QCOMPARE(mkfifo(QFile::encodeName(dir.filePath(QStringLiteral("fifo"))).constData(), 0600), 0);
    QFile large(dir.filePath(QStringLiteral("gross.pdf")));
    QVERIFY(large.open(QIODevice::WriteOnly)); // sparse: costs no disk
    QVERIFY(large.resize(static_cast<qint64>(qv::mail::cMaxAttachmentBytes) + 1));
    large.close();

    TMailValues v = basicValues();
    v.attachments = std8(path.startsWith(QLatin1Char('/')) ? path : dir.path() + "/" + path);
    // Opening the pipe must not wait for a writer, nor reading the device go
    // on forever: either would hang here until ctest's timeout.
    std::string bytes;
    const QString error = errorOf([&] { bytes = compose(v, systemComposeEnv()).bytes; });
    if (message.isEmpty()) {
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QVERIFY(bytes.find(QByteArray("%PDF-1.4 inhalt").toBase64().toStdString()) !=
                std::string::npos);
    } else {
        QVERIFY2(error.contains(message), qPrintable(error));
    }
}

void TestMailCompose::compose_refusesBadValues() {
    QFETCH(QString, field);
    QFETCH(QString, value);
    QFETCH(QString, message);
    TMailValues v = basicValues();
    const std::map<QString, std::string TMailValues::*> fields = {
        {"subject", &TMailValues::subject},  {"fromName", &TMailValues::fromName},
        {"to", &TMailValues::toAddresses},   {"cc", &TMailValues::ccAddresses},
        {"bcc", &TMailValues::bccAddresses}, {"reply", &TMailValues::replyAddress},
        {"from", &TMailValues::fromAddress}, {"attachments", &TMailValues::attachments}};
    v.*fields.at(field) = std8(value);
    const QString error = errorOf([&] { compose(v, TFixedEnv{}.env()); });
    QVERIFY2(error.startsWith(QStringLiteral("QV_SendMail: ")), qPrintable(error));
    QVERIFY2(error.contains(message), qPrintable(error));
}

void TestMailCompose::addressProblem_judgesEachAddress_data() {
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("problem"); // empty: valid
    QTest::newRow("plain") << "max@example.org"
                           << "";
    QTest::newRow("plus and dots") << "max.muster+test@mail.example.co.uk"
                                   << "";
    QTest::newRow("single-label domain") << "root@localhost"
                                         << "";
    QTest::newRow("address literal") << "user@[127.0.0.1]"
                                     << "";
    QTest::newRow("empty") << ""
                           << "is empty";
    QTest::newRow("no at") << "max.example.org"
                           << "has no '@'";
    QTest::newRow("two ats") << "a@b@example.org"
                             << "more than one '@'";
    QTest::newRow("empty local part") << "@example.org"
                                      << "nothing before the '@'";
    QTest::newRow("leading dot") << ".max@example.org"
                                 << "misplaced '.'";
    QTest::newRow("double dot") << "max..m@example.org"
                                << "misplaced '.'";
    QTest::newRow("angle in local part") << "ma<x@example.org"
                                         << "character '<'";
    QTest::newRow("no domain") << "max@"
                               << "no domain";
    QTest::newRow("empty label") << "max@example..org"
                                 << "empty or overlong part";
    QTest::newRow("hyphen label") << "max@-example.org"
                                  << "starts or ends with '-'";
    QTest::newRow("underscore in domain") << "max@ex_ample.org"
                                          << "character '_'";
    QTest::newRow("non-ascii") << "jörg@example.org"
                               << "non-ASCII";
    QTest::newRow("blank") << "max @example.org"
                           << "blank";
    QTest::newRow("local part too long") << QString(65, 'a') + "@example.org"
                                         << "longer than 64";
}

void TestMailCompose::addressProblem_judgesEachAddress() {
    QFETCH(QString, address);
    QFETCH(QString, problem);
    const QString found = QString::fromStdString(addressProblem(std8(address)));
    if (problem.isEmpty())
        QVERIFY2(found.isEmpty(), qPrintable(found));
    else
        QVERIFY2(found.contains(problem), qPrintable(found));
}

void TestMailCompose::addressList_splitsAtCommaAndSemicolon() {
    const auto boxes =
        parseAddressList("a@example.com, \"Muster, Max\" <m@example.com>;b@example.com;", "To");
    QCOMPARE(boxes.size(), std::size_t{3});
    QCOMPARE(boxes[1].displayName, std::string("Muster, Max"));
    QCOMPARE(boxes[1].address, std::string("m@example.com"));
    QCOMPARE(boxes[2].address, std::string("b@example.com"));
}

void TestMailCompose::htmlToText_keepsStructure_data() {
    QTest::addColumn<QString>("html");
    QTest::addColumn<QString>("text");
    QTest::newRow("entities") << "<p>a &amp; b &lt;c&gt; &#228;&#xFC; &euro; &nbsp;x &bogus;</p>"
                              << "a & b <c> äü € x &bogus;\r\n";
    QTest::newRow("whitespace collapses") << "<p>  a\r\n   b\t c  </p>"
                                          << "a b c\r\n";
    QTest::newRow("pre keeps lines") << "<pre>a\n  b</pre>"
                                     << "a\r\n  b\r\n";
    QTest::newRow("script and comments dropped") << "x<script>var a=1;</script><!-- c -->y"
                                                 << "xy\r\n";
    QTest::newRow("link equal to text not repeated")
        << "<a href=\"https://e.org\">https://e.org</a>"
        << "https://e.org\r\n";
    QTest::newRow("mailto link") << "<a href=\"mailto:a@e.org\">a@e.org</a>"
                                 << "a@e.org\r\n";
    QTest::newRow("image alt") << "<p><img src=\"cid:x\" alt=\"Logo\"> Text</p>"
                               << "[Logo] Text\r\n";
    QTest::newRow("no empty lines piled up") << "<p>a</p><p></p><p></p><div>b</div>"
                                             << "a\r\n\r\nb\r\n";
    QTest::newRow("table cells")
        << "<table><tr><td>a</td><td>b</td></tr><tr><td>c</td></tr></table>"
        << "a b\r\nc\r\n";
}

void TestMailCompose::htmlToText_keepsStructure() {
    QFETCH(QString, html);
    QFETCH(QString, text);
    QCOMPARE(QString::fromStdString(htmlToText(std8(html))), text);
}

void TestMailCompose::tlsPolicy_requiresTlsForCredentialsOffLoopback_data() {
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    QTest::addColumn<bool>("credentials");
    QTest::addColumn<bool>("tlsRequired");
    QTest::addColumn<int>("policy");
    const int implicit = int(TTlsPolicy::Implicit);
    const int tryTls = int(TTlsPolicy::StartTlsIfOffered);
    const int required = int(TTlsPolicy::StartTlsRequired);
    QTest::newRow("465 is implicit") << "mail.example.org" << 465 << true << false << implicit;
    QTest::newRow("remote with credentials")
        << "mail.example.org" << 587 << true << false << required;
    QTest::newRow("remote without credentials")
        << "mail.example.org" << 25 << false << false << tryTls;
    QTest::newRow("127.0.0.1 with credentials") << "127.0.0.1" << 25 << true << false << tryTls;
    QTest::newRow("127.8.9.10 with credentials") << "127.8.9.10" << 25 << true << false << tryTls;
    QTest::newRow("localhost with credentials") << "LocalHost" << 2525 << true << false << tryTls;
    QTest::newRow("::1 with credentials") << "::1" << 25 << true << false << tryTls;
    QTest::newRow("[::1] with credentials") << "[::1]" << 25 << true << false << tryTls;
    QTest::newRow("127.example.org is not loopback")
        << "127.example.org" << 25 << true << false << required;
    QTest::newRow("128.0.0.1 is not loopback") << "128.0.0.1" << 25 << true << false << required;
    // QV_SMTP_TLS=required: STARTTLS from every server, loopback or not.
    QTest::newRow("required, remote without credentials")
        << "mail.example.org" << 25 << false << true << required;
    QTest::newRow("required, 127.0.0.1 with credentials")
        << "127.0.0.1" << 25 << true << true << required;
    QTest::newRow("required, localhost without credentials")
        << "localhost" << 2525 << false << true << required;
    QTest::newRow("required, 465 stays implicit")
        << "127.0.0.1" << 465 << false << true << implicit;
}

void TestMailCompose::tlsPolicy_requiresTlsForCredentialsOffLoopback() {
    QFETCH(QString, host);
    QFETCH(int, port);
    QFETCH(bool, credentials);
    QFETCH(bool, tlsRequired);
    QFETCH(int, policy);
    QCOMPARE(int(tlsPolicy(std8(host), port, credentials, tlsRequired)), policy);
}

void TestMailCompose::trace_neverShowsCredentials() {
    const std::string password = "S3cr3t!pw";
    QStringList shown;
    TSmtpTrace trace(password, [&](std::string_view line) {
        shown << QString::fromUtf8(line.data(), qsizetype(line.size()));
    });
    QByteArray plainAuth("\0max\0", 5); // authzid NUL authcid NUL password
    plainAuth += QByteArray::fromStdString(password);
    const std::string plain = plainAuth.toBase64().toStdString();
    const std::string user64 = QByteArray("max").toBase64().toStdString();
    const std::string pass64 = QByteArray::fromStdString(password).toBase64().toStdString();
    trace.replyReceived("220 ready\r\n");
    trace.commandSent("EHLO me\r\n");
    trace.replyReceived("250-hi\r\n250 AUTH PLAIN LOGIN\r\n");
    trace.commandSent("AUTH PLAIN " + plain + "\r\n");
    trace.replyReceived("535 no\r\n");
    trace.commandSent("AUTH LOGIN " + user64 + "\r\n");
    trace.replyReceived("334 UGFzc3dvcmQ6\r\n");
    trace.commandSent(pass64 + "\r\n");
    trace.replyReceived("235 welcome " + password + "\r\n");
    trace.commandSent("MAIL FROM:<s@example.org>\r\n");
    trace.info("password is " + password);
    const QString all = shown.join('\n');
    QVERIFY(!all.contains(QString::fromStdString(password)));
    QVERIFY(!all.contains(QString::fromStdString(plain)));
    QVERIFY(!all.contains(QString::fromStdString(user64)));
    QVERIFY(!all.contains(QString::fromStdString(pass64)));
    QVERIFY(shown.contains(QStringLiteral("> AUTH PLAIN [redacted]")));
    QVERIFY(shown.contains(QStringLiteral("> [redacted]")));
    // After the exchange, commands are shown again.
    QVERIFY(shown.contains(QStringLiteral("> MAIL FROM:<s@example.org>")));
    QCOMPARE(QString::fromStdString(trace.lastReply()), QStringLiteral("235 welcome [redacted]"));
}

void TestMailCompose::timeouts_refuseBadEnvironmentValues_data() {
    QTest::addColumn<QByteArray>("variable");
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<long>("seconds"); // 0: refused
    const QByteArray reply = "QV_SMTP_TIMEOUT";
    const QByteArray total = "QV_SMTP_TOTAL_TIMEOUT";
    QTest::newRow("unset") << reply << QByteArray() << 30L;
    QTest::newRow("five") << reply << QByteArray("5") << 5L;
    QTest::newRow("zero") << reply << QByteArray("0") << 0L;
    QTest::newRow("text") << reply << QByteArray("soon") << 0L;
    QTest::newRow("fraction") << reply << QByteArray("2.5") << 0L;
    QTest::newRow("too long") << reply << QByteArray("86400") << 0L;
    QTest::newRow("total unset") << total << QByteArray() << 300L;
    QTest::newRow("total two minutes") << total << QByteArray("120") << 120L;
    QTest::newRow("total zero") << total << QByteArray("0") << 0L;
    QTest::newRow("total over an hour") << total << QByteArray("3601") << 0L;
}

void TestMailCompose::timeouts_refuseBadEnvironmentValues() {
    QFETCH(QByteArray, variable);
    QFETCH(QByteArray, value);
    QFETCH(long, seconds);
    if (value.isEmpty())
        qunsetenv(variable.constData());
    else
        qputenv(variable.constData(), value);
    TSmtpTimeouts found;
    const QString error = errorOf([&] { found = timeoutsFromEnvironment(); });
    qunsetenv(variable.constData());
    if (seconds == 0) {
        QVERIFY2(error.contains(QString::fromLatin1(variable + "='" + value)), qPrintable(error));
    } else {
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCOMPARE(variable == "QV_SMTP_TIMEOUT" ? found.replySeconds : found.totalSeconds, seconds);
    }
}

void TestMailCompose::helloName_isQualifiedOrAnAddressLiteral_data() {
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("literal"); // when this machine has no FQDN
    QTest::newRow("IPv4 loopback") << "127.0.0.1"
                                   << "[127.0.0.1]";
    QTest::newRow("IPv6 loopback") << "::1"
                                   << "[IPv6:::1]";
}

// Whatever this machine is called: a name with a dot, or the address it
// uses towards the server, never a bare host name a strict server refuses.
void TestMailCompose::helloName_isQualifiedOrAnAddressLiteral() {
    QFETCH(QString, server);
    QFETCH(QString, literal);
    if (server.contains(QLatin1Char(':'))) {
        const int probe = socket(AF_INET6, SOCK_DGRAM, 0);
        sockaddr_in6 loopback{};
        loopback.sin6_family = AF_INET6;
        loopback.sin6_addr = in6addr_loopback;
        loopback.sin6_port = htons(2525);
        const bool reachable =
            probe >= 0 &&
            ::connect(probe, reinterpret_cast<sockaddr *>(&loopback), sizeof loopback) == 0;
        if (probe >= 0)
            close(probe);
        if (!reachable)
            QSKIP("this machine has no IPv6 loopback");
    }
    const QString name = QString::fromStdString(qv::mail::helloName(std8(server), 2525));
    const bool qualified = QRegularExpression(QStringLiteral("^[A-Za-z0-9-]+(\\.[A-Za-z0-9-]+)+$"))
                               .match(name)
                               .hasMatch();
    QVERIFY2(qualified || name == literal, qPrintable(name));
}

QTEST_GUILESS_MAIN(TestMailCompose)
#include "tst_mail_compose.moc"
