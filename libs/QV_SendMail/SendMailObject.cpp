#include "SendMailObject.h"

#include "MailComposer.h"
#include "QvErrorSlot.h"
#include "SmtpTransport.h"

#include <cstdio>

namespace qv::mail {

TSendMailObject::TSendMailObject()
    : TInterfacedObject("TSendMailObject") {}

TSendMailObject::~TSendMailObject() = default;

HRESULT TSendMailObject::handOutSelf(IQV_SendMail **self) {
    if (!self) {
        QvSetErrorMessage(u"QV_SendMail: a setter was called without a place for its result");
        return E_POINTER;
    }
    AddRef();
    *self = this;
    return S_OK;
}

HRESULT TSendMailObject::store(std::string TMailValues::*field, BSTR value, IQV_SendMail **self) {
    const HRESULT hr = QvGuard([&] { FValues.*field = QvUtf16ToUtf8(QvBstrView(value)); });
    return Failed(hr) ? hr : handOutSelf(self);
}

HRESULT TSendMailObject::SetSMTPServer(BSTR value, IQV_SendMail **self) {
    return store(&TMailValues::smtpServer, value, self);
}
HRESULT TSendMailObject::SetSMTPPort(std::int32_t value, IQV_SendMail **self) {
    FValues.smtpPort = value;
    return handOutSelf(self);
}
HRESULT TSendMailObject::SetSMTPUserName(BSTR value, IQV_SendMail **self) {
    return store(&TMailValues::smtpUserName, value, self);
}
HRESULT TSendMailObject::SetSMTPPassword(BSTR value, IQV_SendMail **self) {
    return store(&TMailValues::smtpPassword, value, self);
}
HRESULT TSendMailObject::SetFromName(BSTR value, IQV_SendMail **self) {
    return store(&TMailValues::fromName, value, self);
}
HRESULT TSendMailObject::SetFromAddress(BSTR value, IQV_SendMail **self) {
    return store(&TMailValues::fromAddress, value, self);
}
HRESULT TSendMailObject::SetReplyAddress(BSTR value, IQV_SendMail **self) {
    return store(&TMailValues::replyAddress, value, self);
}
HRESULT TSendMailObject::SetToAddresses(BSTR value, IQV_SendMail **self) {
    return store(&TMailValues::toAddresses, value, self);
}
HRESULT TSendMailObject::SetCCAddresses(BSTR value, IQV_SendMail **self) {
    return store(&TMailValues::ccAddresses, value, self);
}
HRESULT TSendMailObject::SetBCCAddresses(BSTR value, IQV_SendMail **self) {
    return store(&TMailValues::bccAddresses, value, self);
}
HRESULT TSendMailObject::SetSubject(BSTR value, IQV_SendMail **self) {
    return store(&TMailValues::subject, value, self);
}
HRESULT TSendMailObject::SetEmailBody(BSTR value, IQV_SendMail **self) {
    return store(&TMailValues::emailBody, value, self);
}
HRESULT TSendMailObject::SetAttachments(BSTR value, IQV_SendMail **self) {
    return store(&TMailValues::attachments, value, self);
}

HRESULT TSendMailObject::Exec(bool send, bool trace) {
    return QvGuard([&] {
        const TComposedMail mail = compose(FValues, systemComposeEnv());
        const TSmtpSettings settings{FValues.smtpServer, FValues.smtpPort, FValues.smtpUserName,
                                     FValues.smtpPassword};
        if (!send) {
            // A dry run shows what would go out; the message holds no credential.
            if (trace)
                std::fwrite(mail.bytes.data(), 1, mail.bytes.size(), stderr);
            return;
        }
        if (!FTransport)
            FTransport = std::make_unique<TSmtpTransport>();
        FTransport->send(settings, mail, trace);
    });
}

} // namespace qv::mail

extern "C" QV_EXPORT HRESULT QV_CALL QV_SendMailIntf(IQV_SendMail **result) {
    if (!result)
        return E_POINTER;
    *result = nullptr;
    return QvGuard([&] {
        auto *mail = new qv::mail::TSendMailObject;
        mail->AddRef();
        *result = mail;
    });
}
