// Qt's own texts (the open dialog's title, labels and buttons, message box
// buttons, Qt's messages) in German whatever the user's locale, to match the
// window's German captions.
#pragma once

#include <QString>

class QTranslator;

// The folder of Qt's translation catalogues on this machine.
QString QtTranslationsFolder();

// Loads Qt's German catalogue (qtbase_de) from `folder` into `translator`
// and installs it on the application. Without the catalogue it installs
// nothing and returns false: Qt's texts then stay English, and that is no
// reason to stop the program.
bool InstallGermanPlatformTexts(QTranslator &translator,
                                const QString &folder = QtTranslationsFolder());
