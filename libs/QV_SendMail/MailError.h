// The one exception type of the mail library. Exec's guard turns it into a
// failed HRESULT and leaves the message in the caller's error slot.
#pragma once

#include <stdexcept>
#include <string>

namespace qv::mail {

class EMailError : public std::runtime_error {
public:
    // Every message starts with the library's name, so a user who sees it in a
    // message box knows which part of the program speaks.
    explicit EMailError(const std::string &message)
        : std::runtime_error("QV_SendMail: " + message) {}
};

} // namespace qv::mail
