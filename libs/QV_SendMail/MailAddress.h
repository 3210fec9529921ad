// Address lists as the setters receive them: one or more mailboxes separated
// by "," or ";", each either a bare address (user@example.org) or a display
// name with the address in angle brackets (Erika Muster <erika@example.org>).
// Only plain ASCII addresses are accepted; SMTPUTF8 is not used.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qv::mail {

struct TMailbox {
    std::string displayName; // empty when the entry had none
    std::string address;     // the bare address (local@domain), without angle brackets
};

// Why `address` is not one valid bare address, or an empty text when it is.
std::string addressProblem(std::string_view address);

// Parses a list; empty entries (a trailing ";") are skipped. Throws EMailError
// naming `field` ("To", "Cc", ...) and the entry at fault.
std::vector<TMailbox> parseAddressList(std::string_view text, std::string_view field);

// Exactly one mailbox, or EMailError naming `field`.
TMailbox parseSingleAddress(std::string_view text, std::string_view field);

// Refuses CR, LF and other control characters in a value that goes into a
// header or onto the SMTP command line, naming `field`.
void checkOneLine(std::string_view value, std::string_view field);

} // namespace qv::mail
