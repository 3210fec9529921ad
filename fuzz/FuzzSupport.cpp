#include "FuzzSupport.h"

#include "model/ZDocument.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QTextDocument>

#include <sanitizer/lsan_interface.h>

namespace qvfuzz {

void ensureApplication() {
    if (QCoreApplication::instance())
        return;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Corrupt pictures are expected here; their warnings would drown the log.
    qputenv("QT_LOGGING_RULES", "qt.gui.imageio*=false");
    static int argc = 1;
    static char name[] = "qv_fuzzer";
    static char *argv[] = {name, nullptr};
    // Lives until the process ends, as libFuzzer never returns.
    new QGuiApplication(argc, argv);
    // fontconfig keeps the blocks of its configuration, once per process, when
    // Qt first asks for fonts: that happens here, outside the leak check, so
    // the runs need no suppressions (they would need allocation stacks).
    const __lsan::ScopedDisabler outsideLeakCheck;
    (void)QFontDatabase::families();
}

void walk(const qv::zirur::TDocument &document) {
    const QList<qv::zirur::TFieldRange> fields = qv::zirur::collectFields(*document.text());
    for (const qv::zirur::TFieldRange &field : fields)
        (void)qv::zirur::fieldText(*document.text(), field);
    (void)document.text()->toPlainText();
    if (document.header)
        (void)document.header->toPlainText();
    if (document.footer)
        (void)document.footer->toPlainText();
}

} // namespace qvfuzz
