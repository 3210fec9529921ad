// Fixture and corpus paths, and the external checkers run as processes.
#include "ZirurTestSupport.h"

#include "export/PdfWriter.h"
#include "rtf/RtfReader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace zirurtest {

QString dataPath(const QString &name) {
    return QStringLiteral(QV_ZIRUR_TEST_DATA "/") + name;
}

QString realDocumentsPath(const QString &file) {
    const QString folder = QStringLiteral(QV_ZIRUR_TEST_DATA "/../realdocs");
    return file.isEmpty() ? folder : folder + QLatin1Char('/') + file;
}

QString corpusPath(const QString &file) {
    const QString folder = QStringLiteral(QV_RTF_CORPUS);
    return file.isEmpty() ? folder : folder + QLatin1Char('/') + file;
}

QString corpusMissing() {
    if (QFileInfo(corpusPath()).isDir())
        return {};
    return QStringLiteral("the shared RTF corpus is not at %1; configure with "
                          "-DQV_RTF_CORPUS=<folder> to point at it")
        .arg(corpusPath());
}

bool runningInCi() {
    return qEnvironmentVariable("CI").compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
}

QString runTool(const QString &program, const QStringList &arguments) {
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        QTest::qFail(qPrintable(QStringLiteral("%1 %2 failed: %3")
                                    .arg(program, arguments.join(QLatin1Char(' ')),
                                         QString::fromUtf8(process.readAllStandardError()))),
                     __FILE__, __LINE__);
        return {};
    }
    return QString::fromUtf8(process.readAllStandardOutput());
}

QString pdfText(const QString &pdfPath) {
    return runTool(QStringLiteral("pdftotext"),
                   {QStringLiteral("-enc"), QStringLiteral("UTF-8"), pdfPath, QStringLiteral("-")});
}

QJsonObject pdfInfo(const QString &pdfPath) {
    QJsonObject info;
    const QString out = runTool(QStringLiteral("pdfinfo"),
                                {QStringLiteral("-enc"), QStringLiteral("UTF-8"), pdfPath});
    for (const QString &line : out.split(QLatin1Char('\n'))) {
        const qsizetype colon = line.indexOf(QLatin1Char(':'));
        if (colon > 0)
            info.insert(line.left(colon), line.mid(colon + 1).trimmed());
    }
    return info;
}

QJsonObject parseHtml(const QString &htmlPath) {
    const QString out = runTool(QStringLiteral("/usr/bin/python3"),
                                {QStringLiteral(QV_ZIRUR_HTML_CHECK), htmlPath});
    return QJsonDocument::fromJson(out.toUtf8()).object();
}

QList<TPdfWord> pdfWords(const QString &pdfPath) {
    const QString out = runTool(QStringLiteral("pdftotext"),
                                {QStringLiteral("-bbox"), QStringLiteral("-enc"),
                                 QStringLiteral("UTF-8"), pdfPath, QStringLiteral("-")});
    static const QRegularExpression pattern(
        QStringLiteral("<page |<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\" "
                       "xMax=\"([\\d.]+)\" yMax=\"([\\d.]+)\">([^<]*)</word>"));
    QList<TPdfWord> words;
    int page = -1;
    for (auto it = pattern.globalMatch(out); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        if (m.captured(0).startsWith(QLatin1String("<page"))) {
            ++page;
            continue;
        }
        const QPointF topLeft(m.captured(1).toDouble(), m.captured(2).toDouble());
        const QPointF bottomRight(m.captured(3).toDouble(), m.captured(4).toDouble());
        words.append({m.captured(5).replace(QLatin1String("&amp;"), QLatin1String("&")),
                      QRectF(topLeft, bottomRight), page});
    }
    return words;
}

QString rtfAsPdf(const QByteArray &rtf, const QString &dir, const QString &name) {
    const auto document = qv::zirur::readRtf(rtf, name + QStringLiteral(".rtf"));
    const QString path = QDir(dir).filePath(name + QStringLiteral(".pdf"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(qv::zirur::writePdf(*document)) < 0) {
        QTest::qFail(qPrintable(QStringLiteral("cannot write ") + path), __FILE__, __LINE__);
        return {};
    }
    return path;
}

QImage renderPdfPage(const QString &pdfPath, int page, int dpi) {
    QTemporaryDir dir;
    const QString base = dir.filePath(QStringLiteral("page"));
    runTool(QStringLiteral("pdftoppm"),
            {QStringLiteral("-r"), QString::number(dpi), QStringLiteral("-f"),
             QString::number(page + 1), QStringLiteral("-singlefile"), pdfPath, base});
    return QImage(base + QStringLiteral(".ppm"));
}

} // namespace zirurtest
