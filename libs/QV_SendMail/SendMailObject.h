// The exported mail object: stores what the setters give it and sends one mail
// per Exec.
#pragma once

#include "MailValues.h"
#include "QvComPtr.h"
#include "uQV_SendMailIntf.h"

#include <memory>

namespace qv::mail {

class TSmtpTransport;

class TSendMailObject final : public TInterfacedObject<TSendMailObject, IQV_SendMail> {
public:
    TSendMailObject();
    ~TSendMailObject() override;
    TSendMailObject(const TSendMailObject &) = delete;
    TSendMailObject &operator=(const TSendMailObject &) = delete;

    HRESULT QV_CALL SetSMTPServer(BSTR value, IQV_SendMail **self) override;
    HRESULT QV_CALL SetSMTPPort(std::int32_t value, IQV_SendMail **self) override;
    HRESULT QV_CALL SetSMTPUserName(BSTR value, IQV_SendMail **self) override;
    HRESULT QV_CALL SetSMTPPassword(BSTR value, IQV_SendMail **self) override;
    HRESULT QV_CALL SetFromName(BSTR value, IQV_SendMail **self) override;
    HRESULT QV_CALL SetFromAddress(BSTR value, IQV_SendMail **self) override;
    HRESULT QV_CALL SetReplyAddress(BSTR value, IQV_SendMail **self) override;
    HRESULT QV_CALL SetToAddresses(BSTR value, IQV_SendMail **self) override;
    HRESULT QV_CALL SetCCAddresses(BSTR value, IQV_SendMail **self) override;
    HRESULT QV_CALL SetBCCAddresses(BSTR value, IQV_SendMail **self) override;
    HRESULT QV_CALL SetSubject(BSTR value, IQV_SendMail **self) override;
    HRESULT QV_CALL SetEmailBody(BSTR value, IQV_SendMail **self) override;
    HRESULT QV_CALL SetAttachments(BSTR value, IQV_SendMail **self) override;
    HRESULT QV_CALL Exec(bool send, bool trace) override;

    const TMailValues &values() const { return FValues; }

private:
    HRESULT store(std::string TMailValues::*field, BSTR value, IQV_SendMail **self);
    HRESULT handOutSelf(IQV_SendMail **self);

    TMailValues FValues;
    // Created on the first mail that goes out; keeps the connection open
    // between mails of this object.
    std::unique_ptr<TSmtpTransport> FTransport;
};

} // namespace qv::mail
