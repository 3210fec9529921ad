// Small helpers shared by the editor library's tests: fixtures, the shared
// RTF corpus, external checkers (poppler, html5lib).
#pragma once

#include <QImage>
#include <QJsonObject>
#include <QList>
#include <QRectF>
#include <QString>
#include <QStringList>

namespace zirurtest {

QString dataPath(const QString &name);
// Our own corpus of real documents from other programs (tests/data/realdocs,
// with SOURCES.md); an empty name gives the folder itself.
QString realDocumentsPath(const QString &file = {});

// A file of the shared corpus of real RTF files (the folder QV_RTF_CORPUS
// names at configure time); an empty name gives the folder itself.
QString corpusPath(const QString &file = {});
// Why the corpus cannot be read (naming the folder and the variable), or
// empty when it is there.
QString corpusMissing();
// CI=true: there a missing corpus fails the test instead of skipping it.
bool runningInCi();

// Runs a program, returns its standard output; fails the test on a non-zero exit.
QString runTool(const QString &program, const QStringList &arguments);

QString pdfText(const QString &pdfPath);
// pdfinfo's "Name: value" lines as a map; absent names are absent.
QJsonObject pdfInfo(const QString &pdfPath);
// The JSON that html_check.py prints for the file.
QJsonObject parseHtml(const QString &htmlPath);

// A word as poppler finds it on a page (pdftotext -bbox), in points from the
// page's top left.
struct TPdfWord {
    QString text;
    QRectF box;
    int page = 0;
};
QList<TPdfWord> pdfWords(const QString &pdfPath);
// The RTF read by the library and written as PDF to DIR/NAME.pdf; returns
// the path, or an empty text after failing the test when it cannot be written.
QString rtfAsPdf(const QByteArray &rtf, const QString &dir, const QString &name);
// The page rendered by poppler (pdftoppm) at dpi; one pixel per point at 72.
QImage renderPdfPage(const QString &pdfPath, int page, int dpi);

} // namespace zirurtest

// Ends the test function when the corpus is missing: a skip that says why,
// or under CI a failure.
#define QV_REQUIRE_RTF_CORPUS()                                                                    \
    do {                                                                                           \
        const QString qvMissing = zirurtest::corpusMissing();                                      \
        if (!qvMissing.isEmpty()) {                                                                \
            if (zirurtest::runningInCi())                                                          \
                QFAIL(qPrintable(qvMissing));                                                      \
            QSKIP(qPrintable(qvMissing));                                                          \
        }                                                                                          \
    } while (false)
