// Sends composed mails over SMTP with libcurl. One transport belongs to one
// mail object and keeps one libcurl handle, so consecutive mails reuse the
// connection when the server lets them.
#pragma once

#include "MailComposer.h"

#include <memory>
#include <string>
#include <string_view>

namespace qv::mail {

struct TSmtpSettings {
    std::string server;
    std::int32_t port = 25;
    std::string userName;
    std::string password;
};

struct TSmtpTimeouts {
    long connectSeconds = 15; // QV_SMTP_CONNECT_TIMEOUT
    long replySeconds = 30;   // QV_SMTP_TIMEOUT: wait for one reply, or for progress
    // QV_SMTP_TOTAL_TIMEOUT: the whole mail, so that a server trickling a byte
    // now and then cannot hold the run for hours.
    long totalSeconds = 300;
};
// The defaults, overridden by the environment; a value that is not a whole
// number of seconds from 1 to 3600 is refused with an error naming it.
TSmtpTimeouts timeoutsFromEnvironment();

enum class TTlsPolicy {
    Implicit, // port 465: TLS from the first byte
    StartTlsIfOffered,
    StartTlsRequired // credentials would otherwise cross the network in clear
};
bool isLoopbackHost(std::string_view host);
// `tlsRequired` (QV_SMTP_TLS=required) asks for STARTTLS from every server.
TTlsPolicy tlsPolicy(std::string_view host, std::int32_t port, bool hasCredentials,
                     bool tlsRequired);
// QV_SMTP_TLS: unset, empty or "auto" leave the choice to tlsPolicy's rules,
// "required" makes TLS a must; any other value is refused naming it.
bool tlsRequiredFromEnvironment();

// Refuses an empty or malformed server name and a port outside 1..65535.
void checkServer(const TSmtpSettings &settings);

class TSmtpTransport {
public:
    TSmtpTransport();
    ~TSmtpTransport();
    TSmtpTransport(const TSmtpTransport &) = delete;
    TSmtpTransport &operator=(const TSmtpTransport &) = delete;

    // Sends one mail; throws EMailError saying what failed, with the server's
    // reply where there is one. `trace` writes the conversation to stderr.
    void send(const TSmtpSettings &settings, const TComposedMail &mail, bool trace);

private:
    struct TImpl;
    std::unique_ptr<TImpl> FImpl;
};

} // namespace qv::mail
