#include "MailTestSupport.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryFile>

namespace qv::mailtest {

namespace {

constexpr int cProcessTimeoutMs = 30000;
const QString cPython = QStringLiteral("/usr/bin/python3");

QString runTool(const QString &program, const QStringList &arguments, QByteArray *output) {
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(cProcessTimeoutMs)) {
        process.kill();
        process.waitForFinished(1000);
        return program + QStringLiteral(" did not finish: ") + process.errorString();
    }
    if (output)
        *output = process.readAllStandardOutput();
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return program + QStringLiteral(" failed: ") +
               QString::fromUtf8(process.readAllStandardError());
    return {};
}

} // namespace

QString scriptPath(const QString &name) {
    return QStringLiteral(QV_SENDMAIL_TEST_DIR "/") + name;
}

QJsonObject inspectMail(const QByteArray &message) {
    QTemporaryFile file;
    if (!file.open())
        return {};
    file.write(message);
    file.flush();
    QByteArray output;
    const QString error =
        runTool(cPython, {scriptPath(QStringLiteral("mail_inspect.py")), file.fileName()}, &output);
    if (!error.isEmpty())
        return {{QStringLiteral("error"), error}};
    return QJsonDocument::fromJson(output).object();
}

QByteArray partBytes(const QJsonObject &inspected, const QString &type) {
    for (const auto &value : inspected.value(QStringLiteral("parts")).toArray()) {
        const auto part = value.toObject();
        if (part.value(QStringLiteral("type")).toString() == type &&
            !part.value(QStringLiteral("multipart")).toBool())
            return QByteArray::fromBase64(
                part.value(QStringLiteral("bytes")).toString().toLatin1());
    }
    return {};
}

QString wireFormatProblem(const QByteArray &message) {
    qsizetype lineStart = 0;
    bool inHeaders = true;
    int lineNo = 1;
    for (qsizetype i = 0; i < message.size(); ++i) {
        const char c = message[i];
        if (c == '\r' && (i + 1 >= message.size() || message[i + 1] != '\n'))
            return QStringLiteral("bare CR in line %1").arg(lineNo);
        if (c == '\n' && (i == 0 || message[i - 1] != '\r'))
            return QStringLiteral("bare LF in line %1").arg(lineNo);
        if (c != '\n')
            continue;
        const qsizetype length = i - 1 - lineStart;
        const QByteArray line = message.mid(lineStart, length);
        if (length > 998)
            return QStringLiteral("line %1 has %2 characters").arg(lineNo).arg(length);
        // A header line longer than 78, of the message or of a part, is only
        // acceptable as one unbreakable token.
        if (inHeaders && length > 78 && line.trimmed().contains(' '))
            return QStringLiteral("header line %1 has %2 characters: %3")
                .arg(lineNo)
                .arg(length)
                .arg(QString::fromLatin1(line));
        if (length == 0)
            inHeaders = false;
        else if (line.startsWith("--"))
            inHeaders = true; // a boundary: the part's headers follow
        lineStart = i + 1;
        ++lineNo;
    }
    return {};
}

TScriptServer::TScriptServer(const QString &script, const QStringList &arguments) {
    FProcess.setProcessChannelMode(QProcess::SeparateChannels);
    FProcess.start(cPython, QStringList{scriptPath(script)} + arguments);
    if (!FProcess.waitForStarted(cProcessTimeoutMs)) {
        FError = FProcess.errorString();
        return;
    }
    while (FProcess.state() == QProcess::Running && !FProcess.canReadLine())
        if (!FProcess.waitForReadyRead(cProcessTimeoutMs))
            break;
    const QByteArray line = FProcess.readLine().trimmed();
    if (line.startsWith("PORT ")) {
        FPort = line.mid(5).toInt();
        FReadyLine = line;
    } else if (line.startsWith("PORTS ")) {
        FReadyLine = line;
    } else
        FError = script + QStringLiteral(" did not start: ") +
                 QString::fromUtf8(line + FProcess.readAllStandardError());
}

TScriptServer::~TScriptServer() {
    if (FProcess.state() == QProcess::NotRunning)
        return;
    FProcess.terminate();
    if (!FProcess.waitForFinished(5000)) {
        FProcess.kill();
        FProcess.waitForFinished(5000);
    }
}

QString makeCertificates(const QString &folder) {
    const QDir dir(folder);
    const auto path = [&](const char *name) {
        return dir.filePath(QString::fromLatin1(name));
    };
    const QString openssl = QStringLiteral("openssl");
    QString error = runTool(openssl,
                            {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj",
                             "/CN=QV test CA", "-keyout", path("ca.key"), "-out", path("ca.pem")},
                            nullptr);
    if (error.isEmpty()) {
        QFile ext(path("server.ext"));
        if (!ext.open(QIODevice::WriteOnly))
            return QStringLiteral("cannot write server.ext");
        ext.write("subjectAltName=IP:127.0.0.1,DNS:localhost\n"
                  "basicConstraints=CA:FALSE\nkeyUsage=digitalSignature,keyEncipherment\n"
                  "extendedKeyUsage=serverAuth\n");
        ext.close();
        error = runTool(openssl,
                        {"req", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=127.0.0.1",
                         "-keyout", path("server.key"), "-out", path("server.csr")},
                        nullptr);
    }
    if (error.isEmpty())
        error = runTool(openssl,
                        {"x509", "-req", "-in", path("server.csr"), "-CA", path("ca.pem"), "-CAkey",
                         path("ca.key"), "-CAcreateserial", "-days", "2", "-extfile",
                         path("server.ext"), "-out", path("server.pem")},
                        nullptr);
    if (error.isEmpty())
        error = runTool(openssl,
                        {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj",
                         "/CN=QV unrelated CA", "-keyout", path("other.key"), "-out",
                         path("other.pem")},
                        nullptr);
    if (error.isEmpty())
        error = runTool(openssl,
                        {"x509", "-req", "-in", path("server.csr"), "-CA", path("other.pem"),
                         "-CAkey", path("other.key"), "-CAcreateserial", "-days", "2", "-extfile",
                         path("server.ext"), "-out", path("rogue.pem")},
                        nullptr);
    return error;
}

} // namespace qv::mailtest
