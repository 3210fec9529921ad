#include "MailMerge.h"

#include "DocumentIo.h"
#include "WriterFixtures.h"
#include "model/ZDocument.h"
#include "rtf/RtfWriter.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTextDocument>

#include <stdexcept>

using namespace qv::zirur;

namespace qvbench {

QByteArray generatedRtf(qsizetype bytes) {
    QByteArray out = "{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1{\\fonttbl{\\f0\\fswiss Arial;}{\\f1"
                     "\\froman Times New Roman;}}{\\colortbl;\\red31\\green73\\blue125;}\n"
                     "{\\info{\\title Benchmark}{\\author Quorvane}}\n";
    out.reserve(bytes + 4096);
    int paragraph = 0;
    while (out.size() < bytes) {
        ++paragraph;
        out += "\\pard\\plain\\sa120\\sl276\\slmult1\\f0\\fs22 Absatz " +
               QByteArray::number(paragraph) +
               ": Sehr geehrte Damen und Herren, {\\b fett} und {\\i kursiv} und {\\cf1\\ul "
               "farbig}. Gr\\'fc\\'dfe aus K\\'f6ln, \\u8364? 12,50 und \\u8220?Zitat\\u8221?. "
               "{\\field{\\*\\fldinst MERGEFIELD Name}{\\fldrslt \\'abName\\'bb}} schreibt "
               "Ihnen gern wieder.\\par\n";
        if (paragraph % 20 == 0)
            out += "\\trowd\\trgaph70\\cellx3000\\cellx6000\\pard\\intbl Links\\cell Rechts"
                   "\\cell\\row\n";
    }
    out += "}\n";
    return out;
}

QPair<QString, QString> writeTemplates(const QString &dir) {
    const auto document = zirurtest::letterTemplate();
    const QString rtf = QDir(dir).filePath(QStringLiteral("letter-template.rtf"));
    const QString rvf = QDir(dir).filePath(QStringLiteral("letter-template.rvf"));
    saveDocument(*document, rtf);
    saveDocument(*document, rvf);
    return {rtf, rvf};
}

QList<QPair<QString, QString>> recordValues(int n) {
    static const QStringList names = {QStringLiteral("Zörez"), QStringLiteral("Meier"),
                                      QStringLiteral("Öztürk"), QStringLiteral("Łukasiewicz"),
                                      QStringLiteral("Müller-Lüdenscheidt")};
    return {{QStringLiteral("Anrede"), n % 2 ? QStringLiteral("Herr") : QStringLiteral("Frau")},
            {QStringLiteral("Vorname"), QStringLiteral("Kim")},
            {QStringLiteral("Name"), names[n % names.size()]},
            {QStringLiteral("Strasse"), QStringLiteral("Ringstraße %1").arg(n % 200 + 1)},
            {QStringLiteral("Ort"), QStringLiteral("%1 Köln").arg(50000 + n % 999)},
            {QStringLiteral("Artikel"), QStringLiteral("Artikel Nr. %1").arg(n)},
            {QStringLiteral("Betrag"), QStringLiteral("%1,00 €").arg(n % 1000)}};
}

// As the harness mails a letter through the editor: its HTML (the mail's
// body), then its PDF (the attachment), both from the letter the editor
// keeps, so the PDF is laid out in a copy.
void mailMergeRecord(const QString &templatePath, int n, const QString &outDir) {
    const auto document = loadDocument(templatePath);
    fillFields(*document, recordValues(n));
    const QString base = QDir(outDir).filePath(QStringLiteral("record-%1").arg(n % 100));
    saveDocument(*document, base + QStringLiteral(".html"));
    saveDocument(*document, base + QStringLiteral(".pdf"));
}

QList<QList<QPair<QString, QString>>> readRecords(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error(qPrintable(path + QStringLiteral(": ") + file.errorString()));
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    const QStringList names = lines.value(0).trimmed().split(QLatin1Char('\t'));
    QList<QList<QPair<QString, QString>>> records;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        QString line = lines[i];
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (line.isEmpty())
            continue;
        const QStringList cells = line.split(QLatin1Char('\t'));
        if (cells.size() != names.size())
            throw std::runtime_error(qPrintable(QStringLiteral("%1: line %2 has %3 columns, the "
                                                               "first line names %4")
                                                    .arg(path)
                                                    .arg(i + 1)
                                                    .arg(cells.size())
                                                    .arg(names.size())));
        QList<QPair<QString, QString>> record;
        for (qsizetype c = 0; c < cells.size(); ++c)
            record.append({names[c], cells[c]});
        records.append(record);
    }
    if (records.isEmpty())
        throw std::runtime_error(qPrintable(path + QStringLiteral(": no records")));
    return records;
}

TLetterTimes convertLetter(const QString &path, const QString &outDir, bool keep) {
    TLetterTimes times;
    const QString base = QDir(outDir).filePath(QFileInfo(path).completeBaseName());
    QElapsedTimer timer;
    timer.start();
    auto document = loadDocument(path);
    times.loadNs = timer.nsecsElapsed();
    // A converter's job, as LibreOffice's side of the comparison does it
    // (load, store, close): nothing reads the letter after its last save, so
    // that save gives it up and the PDF lays out the letter's own text.
    saveDocument(*document, base + QStringLiteral(".html"));
    times.htmlNs = timer.nsecsElapsed() - times.loadNs;
    if (keep)
        saveDocument(*document, base + QStringLiteral(".pdf"));
    else
        saveDocument(std::move(document), base + QStringLiteral(".pdf"));
    times.pdfNs = timer.nsecsElapsed() - times.loadNs - times.htmlNs;
    times.pdfBytes = QFileInfo(base + QStringLiteral(".pdf")).size();
    return times;
}

QPair<qint64, qint64> memoryKb() {
    QFile status(QStringLiteral("/proc/self/status"));
    qint64 peak = -1, current = -1;
    if (!status.open(QIODevice::ReadOnly))
        return {peak, current};
    for (const QByteArray &line : status.readAll().split('\n')) {
        const QList<QByteArray> parts = line.simplified().split(' ');
        if (parts.size() >= 2 && parts[0] == "VmHWM:")
            peak = parts[1].toLongLong();
        else if (parts.size() >= 2 && parts[0] == "VmRSS:")
            current = parts[1].toLongLong();
    }
    return {peak, current};
}

} // namespace qvbench
