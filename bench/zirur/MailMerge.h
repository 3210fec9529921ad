// What the benchmarks measure, shared by the Google Benchmark binary and the
// mail-merge CLI: a large generated RTF file and one mail-merge record.
#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

namespace qvbench {

// An RTF document of about the given size: formatted paragraphs, \u and \'xx
// escapes, merge fields and a small table every few paragraphs.
QByteArray generatedRtf(qsizetype bytes);

// Writes the letter template (logo, fields, a table) as RTF and .rvf into dir;
// returns the two paths.
QPair<QString, QString> writeTemplates(const QString &dir);

// The field values of record number n.
QList<QPair<QString, QString>> recordValues(int n);

// One record: load the template, fill it, save HTML and then PDF into
// outDir, the letter kept as the harness's editor keeps it.
void mailMergeRecord(const QString &templatePath, int n, const QString &outDir);

// Records of a tab-separated file: the first line names the fields, each
// following non-empty line is one record. Throws std::runtime_error naming the
// file and line when a line has another number of columns than the first.
QList<QList<QPair<QString, QString>>> readRecords(const QString &path);

// One letter as a converter writes it, timed by step: load the file, save
// it as HTML and as PDF (the last save gives the letter up) into outDir
// under the file's base name. `keep`: both saves keep the letter, as the
// harness's editor does.
struct TLetterTimes {
    qint64 loadNs = 0;
    qint64 pdfNs = 0;
    qint64 htmlNs = 0;
    qint64 pdfBytes = 0;
};
TLetterTimes convertLetter(const QString &path, const QString &outDir, bool keep = false);

// The process's peak and current resident memory in kB (VmHWM, VmRSS).
QPair<qint64, qint64> memoryKb();

} // namespace qvbench
