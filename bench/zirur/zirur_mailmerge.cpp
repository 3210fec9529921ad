// A small timing and memory CLI around the mail-merge record.
//   zirur_mailmerge time N [T]       records per second over N records (PDF + HTML)
//   zirur_mailmerge memory N [T]     peak memory (VmHWM) at 100, 1000, 10000, ... records
//     T: rtf or rvf (the generated letter in that format) or the path of a template file
//   zirur_mailmerge export DIR N     the filled RTF of N records, for other programs
//   zirur_mailmerge parse MB [record]  RTF parse throughput on a generated file, and
//                                      building the document (not with "record")
#include "MailMerge.h"

#include "DocumentIo.h"
#include "model/ZDocument.h"
#include "rtf/RtfReader.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTextDocument>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <vector>

using namespace qv::zirur;

namespace {

int usage() {
    std::fprintf(stderr, "usage: zirur_mailmerge time N [rtf|rvf|FILE] | memory N [rtf|rvf|FILE] | "
                         "export DIR N | parse MB [record]\n");
    return 2;
}

int run(const QStringList &args) {
    if (args.size() < 2)
        return usage();
    const QString mode = args[0];
    QTemporaryDir work;
    const auto templates = qvbench::writeTemplates(work.path());
    const QString choice = args.value(2);
    const QString templatePath = choice == QLatin1String("rvf") ? templates.second
                                 : QFileInfo::exists(choice)    ? choice
                                                                : templates.first;
    if (mode == QLatin1String("time") || mode == QLatin1String("memory")) {
        const int count = args[1].toInt();
        if (count <= 0)
            return usage();
        // Warm-up: fonts and caches are built once per process.
        qvbench::mailMergeRecord(templatePath, 0, work.path());
        QElapsedTimer timer;
        timer.start();
        int next = 100;
        for (int n = 1; n <= count; ++n) {
            qvbench::mailMergeRecord(templatePath, n, work.path());
            if (mode == QLatin1String("memory") && n == next) {
                const auto [peak, current] = qvbench::memoryKb();
                std::printf("records %6d  VmHWM %7lld kB  VmRSS %7lld kB\n", n,
                            static_cast<long long>(peak), static_cast<long long>(current));
                std::fflush(stdout);
                next *= 10;
            }
        }
        const double ms = static_cast<double>(timer.nsecsElapsed()) / 1e6;
        std::printf("%d records from %s: %.3f ms per record (PDF + HTML), %.1f records/s\n", count,
                    qPrintable(QFileInfo(templatePath).fileName()), ms / count,
                    count * 1000.0 / ms);
        return 0;
    }
    if (mode == QLatin1String("export")) {
        const int count = args.value(2).toInt();
        if (count <= 0)
            return usage();
        QDir().mkpath(args[1]);
        for (int n = 1; n <= count; ++n) {
            const auto document = loadDocument(templatePath);
            fillFields(*document->text(), qvbench::recordValues(n));
            saveDocument(*document,
                         QDir(args[1]).filePath(
                             QStringLiteral("record-%1.rtf").arg(n, 5, 10, QLatin1Char('0'))));
        }
        return 0;
    }
    if (mode == QLatin1String("parse")) {
        const int megabytes = args[1].toInt();
        if (megabytes <= 0)
            return usage();
        // "record": only the first step, for profiling it.
        const bool recordOnly = args.value(2) == QLatin1String("record");
        const QByteArray rtf = qvbench::generatedRtf(qsizetype(megabytes) * 1024 * 1024);
        readRtf(rtf, QStringLiteral("warm-up.rtf"));
        // Reading into the reader's record, and building the editable
        // document from it, timed apart: the second is Qt's text insertion.
        // The median of several rounds, as the machine may be shared.
        const int rounds = 9;
        std::vector<double> parseS, buildS;
        for (int i = 0; i < rounds; ++i) {
            QElapsedTimer timer;
            timer.start();
            TRtfParse parsed = parseRtf(rtf, QStringLiteral("generated.rtf"));
            parseS.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e9);
            if (recordOnly)
                continue;
            timer.restart();
            const auto document = std::move(parsed).build();
            buildS.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e9);
        }
        const double mb = static_cast<double>(rtf.size()) / 1e6;
        const auto median = [](std::vector<double> &v) {
            std::sort(v.begin(), v.end());
            return v[v.size() / 2];
        };
        const double parse = median(parseS);
        std::printf("RTF parse: %.1f MB in %.3f s (median of %d, best %.3f s): %.1f MB/s\n", mb,
                    parse, rounds, parseS.front(), mb / parse);
        if (!recordOnly) {
            const double build = median(buildS);
            std::printf("Document build: %.3f s (median); parse and build: %.1f MB/s\n", build,
                        mb / (parse + build));
        }
        return 0;
    }
    return usage();
}

} // namespace

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    try {
        return run(QApplication::arguments().mid(1));
    } catch (const std::exception &e) {
        std::fprintf(stderr, "zirur_mailmerge: %s\n", e.what());
        return 1;
    }
}
