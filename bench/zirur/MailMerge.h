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

// One record: load the template, fill it, save PDF and HTML into outDir.
void mailMergeRecord(const QString &templatePath, int n, const QString &outDir);

// The process's peak and current resident memory in kB (VmHWM, VmRSS).
QPair<qint64, qint64> memoryKb();

} // namespace qvbench
