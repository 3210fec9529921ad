// One mail-merge cycle through the editor library's exported entry function,
// in a process of its own so its peak memory is its alone: load a document,
// fill its fields, save it as PDF and HTML.
//   zirur_cycle DOCUMENT OUT_DIR
// Prints one line: "<loaded|refused> ms=<time> peak_kb=<ru_maxrss> <message>"
// (peak_kb: the process's peak resident memory) and exits 0 when the cycle
// ran or the load was refused with a message, 1 when anything else failed.
// Outside the sanitizers its data is capped at the budget of one cycle
// (RLIMIT_DATA, 512 MB): a document that needs more fails here, whatever
// the peak it reaches, instead of passing on a machine with room to spare.
#include "EntryCalls.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <cstdio>

#include <sys/resource.h>

using namespace zirurentry;

namespace {

// Not under the sanitizers: their shadow memory counts as data.
[[maybe_unused]] constexpr rlim_t cDataBudget = rlim_t(512) << 20;

// VmHWM, not getrusage's ru_maxrss: that one survives execve and so holds
// the peak of the process that started this one.
long peakKb() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return -1;
}

int report(const char *result, const QElapsedTimer &timer, const QString &message) {
    std::printf("%s ms=%lld peak_kb=%ld %s\n", result, static_cast<long long>(timer.elapsed()),
                peakKb(), qPrintable(message));
    return 0;
}

int cycle(const QString &document, const QString &outDir) {
    const TComPtr<IRVEditor> editor = newEditor();
    if (!editor) {
        std::fprintf(stderr, "zirur_cycle: no editor from the library\n");
        return 1;
    }
    QElapsedTimer timer;
    timer.start();
    const QString loadFailure = messageOf(editor->RVE_Load(TText(document).get()));
    if (!loadFailure.isEmpty())
        return report("refused", timer, loadFailure);
    const QDir out(outDir);
    const QString steps[] = {QStringLiteral("fill"), out.filePath(QStringLiteral("cycle.pdf")),
                             out.filePath(QStringLiteral("cycle.html"))};
    for (const QString &step : steps) {
        const QString failure =
            messageOf(step == QLatin1String("fill")
                          ? editor->RVE_FieldValues(TText(QStringLiteral("Name=Zorez")).get())
                          : editor->RVE_Save(TText(step).get()));
        if (!failure.isEmpty()) {
            std::fprintf(stderr, "zirur_cycle: %s failed: %s\n", qPrintable(step),
                         qPrintable(failure));
            return 1;
        }
    }
    return report("loaded", timer, QString());
}

} // namespace

int main(int argc, char **argv) {
#ifndef QV_SANITIZED
    const rlimit cap{cDataBudget, cDataBudget};
    if (setrlimit(RLIMIT_DATA, &cap) != 0) {
        std::perror("zirur_cycle: setrlimit(RLIMIT_DATA)");
        return 1;
    }
#endif
    QApplication app(argc, argv);
    const QStringList args = QApplication::arguments();
    if (args.size() != 3) {
        std::fprintf(stderr, "usage: zirur_cycle DOCUMENT OUT_DIR\n");
        return 2;
    }
    return cycle(args[1], args[2]);
}
