#include "SmtpTrace.h"

#include "MailEncoding.h"

#include <utility>

namespace qv::mail {

namespace {

constexpr std::string_view cRedacted = "[redacted]";

bool startsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

// Calls `line` for each line of `bytes`, without its line end.
template <class TLine> void forEachLine(std::string_view bytes, TLine line) {
    while (!bytes.empty()) {
        auto end = bytes.find('\n');
        auto piece = bytes.substr(0, end);
        if (!piece.empty() && piece.back() == '\r')
            piece.remove_suffix(1);
        line(piece);
        if (end == std::string_view::npos)
            break;
        bytes.remove_prefix(end + 1);
    }
}

} // namespace

TSmtpTrace::TSmtpTrace(std::string password, std::function<void(std::string_view)> sink)
    : FPassword(std::move(password))
    , FSink(std::move(sink)) {}

std::string TSmtpTrace::redacted(std::string_view text) const {
    std::string out(text);
    if (FPassword.empty())
        return out;
    for (auto pos = out.find(FPassword); pos != std::string::npos;
         pos = out.find(FPassword, pos + cRedacted.size()))
        out.replace(pos, FPassword.size(), cRedacted);
    return out;
}

void TSmtpTrace::show(std::string_view prefix, std::string_view line) {
    if (FSink)
        FSink(std::string(prefix) + redacted(line));
}

void TSmtpTrace::commandSent(std::string_view bytes) {
    forEachLine(bytes, [this](std::string_view line) { commandLine(line); });
}

void TSmtpTrace::commandLine(std::string_view line) {
    const std::string upper = upperAscii(line);
    std::string shown(line);
    if (startsWith(upper, "AUTH ")) {
        FStage = TSmtpStage::Auth;
        FInAuth = true;
        // Keep "AUTH <mechanism>"; an initial response is a credential.
        const auto mechanismEnd = line.find(' ', 5);
        if (mechanismEnd != std::string_view::npos)
            shown = std::string(line.substr(0, mechanismEnd)) + " " + std::string(cRedacted);
    } else if (FInAuth) {
        // Continuation lines of a SASL exchange carry user name and password.
        shown = cRedacted;
    } else if (startsWith(upper, "EHLO") || startsWith(upper, "HELO")) {
        FStage = TSmtpStage::Hello;
        FHelloAnswered = false;
        FOffersStartTls = false;
        FAuthMechanisms.clear();
        FSizeLimit = 0;
        FHelloLine = 0;
    } else if (startsWith(upper, "STARTTLS")) {
        FStage = TSmtpStage::StartTls;
    } else if (startsWith(upper, "MAIL FROM")) {
        FStage = TSmtpStage::MailFrom;
        FMessageBytes = 0;
        FQuitting = false;
    } else if (startsWith(upper, "RCPT TO")) {
        FStage = TSmtpStage::RcptTo;
        const auto open = line.find('<');
        const auto close = line.find('>', open);
        FLastRecipient = open == std::string_view::npos || close == std::string_view::npos
                             ? std::string(line.substr(8))
                             : std::string(line.substr(open + 1, close - open - 1));
    } else if (upper == "DATA") {
        FStage = TSmtpStage::Data;
    } else if (upper == "QUIT") {
        FQuitting = true;
    }
    if (!FQuitting)
        FLastCommand = redacted(shown);
    show("> ", shown);
}

void TSmtpTrace::replyReceived(std::string_view bytes) {
    forEachLine(bytes, [this](std::string_view line) {
        if (FStage == TSmtpStage::Connecting) {
            FStage = TSmtpStage::Greeting;
            FGreeted = true;
        }
        if (!FQuitting)
            FLastReply = redacted(line);
        // A final reply (not 334, not a continuation "xyz-") ends a SASL exchange.
        const bool finalLine = line.size() < 4 || line[3] != '-';
        if (FInAuth && finalLine && !startsWith(line, "334")) {
            FInAuth = false;
            FAuthenticated = startsWith(line, "235");
        }
        if (FStage == TSmtpStage::Hello && !FQuitting) {
            helloReplyLine(line);
            FHelloAnswered = finalLine && startsWith(line, "250");
        }
        if (FStage == TSmtpStage::StartTls && finalLine)
            FTlsStarted = startsWith(line, "220");
        show("< ", line);
    });
}

// "250-SIZE 60000", "250 AUTH PLAIN LOGIN": one extension per line after the
// first, which names the server.
void TSmtpTrace::helloReplyLine(std::string_view line) {
    if (FHelloLine++ == 0 || line.size() < 4)
        return;
    const std::string extension = upperAscii(line.substr(4));
    if (extension == "STARTTLS") {
        FOffersStartTls = true;
    } else if (startsWith(extension, "AUTH ") || startsWith(extension, "AUTH=")) {
        FAuthMechanisms = extension.substr(5);
    } else if (startsWith(extension, "SIZE ")) {
        std::uint64_t limit = 0;
        for (const char c : extension.substr(5)) {
            if (c < '0' || c > '9')
                break;
            limit = limit * 10 + static_cast<std::uint64_t>(c - '0');
        }
        FSizeLimit = limit;
    }
}

long TSmtpTrace::lastReplyCode() const {
    if (FLastReply.size() < 3)
        return 0;
    long code = 0;
    for (std::size_t i = 0; i < 3; ++i) {
        if (FLastReply[i] < '0' || FLastReply[i] > '9')
            return 0;
        code = code * 10 + (FLastReply[i] - '0');
    }
    return code;
}

void TSmtpTrace::info(std::string_view text) {
    forEachLine(text, [this](std::string_view line) {
        if (startsWith(line, "Connected to ") || startsWith(line, "Re-using existing connection"))
            FConnected = true;
        show("* ", line);
    });
}

void TSmtpTrace::messageBytesSent(std::size_t count) {
    FMessageBytes += count;
    show("> ", "[" + std::to_string(count) + " bytes of message data]");
}

} // namespace qv::mail
