#include "QvShell.h"

#include <QDesktopServices>
#include <QUrl>

void QvShellExplore(const QString &folder) {
    QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
}
