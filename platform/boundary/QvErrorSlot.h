// The per-thread error slot: a library method that fails leaves its message
// here and returns a failed HRESULT; the caller takes the message.
#pragma once

#include "QvBoundary.h"

#include "QvBstr.h"

#include <exception>
#include <string>
#include <string_view>

QV_EXPORT void QvSetErrorMessage(std::u16string_view message);
// Returns the message left by the last failure on this thread and clears it.
QV_EXPORT std::u16string QvTakeErrorMessage();

// Runs one library method body: an exception becomes E_FAIL plus its message,
// so no C++ exception crosses the boundary.
template <class TBody> HRESULT QvGuard(TBody &&body) noexcept {
    try {
        body();
        return S_OK;
    } catch (const std::exception &e) {
        try {
            QvSetErrorMessage(QvUtf8ToUtf16(e.what()));
        } catch (...) {
        }
        return E_FAIL;
    } catch (...) {
        try {
            QvSetErrorMessage(u"Unknown failure inside the library");
        } catch (...) {
        }
        return E_FAIL;
    }
}
