// A small timing and memory CLI around the mail-merge record.
//   zirur_mailmerge time N [T]       records per second over N records (PDF + HTML)
//   zirur_mailmerge memory N [T]     peak memory (VmHWM) at 100, 1000, 10000, ... records
//     T: rtf or rvf (the generated letter in that format) or the path of a template file
//   zirur_mailmerge export DIR N     the filled RTF of N records, for other programs
//   zirur_mailmerge fill TEMPLATE RECORDS.tsv N DIR
//                                    N filled letters as RTF from a template and the
//                                    records of a tab-separated file (taken in turn)
//   zirur_mailmerge convert [--keep] OUTDIR FILE...
//                                    each file loaded and saved as PDF and HTML, timed per
//                                    file after one untimed warm-up, and parsed alone;
//                                    --keep: each letter kept, as the harness's editor keeps it
//   zirur_mailmerge parse MB [record]  RTF parse throughput on a generated file, and
//                                      building the document (not with "record")
#include "MailMerge.h"

#include "DocumentIo.h"
#include "model/ZDocument.h"
#include "rtf/RtfReader.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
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
                         "export DIR N | parse MB [record] | fill TEMPLATE RECORDS.tsv N DIR | "
                         "convert [--keep] OUTDIR FILE...\n");
    return 2;
}

int runFill(const QStringList &args) {
    const int count = args.value(3).toInt();
    if (args.size() != 5 || count <= 0)
        return usage();
    const auto records = qvbench::readRecords(args[2]);
    QDir().mkpath(args[4]);
    for (int n = 1; n <= count; ++n) {
        const auto document = loadDocument(args[1]);
        fillFields(*document, records[(n - 1) % records.size()]);
        saveDocument(*document,
                     QDir(args[4]).filePath(
                         QStringLiteral("letter-%1.rtf").arg(n, 5, 10, QLatin1Char('0'))));
    }
    return 0;
}

// The value a share q (0..1) of the values do not exceed (0.5: the median).
double quantile(std::vector<double> values, double q) {
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    return values[static_cast<std::size_t>(q * static_cast<double>(values.size() - 1))];
}

// Parsing alone (no document built) over the files' bytes, in seconds.
double parseSeconds(const QStringList &files) {
    qint64 ns = 0;
    for (const QString &path : files) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QByteArray bytes = file.readAll();
        QElapsedTimer timer;
        timer.start();
        const TRtfParse parsed = parseRtf(bytes, path);
        ns += timer.nsecsElapsed();
    }
    return static_cast<double>(ns) / 1e9;
}

int runConvert(QStringList args) {
    const bool keep = args.value(1) == QLatin1String("--keep");
    if (keep)
        args.removeAt(1);
    if (args.size() < 3)
        return usage();
    const QString outDir = args[1];
    const QStringList files = args.mid(2);
    QDir().mkpath(outDir);
    QTemporaryDir scratch;
    qvbench::convertLetter(files.front(), scratch.path(), keep); // fonts and caches, untimed
    std::vector<double> totalMs;
    double loadS = 0, pdfS = 0, htmlS = 0, pdfBytes = 0, inBytes = 0;
    int errors = 0;
    for (const QString &path : files) {
        try {
            const auto t = qvbench::convertLetter(path, outDir, keep);
            totalMs.push_back(static_cast<double>(t.loadNs + t.pdfNs + t.htmlNs) / 1e6);
            loadS += static_cast<double>(t.loadNs) / 1e9;
            pdfS += static_cast<double>(t.pdfNs) / 1e9;
            htmlS += static_cast<double>(t.htmlNs) / 1e9;
            pdfBytes += static_cast<double>(t.pdfBytes);
            inBytes += static_cast<double>(QFileInfo(path).size());
        } catch (const std::exception &e) {
            ++errors;
            std::fprintf(stderr, "zirur_mailmerge: %s\n", e.what());
        }
    }
    const double done = std::max<double>(1.0, static_cast<double>(totalMs.size()));
    const double mean = (loadS + pdfS + htmlS) * 1000.0 / done;
    const double loadMBs = inBytes / 1e6 / std::max(loadS, 1e-9);
    const double parseMBs = inBytes / 1e6 / std::max(parseSeconds(files), 1e-9);
    std::printf("RESULT files=%zu errors=%d ms_mean=%.3f ms_median=%.3f ms_p90=%.3f ms_max=%.3f "
                "load_ms=%.3f pdf_ms=%.3f "
                "html_ms=%.3f pdf_bytes_avg=%.0f in_bytes_avg=%.0f load_mbs=%.2f parse_mbs=%.1f\n",
                totalMs.size(), errors, mean, quantile(totalMs, 0.5), quantile(totalMs, 0.9),
                quantile(totalMs, 1.0), loadS * 1000.0 / done, pdfS * 1000.0 / done,
                htmlS * 1000.0 / done, pdfBytes / done, inBytes / done, loadMBs, parseMBs);
    return errors == 0 ? 0 : 1;
}

int run(const QStringList &args) {
    if (args.size() < 2)
        return usage();
    const QString mode = args[0];
    if (mode == QLatin1String("fill"))
        return runFill(args);
    if (mode == QLatin1String("convert"))
        return runConvert(args);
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
            fillFields(*document, qvbench::recordValues(n));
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
        const double parse = quantile(parseS, 0.5);
        std::printf("RTF parse: %.1f MB in %.3f s (median of %d, best %.3f s): %.1f MB/s\n", mb,
                    parse, rounds, *std::min_element(parseS.begin(), parseS.end()), mb / parse);
        if (!recordOnly) {
            const double build = quantile(buildS, 0.5);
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
