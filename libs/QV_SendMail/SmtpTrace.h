// Watches the SMTP conversation as libcurl reports it: remembers the last
// command and reply (for error messages), knows how far the mail got, and
// renders a protocol trace with credentials removed.
#pragma once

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

    // Removes the password from any text (error messages too).
    std::string redacted(std::string_view text) const;

private:
    void commandLine(std::string_view line);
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
};

} // namespace qv::mail
