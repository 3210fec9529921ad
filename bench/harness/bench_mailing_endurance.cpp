// Endurance of the mailing run with the real libraries: 10,000 memo records
// in runs of 1,000, printing the peak and current resident memory after each
// run, and the leak report at the end. Memory must stay flat across runs.
//
//   bench_mailing_endurance [records-per-run=1000] [runs=10]
#include "QvLeakReport.h"
#include "uApplication.h"
#include "uOutputFiles.h"
#include "uQV_ZIrurMainform.h"

#include <QDesktopServices>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPlainTextEdit>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>

namespace {
// VmHWM (peak) and VmRSS (current) of this process, in KiB.
std::pair<long, long> ResidentKiB() {
    // From "VmRSS:     5120 kB" mid(6) cuts the label, trimmed leaves "5120 kB" and the first part
    // gives 5120. A value stays -1 when the file cannot be opened or its line is absent.
    QFile status(QStringLiteral("/proc/self/status"));
    long peak = -1;
    long now = -1;
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : status.readAll().split('\n')) {
            if (line.startsWith("VmHWM:"))
                peak = line.mid(6).trimmed().split(' ').value(0).toLong();
            else if (line.startsWith("VmRSS:"))
                now = line.mid(6).trimmed().split(' ').value(0).toLong();
        }
    }
    return {peak, now};
}

// Takes the place of the desktop's handler for file URLs and counts the requests, so that no file
// manager is started.
class TFolderSink : public QObject {
    Q_OBJECT
public slots:
    void open(const QUrl &) { ++opened; }

public:
    int opened = 0;
};
} // namespace

int main(int argc, char **argv) {
    // Must be set before TApplication is built, because Qt chooses its platform plugin in that
    // constructor.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir root;
    if (!root.isValid())
        return 2;
    // Also creates the Mailing folder that the template is copied into below; QFile::copy makes no
    // folders itself.
    QDir(root.path()).mkpath(QStringLiteral("Quorvane/Mailing/out"));
    // From here on cTemplateDir and cOutputDir, which ask for the home directory at each call,
    // point into the temporary folder.
    qputenv("HOME", root.path().toUtf8());

    TApplication app(argc, argv);
    // An argument that is no number becomes 0, which means no records, or below no runs.
    const int perRun = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 1000;
    const int runs = argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 10;
    QFile::copy(QStringLiteral(QV_DEMO_TEMPLATE), cTemplateDir());

    TFolderSink sink;
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &sink, "open");
    QString failure;
    app.setExceptionSink([&failure](const QString &message) { failure = message; });

    QStringList records;
    // Names repeat after N99, but the output files stay distinct because their names carry the
    // record index.
    for (int i = 0; i < perRun; ++i)
        records.append(QStringLiteral("Anrede=Hallo|Name=N%1").arg(i % 100));
    {
        // The form lives in this inner block so that its editor is dropped before the leak report
        // is made.
        TMainform form;
        form.Memo1->setPlainText(records.join(QLatin1Char('\n')));
        std::printf("run  records  seconds  peak_KiB  now_KiB\n");
        for (int run = 1; run <= runs; ++run) {
            QElapsedTimer clock;
            clock.start();
            form.btnMailingClick();
            const auto [peak, now] = ResidentKiB();
            // The second column is the running total: run 3 with 1000 records a run prints 3000.
            std::printf("%3d  %7d  %7.1f  %8ld  %7ld\n", run, run * perRun,
                        double(clock.elapsed()) / 1000.0, peak, now);
            std::fflush(stdout);
            if (!failure.isEmpty()) {
                std::printf("run %d failed: %s\n", run, qPrintable(failure));
                break;
            }
        }
    }
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    const QString leaks = QvLeakReportText();
    std::printf("folder opened %d times; leak report: %s\n", sink.opened,
                leaks.isEmpty() ? "none" : qPrintable(leaks));
    return leaks.isEmpty() && failure.isEmpty() ? 0 : 1;
}

#include "bench_mailing_endurance.moc"
