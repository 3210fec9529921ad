// The six settings of the test mail run, read from the environment at start.
// The run passes them on unchanged; the mail library judges them.
#pragma once

#include <QString>

#include <cstdint>

struct TMailSettings {
    QString SMTPServer;
    QString SMTPPortText; // as given; empty means the default port
    QString SMTPUserName;
    QString FromAddress;
    QString ToAddress;
    QString PasswordFile; // QV_SMTP_PASSWORD_FILE, read when a run needs it

    // QV_SMTP_SERVER, QV_SMTP_PORT, QV_SMTP_USERNAME, QV_SMTP_PASSWORD or
    // QV_SMTP_PASSWORD_FILE, QV_FROM_ADDRESS, QV_TO_ADDRESS. Removes
    // QV_SMTP_PASSWORD from the environment once it is read.
    static TMailSettings FromEnvironment();

    // 25 unless set; throws Exception naming the value when it is no number.
    std::int32_t SMTPPort() const;
    // The password, from QV_SMTP_PASSWORD or else the file; throws Exception
    // naming the file (never its content) when it cannot be read.
    QString SMTPPassword() const;

    void setPassword(const QString &password) { FPassword = password; }

private:
    QString FPassword;
};
