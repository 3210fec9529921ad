// The file-system side of loading and saving: which paths are refused before
// anything is touched, how a document file is read within the size cap, and
// which mode a newly written file gets.
#pragma once

#include <QByteArray>
#include <QString>

#include <sys/types.h>

namespace qv::zirur {

// Documents larger than this are not letters; refusing them keeps memory sane.
inline constexpr qint64 cMaxDocumentBytes = qint64(256) * 1024 * 1024;

// The path as a message shows it: a NUL, which would end the text early, as U+2400.
QString visiblePath(const QString &path);

// Throws when the file system cannot take the path as given: a NUL would cut
// it short (the file written would be another one), and a path ending in "/"
// names no file.
void requireUsablePath(const QString &path);

// Reads a regular file, at most cMaxDocumentBytes of it. A pipe, device or
// socket is refused before it is opened: opening a FIFO would block.
QByteArray readDocumentFile(const QString &path);

// The mode a new file gets: 0666 less the process's umask, read once.
mode_t newFileMode();

} // namespace qv::zirur
