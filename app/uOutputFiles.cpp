/*
 * Works out every path from the home directory anew at each call, so nothing is cached.
 */
#include "uOutputFiles.h"
#include "QvSysUtils.h"

#include <QDir>

QString cTemplateDir() {
    return QDir::homePath() + QStringLiteral("/Quorvane/Mailing/Mailing_Template");
}

QString cOutputDir() {
    return QDir::homePath() + QStringLiteral("/Quorvane/Mailing/out");
}

// Index 3, name N7 and type pdf give Mailing_3_N7.pdf in the output folder; the index keeps
// records of the same name apart.
QString OutputFileName(int index, const QString &name, const QString &type) {
    if (name.contains(QLatin1Char('/')) || name.contains(QDir::separator()))
        throw Exception(QStringLiteral("Record %1 (\"%2\"): its name holds a path separator, so "
                                       "its %3 file would land outside the output folder %4")
                            .arg(QString::number(index), name, type, cOutputDir()));
    // One multi-argument pass: a "%" in the name stays as it is.
    return QStringLiteral("%1/Mailing_%2_%3.%4")
        .arg(cOutputDir(), QString::number(index), name, type);
}
