#include "FuzzSupport.h"

#include <QGuiApplication>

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
}

} // namespace qvfuzz
