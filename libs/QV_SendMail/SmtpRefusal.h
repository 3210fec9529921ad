// Reads what an SMTP refusal objected to.
#pragma once

#include "SmtpTrace.h"

#include <cstddef>
#include <string>

namespace qv::mail {

// What the last reply of `trace` objected to, told by its code, its enhanced
// status code (RFC 3463) and the words servers use, whatever command it
// answered: Postfix, for one, answers a HELO name it dislikes only at RCPT TO
// and a mail too large for its SIZE at MAIL FROM. The text follows the
// server's name (" refused the mail as too large: ..."); empty when the reply
// names nothing more specific than the step it answered.
std::string objection(const TSmtpTrace &trace, long replyCode, std::size_t messageBytes,
                      bool credentials);

} // namespace qv::mail
