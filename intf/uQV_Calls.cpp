/*
 * Carries the harness's calls across to the editor and mail libraries. Each call runs the same
 * way: a text argument becomes a wide string that lives for the call, the interface method runs,
 * and OleCheck turns a failed HRESULT into an exception. Where an object should come back,
 * NeedObject also refuses a null one before it is wrapped. A ref has to be filled, as Create does,
 * before its other methods are used, because they go straight to the held interface.
 */
#include "uQV_Calls.h"
#include "QvErrorSlot.h"
#include "QvSysUtils.h"

namespace {
// The view points into the QString's own buffer, so it holds only while text lives unchanged. The
// explicit length keeps embedded NULs in the view.
std::u16string_view Utf16(const QString &text) {
    return {reinterpret_cast<const char16_t *>(text.utf16()), std::size_t(text.size())};
}

// Catches a call that reports success but leaves the out pointer null. It runs after OleCheck, so
// a failure with its own message is reported first.
void NeedObject(const void *object, const char *what) {
    if (!object)
        throw ELibraryError(QStringLiteral("%1 returned no object").arg(QLatin1String(what)));
}
} // namespace

void OleCheck(HRESULT hr) {
    if (Succeeded(hr))
        return;
    const std::u16string message = QvTakeErrorMessage();
    // With no message in the slot the code itself is shown, as eight hex digits padded with zeros:
    // E_FAIL reads 0x80004005.
    if (message.empty())
        throw ELibraryError(QStringLiteral("Library call failed (HRESULT 0x%1)")
                                .arg(static_cast<std::uint32_t>(hr), 8, 16, QLatin1Char('0')));
    throw ELibraryError(QString::fromStdU16String(message));
}

TEditorRef TEditorRef::Create() {
    TComPtr<IQV_ZIrur> factory;
    OleCheck(QV_ZIrurIntf(factory.put()));
    NeedObject(factory.get(), "QV_ZIrurIntf");
    TComPtr<IRVEditor> editor;
    OleCheck(factory->Editor(editor.put()));
    NeedObject(editor.get(), "IQV_ZIrur.Editor");
    return TEditorRef(std::move(editor));
}

void TEditorRef::RVE_SetParent(std::int32_t handle, std::int32_t left, std::int32_t top,
                               std::int32_t width, std::int32_t height) const {
    OleCheck(FEditor->RVE_SetParent(handle, left, top, width, height));
}

// Does not drop the reference: FEditor holds the editor until reset() or destruction.
void TEditorRef::RVE_Close() const {
    OleCheck(FEditor->RVE_Close());
}

void TEditorRef::RVE_Load(const QString &path) const {
    // The caller owns the BSTR, so it sits in a named local that outlives the call.
    const TWideString text(Utf16(path));
    OleCheck(FEditor->RVE_Load(text.get()));
}

void TEditorRef::RVE_FieldValues(const QString &fields) const {
    const TWideString text(Utf16(fields));
    OleCheck(FEditor->RVE_FieldValues(text.get()));
}

void TEditorRef::RVE_SetTitle(const QString &title) const {
    const TWideString text(Utf16(title));
    OleCheck(FEditor->RVE_SetTitle(text.get()));
}

void TEditorRef::RVE_SetAuthor(const QString &author) const {
    const TWideString text(Utf16(author));
    OleCheck(FEditor->RVE_SetAuthor(text.get()));
}

void TEditorRef::RVE_Save(const QString &path) const {
    const TWideString text(Utf16(path));
    OleCheck(FEditor->RVE_Save(text.get()));
}

TSendMailRef TSendMailRef::Create() {
    TComPtr<IQV_SendMail> mail;
    OleCheck(QV_SendMailIntf(mail.put()));
    NeedObject(mail.get(), "QV_SendMailIntf");
    return TSendMailRef(std::move(mail));
}

// All text setters come through here; setter picks the interface method. The returned ref counts
// the same mail object, so a value set through one ref is in force for every copy, even when the
// result is ignored.
TSendMailRef TSendMailRef::set(TTextSetter setter, const QString &value) const {
    const TWideString text(Utf16(value));
    TComPtr<IQV_SendMail> self;
    OleCheck((FMail.get()->*setter)(text.get(), self.put()));
    NeedObject(self.get(), "IQV_SendMail setter");
    return TSendMailRef(std::move(self));
}

TSendMailRef TSendMailRef::SetSMTPServer(const QString &value) const {
    return set(&IQV_SendMail::SetSMTPServer, value);
}

// Repeats the steps of set(), whose setter type takes only a BSTR.
TSendMailRef TSendMailRef::SetSMTPPort(std::int32_t value) const {
    TComPtr<IQV_SendMail> self;
    OleCheck(FMail->SetSMTPPort(value, self.put()));
    NeedObject(self.get(), "IQV_SendMail.SetSMTPPort");
    return TSendMailRef(std::move(self));
}

TSendMailRef TSendMailRef::SetSMTPUserName(const QString &value) const {
    return set(&IQV_SendMail::SetSMTPUserName, value);
}
TSendMailRef TSendMailRef::SetSMTPPassword(const QString &value) const {
    return set(&IQV_SendMail::SetSMTPPassword, value);
}
TSendMailRef TSendMailRef::SetFromName(const QString &value) const {
    return set(&IQV_SendMail::SetFromName, value);
}
TSendMailRef TSendMailRef::SetFromAddress(const QString &value) const {
    return set(&IQV_SendMail::SetFromAddress, value);
}
TSendMailRef TSendMailRef::SetReplyAddress(const QString &value) const {
    return set(&IQV_SendMail::SetReplyAddress, value);
}
TSendMailRef TSendMailRef::SetToAddresses(const QString &value) const {
    return set(&IQV_SendMail::SetToAddresses, value);
}
TSendMailRef TSendMailRef::SetCCAddresses(const QString &value) const {
    return set(&IQV_SendMail::SetCCAddresses, value);
}
TSendMailRef TSendMailRef::SetBCCAddresses(const QString &value) const {
    return set(&IQV_SendMail::SetBCCAddresses, value);
}
TSendMailRef TSendMailRef::SetSubject(const QString &value) const {
    return set(&IQV_SendMail::SetSubject, value);
}
TSendMailRef TSendMailRef::SetEmailBody(const QString &value) const {
    return set(&IQV_SendMail::SetEmailBody, value);
}
TSendMailRef TSendMailRef::SetAttachments(const QString &value) const {
    return set(&IQV_SendMail::SetAttachments, value);
}

void TSendMailRef::Exec(bool send, bool trace) const {
    OleCheck(FMail->Exec(send, trace));
}
