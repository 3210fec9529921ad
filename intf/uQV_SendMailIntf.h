// The mail library's interface. Each setter stores its value (a copy) on the
// mail object and hands out a counted reference to that same object, so that
// calls chain; a value stays in force until its setter is called again.
#pragma once

#include "QvBoundary.h"
#include "QvBstr.h"

// {770A933D-817D-46E1-B7FA-2E2858460545}
struct IQV_SendMail : IInterface {
    static constexpr GUID IID = {
        0x770A933D, 0x817D, 0x46E1, {0xB7, 0xFA, 0x2E, 0x28, 0x58, 0x46, 0x05, 0x45}};

    virtual HRESULT QV_CALL SetSMTPServer(BSTR value, IQV_SendMail **self) = 0;
    virtual HRESULT QV_CALL SetSMTPPort(std::int32_t value, IQV_SendMail **self) = 0;
    virtual HRESULT QV_CALL SetSMTPUserName(BSTR value, IQV_SendMail **self) = 0;
    virtual HRESULT QV_CALL SetSMTPPassword(BSTR value, IQV_SendMail **self) = 0;
    virtual HRESULT QV_CALL SetFromName(BSTR value, IQV_SendMail **self) = 0;
    virtual HRESULT QV_CALL SetFromAddress(BSTR value, IQV_SendMail **self) = 0;
    virtual HRESULT QV_CALL SetReplyAddress(BSTR value, IQV_SendMail **self) = 0;
    virtual HRESULT QV_CALL SetToAddresses(BSTR value, IQV_SendMail **self) = 0;
    virtual HRESULT QV_CALL SetCCAddresses(BSTR value, IQV_SendMail **self) = 0;
    virtual HRESULT QV_CALL SetBCCAddresses(BSTR value, IQV_SendMail **self) = 0;
    virtual HRESULT QV_CALL SetSubject(BSTR value, IQV_SendMail **self) = 0;
    virtual HRESULT QV_CALL SetEmailBody(BSTR value, IQV_SendMail **self) = 0;
    // One full path per line, every line ended by CR LF.
    virtual HRESULT QV_CALL SetAttachments(BSTR value, IQV_SendMail **self) = 0;
    // Composes one mail from the values in force and, when `send` is true, sends
    // it over SMTP; `send` false composes and checks only (a dry run: no server
    // needed, nothing goes out). `trace` writes the SMTP conversation to stderr
    // with credentials removed (in a dry run: the composed message). On failure
    // returns E_FAIL and leaves a message that says what failed, with the
    // server's reply where there is one. Addresses in To, Cc, Bcc and Reply-To
    // may be several, separated by "," or ";".
    virtual HRESULT QV_CALL Exec(bool send, bool trace) = 0;

protected:
    ~IQV_SendMail() = default;
};
