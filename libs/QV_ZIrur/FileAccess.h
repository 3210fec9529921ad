// The file-system side of loading and saving: which paths are refused before
// anything is touched, how a document file is read within the size cap, which
// file a save onto a symbolic link writes, how bytes are written with the
// system's reason when they are not, and which mode a newly written file gets.
#pragma once

#include <QByteArray>
#include <QString>

#include <cerrno>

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

// The file a save to `path` replaces: the path itself, or, when it is a
// symbolic link, the file at the end of its chain of links (each relative
// link read from its own folder), which need not exist yet: as editors do,
// a save writes the link's target and keeps the link. Throws for a loop.
QString saveTarget(const QString &path);

// The system's reason for an error number, as strerror words it.
QString systemError(int error = errno);

// Writes all the bytes to the open descriptor; when the system takes less,
// throws naming `path` and the system's reason ("No space left on device").
void writeAll(int fd, const QByteArray &bytes, const QString &path);

// The mode a new file gets: 0666 less the process's umask, read once.
mode_t newFileMode();

} // namespace qv::zirur
