// A program of another project that uses the installed libraries: it sees
// only the installed headers and links only what pkg-config or find_package
// gives. Prints OK when every call through both boundaries did what the
// headers promise; otherwise says which call failed and exits 1.
#include "QvErrorSlot.h"
#include "uQV_Dll.h"

#include <cstdio>
#include <string>

namespace {

bool check(HRESULT hr, const char *call) {
    if (Succeeded(hr))
        return true;
    std::fprintf(stderr, "FAIL: %s returned 0x%08X: %s\n", call, static_cast<unsigned>(hr),
                 QvUtf16ToUtf8(QvTakeErrorMessage()).c_str());
    return false;
}

bool probeEditor() {
    IQV_ZIrur *factory = nullptr;
    if (!check(QV_ZIrurIntf(&factory), "QV_ZIrurIntf"))
        return false;
    IRVEditor *editor = nullptr;
    const bool created = check(factory->Editor(&editor), "Editor");
    factory->Release();
    if (!created)
        return false;
    TWideString title(u"Probe");
    bool ok = check(editor->RVE_SetTitle(title.get()), "RVE_SetTitle");
    // A failure must come back as a failed HRESULT with its message in the
    // slot, not as an exception through the boundary.
    TWideString missing(u"/nonexistent/probe.rtf");
    if (ok && Succeeded(editor->RVE_Load(missing.get()))) {
        std::fprintf(stderr, "FAIL: RVE_Load of a missing file succeeded\n");
        ok = false;
    } else if (ok && QvTakeErrorMessage().empty()) {
        std::fprintf(stderr, "FAIL: RVE_Load failed without a message\n");
        ok = false;
    }
    ok = check(editor->RVE_Close(), "RVE_Close") && ok;
    editor->Release();
    return ok;
}

bool probeMail() {
    IQV_SendMail *mail = nullptr;
    if (!check(QV_SendMailIntf(&mail), "QV_SendMailIntf"))
        return false;
    IQV_SendMail *self = nullptr;
    TWideString subject(u"Probe");
    bool ok = check(mail->SetSubject(subject.get(), &self), "SetSubject");
    if (ok && self != mail) {
        std::fprintf(stderr, "FAIL: SetSubject handed out another object\n");
        ok = false;
    }
    if (self)
        self->Release();
    mail->Release();
    return ok;
}

} // namespace

int main() {
    const bool editorOk = probeEditor();
    const bool mailOk = probeMail();
    if (!editorOk || !mailOk)
        return 1;
    std::puts("OK");
    return 0;
}
