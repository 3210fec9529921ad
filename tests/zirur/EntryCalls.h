// What a program that binds libQV_ZIrur.so needs to call it: wide texts for
// its BSTR parameters, a new editor from the entry function, and the error
// message of a failed call. Shared by the boundary test and zirur_cycle.
#pragma once

#include "QvComPtr.h"
#include "QvErrorSlot.h"
#include "uQV_Dll.h"

#include <QString>

#include <string>
#include <string_view>

namespace zirurentry {

inline QString fromU16(const std::u16string &text) {
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

// A QString as the library's BSTR parameter, alive as long as this object.
class TText {
public:
    explicit TText(const QString &text)
        : FWide(std::u16string_view(reinterpret_cast<const char16_t *>(text.utf16()),
                                    static_cast<std::size_t>(text.size()))) {}
    BSTR get() const { return FWide.get(); }

private:
    TWideString FWide;
};

// The error message of a failed call, an empty text when it succeeded.
inline QString messageOf(HRESULT hr) {
    if (Succeeded(hr))
        return {};
    const QString message = fromU16(QvTakeErrorMessage());
    return message.isEmpty() ? QStringLiteral("failed without a message") : message;
}

// A new editor, or none when the entry function fails; the factory's
// reference ends here, which the editor must not mind.
inline TComPtr<IRVEditor> newEditor() {
    TComPtr<IQV_ZIrur> factory;
    if (Failed(QV_ZIrurIntf(factory.put())) || !factory)
        return {};
    TComPtr<IRVEditor> editor;
    if (Failed(factory->Editor(editor.put())))
        return {};
    return editor;
}

} // namespace zirurentry
