// Small helpers shared by the editor library's tests: fixtures, external
// checkers (poppler, html5lib) and a boundary call wrapper.
#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>

namespace zirurtest {

QString dataPath(const QString &name);

// Runs a program, returns its standard output; fails the test on a non-zero exit.
QString runTool(const QString &program, const QStringList &arguments);

QString pdfText(const QString &pdfPath);
// pdfinfo's "Name: value" lines as a map; absent names are absent.
QJsonObject pdfInfo(const QString &pdfPath);
// The JSON that html_check.py prints for the file.
QJsonObject parseHtml(const QString &htmlPath);

} // namespace zirurtest
