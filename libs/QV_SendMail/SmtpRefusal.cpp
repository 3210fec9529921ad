#include "SmtpRefusal.h"

#include "MailEncoding.h"

namespace qv::mail {

namespace {

// "5.3.4" from "552 5.3.4 Message size exceeds fixed limit", or empty.
std::string enhancedStatus(std::string_view reply) {
    if (reply.size() < 9 || (reply[3] != ' ' && reply[3] != '-'))
        return {};
    const std::string_view rest = reply.substr(4);
    const auto end = rest.find(' ');
    const std::string_view status = rest.substr(0, end);
    const bool looksRight = status.size() >= 5 && status[1] == '.' &&
                            (status[0] == '2' || status[0] == '4' || status[0] == '5');
    return looksRight ? std::string(status.substr(1)) : std::string();
}

bool mentions(std::string_view reply, std::string_view words) {
    return lowerAscii(reply).find(words) != std::string::npos;
}

} // namespace

std::string objection(const TSmtpTrace &trace, long replyCode, std::size_t messageBytes,
                      bool credentials) {
    const std::string &reply = trace.lastReply();
    const std::string status = enhancedStatus(reply);
    if (status == ".2.2")
        return " refused the recipient <" + trace.lastRecipient() + ">: the mailbox is full";
    if (replyCode == 552 || status == ".3.4" || status == ".2.3" ||
        mentions(reply, "size exceeds") || mentions(reply, "too large") ||
        mentions(reply, "too big")) {
        std::string text =
            " refused the mail as too large: it has " + std::to_string(messageBytes) + " bytes";
        if (trace.sizeLimit() > 0)
            text += ", and the server takes at most " + std::to_string(trace.sizeLimit()) +
                    " bytes (SIZE in its EHLO reply)";
        return text;
    }
    if (mentions(reply, "helo command rejected") || mentions(reply, "ehlo command rejected"))
        return " refused the name this computer gave in EHLO";
    if (replyCode == 530 || status == ".7.0" || mentions(reply, "authentication required"))
        return std::string(" takes mail only after authentication (AUTH)") +
               (credentials ? "" : ", and no SMTP user name is set");
    if (mentions(reply, "relay access denied") ||
        (trace.stage() == TSmtpStage::RcptTo && status == ".7.1" && mentions(reply, "relay")))
        return " does not relay mail to <" + trace.lastRecipient() + "> for this sender" +
               (credentials ? "" : " (without an SMTP login)");
    if (mentions(reply, "client host rejected"))
        return " refused this computer's address (client host rejected)";
    if (replyCode == 421)
        return " closed the session (421: service not available)";
    return {};
}

} // namespace qv::mail
