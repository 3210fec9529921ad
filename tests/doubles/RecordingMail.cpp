// The mail library's double: logs every call; each setter returns itself.
#include "QvComPtr.h"
#include "QvErrorSlot.h"
#include "RecordingInternals.h"
#include "RecordingLibraries.h"
#include "uQV_Dll.h"

#include <stdexcept>

namespace rec {
namespace {
using detail::Record;
using detail::Text;

// Sends nothing. The setters share Set, which logs the call and hands the object back with a
// reference of its own; Exec logs its flags and returns only a result code.
class TMailDouble final : public TInterfacedObject<TMailDouble, IQV_SendMail> {
public:
    TMailDouble()
        : TInterfacedObject("TMailDouble") {}
    // Written past Record, so it is not counted and no failure plan can make the destructor throw.
    ~TMailDouble() override { rec::Calls().append(QStringLiteral("mail.destroyed")); }

    HRESULT QV_CALL SetSMTPServer(BSTR v, IQV_SendMail **s) override {
        return Set("SetSMTPServer", Text(v), s);
    }
    // The port arrives as a number and is logged in decimal, for example "SetSMTPPort(587)".
    HRESULT QV_CALL SetSMTPPort(std::int32_t v, IQV_SendMail **s) override {
        return Set("SetSMTPPort", QString::number(v), s);
    }
    HRESULT QV_CALL SetSMTPUserName(BSTR v, IQV_SendMail **s) override {
        return Set("SetSMTPUserName", Text(v), s);
    }
    HRESULT QV_CALL SetSMTPPassword(BSTR v, IQV_SendMail **s) override {
        return Set("SetSMTPPassword", Text(v), s);
    }
    HRESULT QV_CALL SetFromName(BSTR v, IQV_SendMail **s) override {
        return Set("SetFromName", Text(v), s);
    }
    HRESULT QV_CALL SetFromAddress(BSTR v, IQV_SendMail **s) override {
        return Set("SetFromAddress", Text(v), s);
    }
    HRESULT QV_CALL SetReplyAddress(BSTR v, IQV_SendMail **s) override {
        return Set("SetReplyAddress", Text(v), s);
    }
    HRESULT QV_CALL SetToAddresses(BSTR v, IQV_SendMail **s) override {
        return Set("SetToAddresses", Text(v), s);
    }
    HRESULT QV_CALL SetCCAddresses(BSTR v, IQV_SendMail **s) override {
        return Set("SetCCAddresses", Text(v), s);
    }
    HRESULT QV_CALL SetBCCAddresses(BSTR v, IQV_SendMail **s) override {
        return Set("SetBCCAddresses", Text(v), s);
    }
    HRESULT QV_CALL SetSubject(BSTR v, IQV_SendMail **s) override {
        return Set("SetSubject", Text(v), s);
    }
    HRESULT QV_CALL SetEmailBody(BSTR v, IQV_SendMail **s) override {
        return Set("SetEmailBody", Text(v), s);
    }
    HRESULT QV_CALL SetAttachments(BSTR v, IQV_SendMail **s) override {
        return Set("SetAttachments", Text(v), s);
    }
    HRESULT QV_CALL Exec(bool send, bool trace) override {
        return QvGuard([&] {
            // The flags are spelled out in the order send, trace: send without trace gives
            // "Exec(true,false)".
            Record(QString(), QStringLiteral("Exec(%1,%2)")
                                  .arg(send ? QLatin1String("true") : QLatin1String("false"),
                                       trace ? QLatin1String("true") : QLatin1String("false")));
        });
    }

private:
    // Clears the result first, so it stays null when Record throws. Name and value are inserted in
    // one pass, which leaves a "%1" inside a mail body untouched.
    HRESULT Set(const char *method, const QString &value, IQV_SendMail **self) {
        *self = nullptr;
        return QvGuard([&] {
            Record(QString(), QStringLiteral("%1(%2)").arg(QLatin1String(method), value));
            // Counts the pointer handed out. The object lives until the caller has released this
            // one and the reference from QV_SendMailIntf.
            AddRef();
            *self = this;
        });
    }
};
} // namespace
} // namespace rec

extern "C" HRESULT QV_CALL QV_SendMailIntf(IQV_SendMail **result) {
    *result = nullptr;
    return QvGuard([&] {
        // Recorded before the object exists: a planned failure here leaves nothing to destroy, and
        // no "mail.destroyed" follows.
        rec::detail::Record(QString(), QStringLiteral("QV_SendMailIntf"));
        auto *mail = new rec::TMailDouble;
        mail->AddRef();
        *result = mail;
    });
}
