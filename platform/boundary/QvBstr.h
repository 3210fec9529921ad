// Wide strings that cross the library boundary (BSTR layout): UTF-16 text
// preceded by its length in bytes as a 32-bit value, NUL-terminated. A null
// pointer is the empty text. Whoever allocates frees; a callee copies.
#pragma once

#include "QvBoundary.h"

#include <cstddef>
#include <string>
#include <string_view>

using BSTR = char16_t *;

QV_EXPORT BSTR QvSysAllocStringLen(const char16_t *text, std::uint32_t length);
QV_EXPORT void QvSysFreeString(BSTR text);
QV_EXPORT std::uint32_t QvSysStringLen(const char16_t *text);

// The text of a BSTR as a view; null gives an empty view.
inline std::u16string_view QvBstrView(const char16_t *text) {
    return text ? std::u16string_view(text, QvSysStringLen(text)) : std::u16string_view();
}

// One BSTR for the duration of one call: allocated from the text, freed when
// the scope ends. An empty text is passed as null.
class QV_EXPORT TWideString {
public:
    explicit TWideString(std::u16string_view text);
    ~TWideString();
    TWideString(const TWideString &) = delete;
    TWideString &operator=(const TWideString &) = delete;

    BSTR get() const { return FText; }

private:
    BSTR FText = nullptr;
};

// A constant text in BSTR layout, as static data that nobody allocates or frees.
template <std::size_t N> struct TConstBstr {
    std::uint32_t FBytes;
    char16_t FText[N];

    constexpr explicit TConstBstr(const char16_t (&text)[N])
        : FBytes(static_cast<std::uint32_t>((N - 1) * sizeof(char16_t)))
        , FText{} {
        for (std::size_t i = 0; i < N; ++i)
            FText[i] = text[i];
    }
    BSTR get() const { return const_cast<BSTR>(FText); }
};

// UTF-8 <-> UTF-16 for the Qt-free parts (messages, mail values).
QV_EXPORT std::u16string QvUtf8ToUtf16(std::string_view text);
QV_EXPORT std::string QvUtf16ToUtf8(std::u16string_view text);
