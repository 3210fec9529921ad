// The binary boundary shared by the harness and both libraries: result codes,
// interface identifiers and the counted base interface. Plain C++, no Qt.
#pragma once

#include <cstdint>

#if defined(_WIN32)
#define QV_CALL __stdcall
#define QV_EXPORT __declspec(dllexport)
#else
#define QV_CALL
#define QV_EXPORT __attribute__((visibility("default")))
#endif

using HRESULT = std::int32_t;

inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002u);
inline constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003u);
inline constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
inline constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu);
inline constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);

constexpr bool Succeeded(HRESULT hr) {
    return hr >= 0;
}
constexpr bool Failed(HRESULT hr) {
    return hr < 0;
}

struct GUID {
    std::uint32_t d1;
    std::uint16_t d2, d3;
    std::uint8_t d4[8];
};
static_assert(sizeof(GUID) == 16, "GUID must keep its 16-byte layout");

constexpr bool operator==(const GUID &a, const GUID &b) {
    if (a.d1 != b.d1 || a.d2 != b.d2 || a.d3 != b.d3)
        return false;
    for (int i = 0; i < 8; ++i)
        if (a.d4[i] != b.d4[i])
            return false;
    return true;
}

// The destructor is protected: objects behind an interface are destroyed by
// their last Release, never by delete through the interface.
struct IInterface {
    static constexpr GUID IID = {0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
    virtual HRESULT QV_CALL QueryInterface(const GUID &iid, void **object) = 0;
    virtual std::uint32_t QV_CALL AddRef() = 0;
    virtual std::uint32_t QV_CALL Release() = 0;

protected:
    ~IInterface() = default;
};
