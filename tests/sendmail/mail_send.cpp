// Sends test mails through the real library from the command line, each
// through a new mail object and so on a new connection; prints the time of
// each and the library's message when one fails. Used where a mail must go
// out from another process (a private mount namespace with a different
// system CA store) and by the mail benchmark.
//   qv_mail_send SERVER PORT FROM TO [COUNT [ATTACHMENT]]
//   the user name and password come from QV_TEST_SMTP_USER/QV_TEST_SMTP_PASSWORD.
#include "QvBstr.h"
#include "QvComPtr.h"
#include "QvErrorSlot.h"
#include "uQV_Dll.h"
#include "uQV_SendMailIntf.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

using TSetter = HRESULT (QV_CALL IQV_SendMail::*)(BSTR, IQV_SendMail **);

bool set(IQV_SendMail *mail, TSetter setter, const std::string &value) {
    const TWideString text(QvUtf8ToUtf16(value));
    TComPtr<IQV_SendMail> self;
    return Succeeded((mail->*setter)(text.get(), self.put()));
}

std::string environment(const char *name) {
    const char *value = std::getenv(name);
    return value ? value : "";
}

} // namespace

int main(int argc, char **argv) {
    if (argc < 5) {
        std::fprintf(stderr, "usage: %s SERVER PORT FROM TO [COUNT [ATTACHMENT]]\n", argv[0]);
        return 2;
    }
    const int count = argc > 5 ? std::max(1, std::atoi(argv[5])) : 1;
    const std::string attachment = argc > 6 ? std::string(argv[6]) + "\r\n" : std::string();
    for (int i = 0; i < count; ++i) {
        const auto start = std::chrono::steady_clock::now();
        TComPtr<IQV_SendMail> mail;
        TComPtr<IQV_SendMail> self;
        if (Failed(QV_SendMailIntf(mail.put())) ||
            Failed(mail->SetSMTPPort(std::atoi(argv[2]), self.put())) ||
            !set(mail.get(), &IQV_SendMail::SetSMTPServer, argv[1]) ||
            !set(mail.get(), &IQV_SendMail::SetSMTPUserName, environment("QV_TEST_SMTP_USER")) ||
            !set(mail.get(), &IQV_SendMail::SetSMTPPassword,
                 environment("QV_TEST_SMTP_PASSWORD")) ||
            !set(mail.get(), &IQV_SendMail::SetFromAddress, argv[3]) ||
            !set(mail.get(), &IQV_SendMail::SetToAddresses, argv[4]) ||
            !set(mail.get(), &IQV_SendMail::SetSubject, "Testmail " + std::to_string(i + 1)) ||
            !set(mail.get(), &IQV_SendMail::SetEmailBody,
                 "<p>Gr\xC3\xBC\xC3\x9F"
                 "e</p>\r\n") ||
            !set(mail.get(), &IQV_SendMail::SetAttachments, attachment)) {
            std::fprintf(stderr, "the mail object could not be set up\n");
            return 1;
        }
        if (Failed(mail->Exec(true, false))) {
            std::printf("FAILED %s\n", QvUtf16ToUtf8(QvTakeErrorMessage()).c_str());
            return 1;
        }
        mail = {};
        const std::chrono::duration<double, std::milli> took =
            std::chrono::steady_clock::now() - start;
        std::printf("SENT %.2f ms\n", took.count());
    }
    return 0;
}
