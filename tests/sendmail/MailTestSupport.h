// Helpers shared by the mail tests: the Python checkers and servers, and a
// check of the wire format every composed message must keep.
#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <memory>

namespace qv::mailtest {

QString scriptPath(const QString &name);

// Parses a message with Python's email package (mail_inspect.py).
QJsonObject inspectMail(const QByteArray &message);
// The decoded bytes of the first non-multipart part of that type.
QByteArray partBytes(const QJsonObject &inspected, const QString &type);

// Why the bytes break the wire format (bare CR or LF, a line over 998, a
// header line over 78 where it could be folded), or an empty text.
QString wireFormatProblem(const QByteArray &message);

// A Python server script on 127.0.0.1 and a free port; stopped when the object
// goes away. Starting as "arguments" says, it is ready when it prints a line
// "PORT n" or "PORTS {json}".
class TScriptServer {
public:
    TScriptServer(const QString &script, const QStringList &arguments);
    ~TScriptServer();
    TScriptServer(const TScriptServer &) = delete;
    TScriptServer &operator=(const TScriptServer &) = delete;

    // 0 when the server did not come up; errorText() says why.
    int port() const { return FPort; }
    // The line the server printed when it was ready ("PORT n", "PORTS {...}").
    QByteArray readyLine() const { return FReadyLine; }
    QString errorText() const { return FError; }

private:
    QProcess FProcess;
    int FPort = 0;
    QByteArray FReadyLine;
    QString FError;
};

// Makes a CA (ca.pem), a server certificate for 127.0.0.1 signed by it
// (server.pem, server.key), a second, unrelated CA (other.pem) and the same
// server key certified by that one (rogue.pem), with the openssl command
// line. Returns an error text or empty.
QString makeCertificates(const QString &folder);

} // namespace qv::mailtest
