// Stand-in for the shell's "explore" verb: opens a folder in the desktop's
// file manager. The result is ignored on purpose, as the runs ignore it.
#pragma once

#include <QString>

void QvShellExplore(const QString &folder);
