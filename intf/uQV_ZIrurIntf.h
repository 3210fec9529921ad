// The editor library's interfaces. Text goes as BSTR owned by the caller; an
// out reference is already counted for the receiver. On failure a method
// returns a failed HRESULT and leaves its message in the error slot.
#pragma once

#include "QvBoundary.h"
#include "QvBstr.h"

// {B825384A-FAFA-4C07-8C3B-86097218EF44}
struct IRVEditor : IInterface {
    static constexpr GUID IID = {
        0xB825384A, 0xFAFA, 0x4C07, {0x8C, 0x3B, 0x86, 0x09, 0x72, 0x18, 0xEF, 0x44}};

    // Makes the editor a child of the window behind `handle`, at the rectangle.
    virtual HRESULT QV_CALL RVE_SetParent(std::int32_t handle, std::int32_t left, std::int32_t top,
                                          std::int32_t width, std::int32_t height) = 0;
    // The last call on an editor: detaches and hides its view.
    virtual HRESULT QV_CALL RVE_Close() = 0;
    // Replaces the document by the file's (RTF or .rvf, told by content).
    virtual HRESULT QV_CALL RVE_Load(BSTR path) = 0;
    // key=value lines; fills the merge fields by key, letter case ignored.
    virtual HRESULT QV_CALL RVE_FieldValues(BSTR fields) = 0;
    virtual HRESULT QV_CALL RVE_SetTitle(BSTR title) = 0;
    virtual HRESULT QV_CALL RVE_SetAuthor(BSTR author) = 0;
    // Writes the document in the format the extension names; replaces the file.
    virtual HRESULT QV_CALL RVE_Save(BSTR path) = 0;

protected:
    ~IRVEditor() = default;
};

// {5F2C7E41-3B8A-4D16-9E0C-7A41D2B6C913}
struct IQV_ZIrur : IInterface {
    static constexpr GUID IID = {
        0x5F2C7E41, 0x3B8A, 0x4D16, {0x9E, 0x0C, 0x7A, 0x41, 0xD2, 0xB6, 0xC9, 0x13}};

    // Creates a new editor; out: a counted reference, never null on success.
    virtual HRESULT QV_CALL Editor(IRVEditor **editor) = 0;

protected:
    ~IQV_ZIrur() = default;
};
