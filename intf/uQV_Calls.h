// The harness's typed wrappers around both boundaries: texts are converted
// for each call, and a failed HRESULT becomes an ELibraryError that carries
// the library's message.
#pragma once

#include "QvComPtr.h"
#include "uQV_Dll.h"

#include <QString>

// Throws ELibraryError with the message left in the error slot.
void OleCheck(HRESULT hr);

class TEditorRef {
public:
    TEditorRef() = default;
    explicit TEditorRef(TComPtr<IRVEditor> editor)
        : FEditor(std::move(editor)) {}

    // A new editor from a new factory; the factory reference is released.
    static TEditorRef Create();

    void RVE_SetParent(std::int32_t handle, std::int32_t left, std::int32_t top, std::int32_t width,
                       std::int32_t height) const;
    void RVE_Close() const;
    void RVE_Load(const QString &path) const;
    void RVE_FieldValues(const QString &fields) const;
    void RVE_SetTitle(const QString &title) const;
    void RVE_SetAuthor(const QString &author) const;
    void RVE_Save(const QString &path) const;

    explicit operator bool() const { return bool(FEditor); }
    void reset() { FEditor.reset(); }

private:
    TComPtr<IRVEditor> FEditor;
};

class TSendMailRef {
public:
    TSendMailRef() = default;
    explicit TSendMailRef(TComPtr<IQV_SendMail> mail)
        : FMail(std::move(mail)) {}

    static TSendMailRef Create();

    TSendMailRef SetSMTPServer(const QString &value) const;
    TSendMailRef SetSMTPPort(std::int32_t value) const;
    TSendMailRef SetSMTPUserName(const QString &value) const;
    TSendMailRef SetSMTPPassword(const QString &value) const;
    TSendMailRef SetFromName(const QString &value) const;
    TSendMailRef SetFromAddress(const QString &value) const;
    TSendMailRef SetReplyAddress(const QString &value) const;
    TSendMailRef SetToAddresses(const QString &value) const;
    TSendMailRef SetCCAddresses(const QString &value) const;
    TSendMailRef SetBCCAddresses(const QString &value) const;
    TSendMailRef SetSubject(const QString &value) const;
    TSendMailRef SetEmailBody(const QString &value) const;
    TSendMailRef SetAttachments(const QString &value) const;
    void Exec(bool send, bool trace) const;

    explicit operator bool() const { return bool(FMail); }

private:
    using TTextSetter = HRESULT (QV_CALL IQV_SendMail::*)(BSTR, IQV_SendMail **);
    TSendMailRef set(TTextSetter setter, const QString &value) const;

    TComPtr<IQV_SendMail> FMail;
};
