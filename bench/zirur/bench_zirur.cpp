// Google Benchmark: RTF parse throughput and one mail-merge record.
// Run: QT_QPA_PLATFORM=offscreen bench_zirur (see bench/README.md).
#include "MailMerge.h"

#include "WriterFixtures.h"
#include "export/HtmlWriter.h"
#include "export/PdfWriter.h"
#include "model/ZDocument.h"
#include "rtf/RtfReader.h"

#include <QApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace qv::zirur;

namespace {

QTemporaryDir &workDir() {
    static QTemporaryDir dir;
    return dir;
}

// Reading into the reader's record: the parse proper.
void BM_RtfParse(benchmark::State &state) {
    const QByteArray rtf = qvbench::generatedRtf(state.range(0) * 1024 * 1024);
    for (auto _ : state) {
        TRtfParse parsed = parseRtf(rtf, QStringLiteral("generated.rtf"));
        benchmark::DoNotOptimize(&parsed);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * rtf.size());
}
BENCHMARK(BM_RtfParse)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);

// Reading and building the editable document: what loading a file costs.
void BM_RtfLoad(benchmark::State &state) {
    const QByteArray rtf = qvbench::generatedRtf(state.range(0) * 1024 * 1024);
    for (auto _ : state) {
        auto document = readRtf(rtf, QStringLiteral("generated.rtf"));
        benchmark::DoNotOptimize(document.get());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * rtf.size());
}
BENCHMARK(BM_RtfLoad)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);

// The whole record: load the template file, fill, save PDF and HTML files.
void BM_MailMergeRecord(benchmark::State &state) {
    const auto templates = qvbench::writeTemplates(workDir().path());
    const QString path = state.range(0) == 0 ? templates.first : templates.second;
    state.SetLabel(state.range(0) == 0 ? "template.rtf" : "template.rvf");
    int n = 0;
    for (auto _ : state)
        qvbench::mailMergeRecord(path, n++, workDir().path());
    state.counters["records/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MailMergeRecord)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The writers alone, on a filled letter already in memory.
void BM_WritePdf(benchmark::State &state) {
    auto document = zirurtest::letterTemplate();
    fillFields(*document->text(), qvbench::recordValues(1));
    for (auto _ : state)
        benchmark::DoNotOptimize(writePdf(*document));
}
BENCHMARK(BM_WritePdf)->Unit(benchmark::kMicrosecond);

void BM_WriteHtml(benchmark::State &state) {
    auto document = zirurtest::letterTemplate();
    fillFields(*document->text(), qvbench::recordValues(1));
    for (auto _ : state)
        benchmark::DoNotOptimize(writeHtml(*document));
}
BENCHMARK(BM_WriteHtml)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
