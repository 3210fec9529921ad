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
// goes away.
class TScriptServer {
public:
    TScriptServer(const QString &script, const QStringList &arguments);
    ~TScriptServer();
    TScriptServer(const TScriptServer &) = delete;
    TScriptServer &operator=(const TScriptServer &) = delete;

    // 0 when the server did not come up; errorText() says why.
    int port() const { return FPort; }
    QString errorText() const { return FError; }

private:
    QProcess FProcess;
    int FPort = 0;
    QString FError;
};

// Makes a CA, a server certificate for 127.0.0.1 signed by it, and a second,
// unrelated CA, with the openssl command line. Returns an error text or empty.
QString makeCertificates(const QString &folder);

} // namespace qv::mailtest
