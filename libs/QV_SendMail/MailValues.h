// The values a mail object holds; each stays in force until replaced.
#pragma once

#include <cstdint>
#include <string>

namespace qv::mail {

struct TMailValues {
    std::string smtpServer;
    std::int32_t smtpPort = 25;
    std::string smtpUserName;
    std::string smtpPassword;
    std::string fromName;
    std::string fromAddress;
    std::string replyAddress;
    std::string toAddresses;
    std::string ccAddresses;
    std::string bccAddresses;
    std::string subject;
    std::string emailBody;
    std::string attachments;
};

} // namespace qv::mail
