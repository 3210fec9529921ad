// Renders RTF (or .rvf) files to PDF through the editor library's entry
// function, as the harness does: one editor, RVE_Load and RVE_Save per file.
// For comparing our layout with another renderer's (bench/fidelity/).
//   zirur_topdf OUTDIR FILE...   writes OUTDIR/<base name>.pdf for each file
// A file that fails is named with the library's message; the others go on.
#include "QvComPtr.h"
#include "QvErrorSlot.h"
#include "uQV_Dll.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>

#include <cstdio>
#include <exception>
#include <stdexcept>

namespace {

// A failed call becomes an exception with the library's message.
void check(HRESULT hr) {
    if (Succeeded(hr))
        return;
    const std::u16string message = QvTakeErrorMessage();
    throw std::runtime_error(message.empty() ? std::string("failed without a message")
                                             : QString::fromStdU16String(message).toStdString());
}

// Calls a method that takes one text.
void callWithText(IRVEditor &editor, HRESULT (QV_CALL IRVEditor::*method)(BSTR),
                  const QString &text) {
    const TWideString wide(std::u16string_view(reinterpret_cast<const char16_t *>(text.utf16()),
                                               static_cast<std::size_t>(text.size())));
    check((editor.*method)(wide.get()));
}

int run(const QStringList &args) {
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: zirur_topdf OUTDIR FILE...\n");
        return 2;
    }
    const QDir outDir(args[0]);
    QDir().mkpath(outDir.path());
    TComPtr<IQV_ZIrur> factory;
    check(QV_ZIrurIntf(factory.put()));
    TComPtr<IRVEditor> editor;
    check(factory->Editor(editor.put()));
    IRVEditor &rve = *editor.get();
    int failed = 0;
    for (const QString &path : args.mid(1)) {
        try {
            callWithText(rve, &IRVEditor::RVE_Load, path);
            callWithText(
                rve, &IRVEditor::RVE_Save,
                outDir.filePath(QFileInfo(path).completeBaseName() + QStringLiteral(".pdf")));
        } catch (const std::exception &e) {
            ++failed;
            std::fprintf(stderr, "zirur_topdf: %s: %s\n", qPrintable(path), e.what());
        }
    }
    check(rve.RVE_Close());
    return failed == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    try {
        return run(QApplication::arguments().mid(1));
    } catch (const std::exception &e) {
        std::fprintf(stderr, "zirur_topdf: %s\n", e.what());
        return 1;
    }
}
