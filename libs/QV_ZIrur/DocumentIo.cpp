// Loading and saving documents: the format of a file read is told by its
// content, the format of a file written by its extension.
#include "DocumentIo.h"

#include "FileAccess.h"
#include "ZError.h"
#include "export/HtmlWriter.h"
#include "export/PdfWriter.h"
#include "rtf/RtfReader.h"
#include "rtf/RtfWriter.h"
#include "rvf/RvfReader.h"
#include "rvf/RvfWriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QTemporaryFile>

#include <cstdio>

#include <sys/stat.h>

namespace qv::zirur {

namespace {

// A file replaced keeps its mode; a new one gets what the umask allows.
mode_t savedFileMode(const QString &path) {
    struct stat existing {};
    if (::stat(QFile::encodeName(path).constData(), &existing) == 0 && S_ISREG(existing.st_mode))
        return existing.st_mode & 0777;
    return newFileMode();
}

std::unique_ptr<TDocument> decodeDocument(const QByteArray &bytes, const QString &path) {
    if (looksLikeRvf(bytes))
        return readRvf(bytes, path);
    if (looksLikeRtf(bytes))
        return readRtf(bytes, path);
    throw EZirurError(path, QStringLiteral("unknown format (neither RTF nor Editor Format)"));
}

// The last file loaded: a mail merge loads its template once per record.
// Seen once, only its bytes are kept; loaded again with the same bytes, its
// document is kept too, and later loads get copies of it. The bytes are
// always read and compared, so a template edited on disk is read afresh.
struct TLastLoaded {
    QMutex mutex;
    QString path;
    QByteArray bytes;
    std::unique_ptr<TDocument> document; // never handed out, only copied
};

TLastLoaded &lastLoaded() {
    static TLastLoaded instance;
    return instance;
}

} // namespace

std::unique_ptr<TDocument> loadDocument(const QString &path) {
    if (path.isEmpty())
        throw EZirurError(QStringLiteral("no file name was given to load"));
    requireUsablePath(path);
    const QByteArray bytes = readDocumentFile(path);
    if (bytes.isEmpty())
        throw EZirurError(path, QStringLiteral("the file is empty"));
    TLastLoaded &last = lastLoaded();
    if (bytes.size() > cMaxKeptLoadBytes) {
        forgetLoadedDocument();
        return decodeDocument(bytes, path);
    }
    QMutexLocker lock(&last.mutex);
    const bool again = last.path == path && last.bytes == bytes;
    if (again && last.document)
        return last.document->clone();
    last.document.reset();
    last.path = path;
    last.bytes = bytes;
    lock.unlock();
    auto document = decodeDocument(bytes, path);
    if (again) {
        auto kept = document->clone();
        lock.relock();
        if (last.path == path && last.bytes == bytes)
            last.document = std::move(kept);
    }
    return document;
}

void forgetLoadedDocument() {
    TLastLoaded &last = lastLoaded();
    QMutexLocker lock(&last.mutex);
    last.path.clear();
    last.bytes.clear();
    last.document.reset();
}

qsizetype keptLoadBytes() {
    TLastLoaded &last = lastLoaded();
    QMutexLocker lock(&last.mutex);
    return last.bytes.size();
}

QByteArray encodeDocument(const TDocument &document, const QString &path) {
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("pdf"))
        return writePdf(document);
    if (suffix == QLatin1String("html"))
        return writeHtml(document);
    if (suffix == QLatin1String("rvf"))
        return writeRvf(document);
    if (suffix == QLatin1String("rtf"))
        return writeRtf(document);
    throw EZirurError(
        path, QStringLiteral("cannot save as \"%1\"; the extension must be pdf, html, rtf or rvf")
                  .arg(suffix));
}

namespace {

void requireSavePath(const QString &path) {
    if (path.isEmpty())
        throw EZirurError(QStringLiteral("no file name was given to save to"));
    requireUsablePath(path);
}

void writeFile(const QString &path, const QByteArray &bytes) {
    const QString target = saveTarget(path);
    const QFileInfo info(target);
    if (!info.absoluteDir().exists())
        throw EZirurError(path,
                          QStringLiteral("the folder %1 does not exist").arg(info.absolutePath()));
    if (info.isDir())
        throw EZirurError(path, QStringLiteral("is a folder"));
    // Renaming over a pipe, device or socket would replace it.
    if (info.exists() && !info.isFile())
        throw EZirurError(path, QStringLiteral("is not a regular file (a pipe, device or socket)"));
    // Written beside the target and renamed over it: readers see the old file
    // or the new one, never half of one. Unlike QSaveFile there is no fsync per
    // file, which would cost more than writing the document (mail merges write
    // thousands); the system writes the data back as usual. The temporary
    // name is short, so any name the folder takes can be saved; on any
    // failure QTemporaryFile removes it. The bytes go to the descriptor
    // directly: QFile's buffered write loses the system's reason.
    QTemporaryFile file(info.absoluteDir().filePath(QStringLiteral(".qv-XXXXXX")));
    if (!file.open())
        throw EZirurError(path, QStringLiteral("cannot be written: %1").arg(file.errorString()));
    writeAll(file.handle(), bytes, path);
    if (::fchmod(file.handle(), savedFileMode(target)) != 0)
        throw EZirurError(path, QStringLiteral("writing failed: %1").arg(systemError()));
    file.close();
    if (std::rename(QFile::encodeName(file.fileName()).constData(),
                    QFile::encodeName(target).constData()) != 0)
        throw EZirurError(path, QStringLiteral("writing failed: %1").arg(systemError()));
    // Renamed away: nothing left for the temporary file to remove.
    file.setAutoRemove(false);
}

} // namespace

void saveDocument(const TDocument &document, const QString &path) {
    requireSavePath(path);
    writeFile(path, encodeDocument(document, path));
}

void saveDocument(std::unique_ptr<TDocument> document, const QString &path) {
    requireSavePath(path);
    if (!document)
        throw EZirurError(path, QStringLiteral("there is no document to save"));
    if (QFileInfo(path).suffix().toLower() == QLatin1String("pdf"))
        writeFile(path, writePdf(std::move(document)));
    else
        writeFile(path, encodeDocument(*document, path));
}

} // namespace qv::zirur
