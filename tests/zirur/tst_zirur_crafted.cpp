// Crafted documents through the library's entry function: each one loads,
// fills and saves as PDF and HTML, or is refused with a message naming the
// limit and the byte; either way the cycle's process stays under 512 MB of
// peak memory. So does every real document we test with (fixtures, the fuzz
// targets' crafted seeds, both corpora, and the .rvf written from the
// fixtures), which loads or is refused with a message naming the file. Each
// case runs zirur_cycle in a process of its own, under a hard limit on its
// data in the plain build, and reads its report. Time is printed, never
// asserted; ctest's timeout guards hangs.
// QV_CRAFTED_DIR=DIR keeps the documents there, to measure them by hand.
#include "CraftedDocuments.h"
#include "ZError.h"
#include "ZirurTestSupport.h"
#include "model/Budgets.h"
#include "rtf/RtfReader.h"
#include "rvf/RvfWriter.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

using namespace qv::zirur;

namespace {

[[maybe_unused]] constexpr qint64 cMaxPeakKb = 512 * 1024; // checked outside sanitizer builds
constexpr qsizetype c16MB = qsizetype(16) << 20;

#ifdef QV_SANITIZED
// The sanitizers' allocator makes Qt's layout of these documents 20 to 100
// times slower (minutes each). What they check is the code's memory safety,
// so the documents that load are smaller there; their cost near the limits
// is the plain build's to show. Refused documents keep their size.
constexpr qint64 cLoadedShare = 8;
constexpr int cLoadedDepth = cMaxTableDepth - 4; // each level doubles the layout work
#else
constexpr qint64 cLoadedShare = 1;
constexpr int cLoadedDepth = cMaxTableDepth;
#endif

// The picture's side for about `pixels` pixels in `count` pictures.
int sideFor(qint64 pixels, int count) {
    return int(std::sqrt(double(pixels) / count));
}

// What zirur_cycle reported, or why it gave no report.
struct TCycle {
    QString failure; // empty when the process reported
    QString result;  // "loaded" or "refused"
    qint64 peakKb = 0;
    QString message;
};

TCycle failedCycle(const QString &why) {
    TCycle cycle;
    cycle.failure = why;
    return cycle;
}

TCycle runCycle(const QString &document, const QString &outDir) {
    QProcess cycle;
    cycle.start(QCoreApplication::applicationDirPath() + QStringLiteral("/zirur_cycle"),
                {document, outDir});
    if (!cycle.waitForFinished(-1))
        return failedCycle(QStringLiteral("zirur_cycle did not run: ") + cycle.errorString());
    const QString out = QString::fromUtf8(cycle.readAllStandardOutput()).trimmed();
    if (cycle.exitStatus() != QProcess::NormalExit || cycle.exitCode() != 0)
        return failedCycle(QStringLiteral("zirur_cycle ended with %1: ").arg(cycle.exitCode()) +
                           out + QString::fromUtf8(cycle.readAllStandardError()));
    static const QRegularExpression report(
        QStringLiteral("^(loaded|refused) ms=(\\d+) peak_kb=(\\d+) ?(.*)$"));
    const QRegularExpressionMatch match = report.match(out);
    if (!match.hasMatch())
        return failedCycle(QStringLiteral("no report from zirur_cycle: ") + out);
    qInfo("%s: %s in %s ms, peak %lld MB", QTest::currentDataTag(), qPrintable(match.captured(1)),
          qPrintable(match.captured(2)), match.captured(3).toLongLong() / 1024);
    return {QString(), match.captured(1), match.captured(3).toLongLong(), match.captured(4)};
}

// The cycle's peak: in the plain build under the budget; under the
// sanitizers their shadow and quarantine count as well, so there only a
// report is asked for.
bool withinBudget(qint64 peakKb) {
#ifdef QV_SANITIZED
    return peakKb > 0;
#else
    return peakKb > 0 && peakKb < cMaxPeakKb;
#endif
}

void addFiles(const QString &folder, const QString &label) {
    QDirIterator it(folder, {QStringLiteral("*.rtf"), QStringLiteral("*.rvf")}, QDir::Files,
                    QDirIterator::Subdirectories);
    QStringList files;
    while (it.hasNext())
        files << it.next();
    files.sort();
    for (const QString &file : files)
        QTest::newRow(qPrintable(label + QDir(folder).relativeFilePath(file))) << file;
}

} // namespace

class TestZirurCrafted : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cycle_loadsOrRefusesNamingTheLimit_data();
    void cycle_loadsOrRefusesNamingTheLimit();
    void realDocument_cycleStaysInBudget_data();
    void realDocument_cycleStaysInBudget();

private:
    QTemporaryDir FTemp;
    QString FDir;
};

void TestZirurCrafted::initTestCase() {
    QVERIFY(FTemp.isValid());
    FDir = qEnvironmentVariable("QV_CRAFTED_DIR", FTemp.path());
    QVERIFY(QDir().mkpath(FDir));
}

void TestZirurCrafted::cycle_loadsOrRefusesNamingTheLimit_data() {
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<qint64>("limit"); // 0: the document loads

    using namespace crafted;
    const auto row = [](const char *name, const char *file, const QByteArray &bytes, qint64 limit) {
        QTest::newRow(name) << QString::fromLatin1(file) << bytes << limit;
    };
    // The documents that were measured slow or large, and their 16 MB kin.
    row("instruction of 500,000 words", "instruction.rtf", longInstruction(500'000),
        cMaxFieldInstructionChars);
    row("instruction within the limit", "instruction_ok.rtf",
        longInstruction(cMaxFieldInstructionChars / 2 / cLoadedShare - 20), 0);
    row("instruction of 16 MB", "instruction16.rtf", longInstruction(c16MB / 2),
        cMaxFieldInstructionChars);
    row("200 tables of 1000 x 1000 cells", "tables.rvf", declaredTables(200, 1000, 1000),
        cMaxTableCells);
    row("rvf cells within the limit", "tables_ok.rvf",
        declaredTables(10, int(140 / cLoadedShare), 10), 0);
    row("20 RTF rows of 3000 cells", "wide_rows.rtf", wideRows(20, 3000), 128);
    row("RTF cells within the limit", "cells_ok.rtf",
        wideRows(int(cMaxTableCells / 8 / cLoadedShare) - 10, 8), 0);
    row("RTF rows of 128 cells", "cells128.rtf", wideRows(int(100 / cLoadedShare), 128), 0);
    row("RTF cells of 16 MB", "cells16.rtf", wideRows(int(c16MB / 1600), 100), cMaxTableCells);
    row("a long table of rows kept whole", "kept_rows.rtf", keptRows(int(1500 / cLoadedShare)), 0);
    row("60 pictures of 5000 x 5000", "pictures.rtf", rtfPictures(60, 5000, false),
        cMaxPicturePixels);
    row("60 identical pictures of 5000 x 5000", "same_pictures.rtf", rtfPictures(60, 5000, true),
        cMaxPicturePixels);
    row("pictures within the limit", "pictures_ok.rtf",
        rtfPictures(6, sideFor(cMaxPicturePixels / cLoadedShare - 100000, 6), false), 0);
    row("rvf pictures within the limit", "pictures_ok.rvf",
        rvfPictures(3, sideFor(cMaxPicturePixels / cLoadedShare - 100000, 3), false), 0);
    row("identical pictures of 16 MB", "pictures16.rtf", rtfPictures(400, 2000, true), 0);
    row("text of 16 MB", "text16.rtf", largeText(c16MB), cMaxTextChars);
    row("rvf text of 16 MB", "text16.rvf", largeRvfText(c16MB), cMaxTextChars);
    row("text within the limit", "text_ok.rtf", largeText(cMaxTextChars * 95 / 100 / cLoadedShare),
        0);
    row("rvf text within the limit", "text_ok.rvf",
        largeRvfText(cMaxTextChars * 95 / 100 / cLoadedShare), 0);
    row("RTF tables nested to the limit", "nested.rtf", nestedRtfTables(cLoadedDepth), 0);
    row("rvf tables nested to the limit", "nested_ok.rvf", nestedRvfTables(cLoadedDepth), 0);
    row("rvf tables nested beyond the limit", "nested.rvf", nestedRvfTables(cMaxTableDepth + 1),
        cMaxTableDepth);
    row("groups of 16 MB", "groups16.rtf", deepGroups(int(c16MB / 2)), cMaxRtfDepth);
    row("title of 16 MB", "title16.rtf", longTitle(c16MB), cMaxTitleChars);
}

void TestZirurCrafted::cycle_loadsOrRefusesNamingTheLimit() {
    QFETCH(QString, fileName);
    QFETCH(QByteArray, bytes);
    QFETCH(qint64, limit);

    const QString path = QDir(FDir).filePath(fileName);
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(file.write(bytes), bytes.size());
    }
    const TCycle cycle = runCycle(path, FTemp.path());
    QVERIFY2(cycle.failure.isEmpty(), qPrintable(cycle.failure));
    QVERIFY2(withinBudget(cycle.peakKb), qPrintable(QString::number(cycle.peakKb)));
    if (limit == 0) {
        QCOMPARE(cycle.result, QStringLiteral("loaded"));
        return;
    }
    QCOMPARE(cycle.result, QStringLiteral("refused"));
    QVERIFY2(cycle.message.startsWith(path), qPrintable(cycle.message));
    QVERIFY2(cycle.message.contains(QStringLiteral("limit of %1").arg(limit)),
             qPrintable(cycle.message));
    QVERIFY2(cycle.message.contains(QRegularExpression(QStringLiteral(" at byte \\d+$"))),
             qPrintable(cycle.message));
}

void TestZirurCrafted::realDocument_cycleStaysInBudget_data() {
    QTest::addColumn<QString>("path"); // empty: the shared corpus is missing

    addFiles(zirurtest::dataPath(QString()), QStringLiteral("fixture "));
    addFiles(zirurtest::realDocumentsPath(), QStringLiteral("real "));
    if (zirurtest::corpusMissing().isEmpty())
        addFiles(zirurtest::corpusPath(), QStringLiteral("corpus "));
    else
        QTest::newRow("shared corpus") << QString();

    // The fuzz targets start from these, and from the fixtures in the native format.
    const QDir seeds(FTemp.filePath(QStringLiteral("seeds")));
    QVERIFY(seeds.mkpath(QStringLiteral(".")));
    const auto write = [&seeds](const QString &name, const QByteArray &bytes) {
        QFile file(seeds.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
        QTest::newRow(qPrintable(QStringLiteral("seed ") + name)) << file.fileName();
    };
    for (const crafted::TCraftedSeed &seed : crafted::fuzzSeeds())
        write(seed.fileName, seed.bytes);
    const QStringList fixtures =
        QDir(zirurtest::dataPath(QString())).entryList({QStringLiteral("*.rtf")}, QDir::Files);
    for (const QString &fixture : fixtures) {
        QFile in(zirurtest::dataPath(fixture));
        QVERIFY(in.open(QIODevice::ReadOnly));
        write(QFileInfo(fixture).completeBaseName() + QStringLiteral(".rvf"),
              writeRvf(*readRtf(in.readAll(), fixture)));
    }
}

void TestZirurCrafted::realDocument_cycleStaysInBudget() {
    QFETCH(QString, path);
    if (path.isEmpty())
        QV_REQUIRE_RTF_CORPUS();

    const TCycle cycle = runCycle(path, FTemp.path());
    QVERIFY2(cycle.failure.isEmpty(), qPrintable(cycle.failure));
    QVERIFY2(withinBudget(cycle.peakKb), qPrintable(QString::number(cycle.peakKb)));
    // A refusal names the file; running out of memory would not.
    if (cycle.result == QLatin1String("refused"))
        QVERIFY2(cycle.message.startsWith(path), qPrintable(cycle.message));
}

QTEST_GUILESS_MAIN(TestZirurCrafted)
#include "tst_zirur_crafted.moc"
