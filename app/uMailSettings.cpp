#include "uMailSettings.h"
#include "QvSysUtils.h"

#include <QFile>

TMailSettings TMailSettings::FromEnvironment() {
    TMailSettings settings;
    settings.SMTPServer = qEnvironmentVariable("QV_SMTP_SERVER");
    settings.SMTPPortText = qEnvironmentVariable("QV_SMTP_PORT");
    settings.SMTPUserName = qEnvironmentVariable("QV_SMTP_USERNAME");
    settings.FromAddress = qEnvironmentVariable("QV_FROM_ADDRESS");
    settings.ToAddress = qEnvironmentVariable("QV_TO_ADDRESS");
    settings.PasswordFile = qEnvironmentVariable("QV_SMTP_PASSWORD_FILE");
    settings.FPassword = qEnvironmentVariable("QV_SMTP_PASSWORD");
    // Taken out at once so that no program started later (the file manager,
    // xdg-open) inherits it.
    qunsetenv("QV_SMTP_PASSWORD");
    return settings;
}

std::int32_t TMailSettings::SMTPPort() const {
    if (SMTPPortText.isEmpty())
        return 25;
    bool ok = false;
    const int port = SMTPPortText.toInt(&ok);
    if (!ok)
        throw Exception(
            QStringLiteral("QV_SMTP_PORT \"%1\" is not a whole number").arg(SMTPPortText));
    return port;
}

QString TMailSettings::SMTPPassword() const {
    if (!FPassword.isEmpty() || PasswordFile.isEmpty())
        return FPassword;
    QFile file(PasswordFile);
    if (!file.open(QIODevice::ReadOnly))
        throw Exception(
            QStringLiteral("Cannot read the password file \"%1\" (QV_SMTP_PASSWORD_FILE): %2")
                .arg(PasswordFile, file.errorString()));
    QString password = QString::fromUtf8(file.readAll());
    // A file written by an editor or by echo ends in a line break that is no
    // part of the password.
    while (password.endsWith(QLatin1Char('\n')) || password.endsWith(QLatin1Char('\r')))
        password.chop(1);
    return password;
}
