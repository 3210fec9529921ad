/*
 * Loads the catalogue into the caller's translator, which Qt then holds by pointer, so the caller
 * must keep it alive while the texts are wanted.
 */
#include "uPlatformTexts.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

QString QtTranslationsFolder() {
    return QLibraryInfo::path(QLibraryInfo::TranslationsPath);
}

bool InstallGermanPlatformTexts(QTranslator &translator, const QString &folder) {
    if (!translator.load(QStringLiteral("qtbase_de"), folder))
        return false;
    return QCoreApplication::installTranslator(&translator);
}
