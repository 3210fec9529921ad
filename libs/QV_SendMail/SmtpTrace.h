// Watches the SMTP conversation as libcurl reports it: remembers the last
// command and reply (for error messages), knows how far the mail got, and
// renders a protocol trace with credentials removed.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace qv::mail {

enum class TSmtpStage { Connecting, Greeting, Hello, StartTls, Auth, MailFrom, RcptTo, Data };

class TSmtpTrace {
public:
    // `password` is cut out of every line that is shown or kept; `sink`
    // receives trace lines (without line ends) when tracing is on.
    TSmtpTrace(std::string password, std::function<void(std::string_view)> sink);

    void commandSent(std::string_view bytes);
    void replyReceived(std::string_view bytes);
    void info(std::string_view text);
    void messageBytesSent(std::size_t count);

    TSmtpStage stage() const { return FStage; }
    // Whether the TCP connection was made (libcurl says so in its info text).
    bool connected() const { return FConnected; }
    // The last command as it may be shown (credentials removed).
    const std::string &lastCommand() const { return FLastCommand; }
    // The last reply before QUIT: the one that explains a failure, since
    // libcurl says goodbye before it reports the error.
    const std::string &lastReply() const { return FLastReply; }
    // The code of that reply, or 0.
    long lastReplyCode() const;
    // The address of the last RCPT TO, without angle brackets.
    const std::string &lastRecipient() const { return FLastRecipient; }
    std::size_t messageBytes() const { return FMessageBytes; }

    // What this transfer saw of the session: a greeting (so a new
    // connection), the extensions of the last EHLO reply, TLS started by
    // STARTTLS, a successful AUTH.
    bool greeted() const { return FGreeted; }
    bool helloAnswered() const { return FHelloAnswered; }
    bool offersStartTls() const { return FOffersStartTls; }
    // The mechanisms of the last EHLO reply's AUTH line; empty: no AUTH.
    const std::string &authMechanisms() const { return FAuthMechanisms; }
    // The SIZE the last EHLO reply announced; 0: none or no limit.
    std::uint64_t sizeLimit() const { return FSizeLimit; }
    // A transfer on a kept connection sees no EHLO: it starts from what the
    // server announced when the connection was opened.
    void resumeSession(std::uint64_t sizeLimit) { FSizeLimit = sizeLimit; }
    bool tlsStarted() const { return FTlsStarted; }
    bool authenticated() const { return FAuthenticated; }

    // Removes the password from any text (error messages too).
    std::string redacted(std::string_view text) const;

private:
    void commandLine(std::string_view line);
    void helloReplyLine(std::string_view line);
    void show(std::string_view prefix, std::string_view line);

    std::string FPassword;
    std::function<void(std::string_view)> FSink;
    TSmtpStage FStage = TSmtpStage::Connecting;
    bool FInAuth = false;
    bool FConnected = false;
    bool FQuitting = false;
    std::string FLastCommand;
    std::string FLastReply;
    std::string FLastRecipient;
    std::size_t FMessageBytes = 0;
    int FHelloLine = 0;
    bool FGreeted = false;
    bool FHelloAnswered = false;
    bool FOffersStartTls = false;
    std::string FAuthMechanisms;
    std::uint64_t FSizeLimit = 0;
    bool FTlsStarted = false;
    bool FAuthenticated = false;
};

} // namespace qv::mail
