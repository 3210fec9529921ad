#include "DocumentIo.h"

#include "export/HtmlWriter.h"
#include "export/PdfWriter.h"
#include "rtf/RtfReader.h"
#include "rtf/RtfWriter.h"
#include "rvf/RvfFormat.h"
#include "ZError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace qv::zirur {

namespace {

// Documents larger than this are not letters; refusing them keeps memory sane.
constexpr qint64 cMaxDocumentBytes = qint64(256) * 1024 * 1024;

} // namespace

std::unique_ptr<TDocument> loadDocument(const QString &path) {
    if (path.isEmpty())
        throw EZirurError(QStringLiteral("no file name was given to load"));
    QFile file(path);
    const QFileInfo info(path);
    if (!info.exists())
        throw EZirurError(QStringLiteral("%1: the file does not exist").arg(path));
    if (info.isDir())
        throw EZirurError(QStringLiteral("%1: is a folder, not a document").arg(path));
    if (!file.open(QIODevice::ReadOnly))
        throw EZirurError(QStringLiteral("%1: cannot be opened: %2").arg(path, file.errorString()));
    if (file.size() > cMaxDocumentBytes)
        throw EZirurError(QStringLiteral("%1: is larger than %2 MB")
                              .arg(path)
                              .arg(cMaxDocumentBytes / (1024 * 1024)));
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw EZirurError(QStringLiteral("%1: cannot be read: %2").arg(path, file.errorString()));
    if (bytes.isEmpty())
        throw EZirurError(QStringLiteral("%1: the file is empty").arg(path));
    if (looksLikeRvf(bytes))
        return readRvf(bytes, path);
    if (looksLikeRtf(bytes))
        return readRtf(bytes, path);
    throw EZirurError(
        QStringLiteral("%1: unknown format (neither RTF nor Editor Format)").arg(path));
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
        QStringLiteral("%1: cannot save as \"%2\"; the extension must be pdf, html, rtf or rvf")
            .arg(path, suffix));
}

void saveDocument(const TDocument &document, const QString &path) {
    if (path.isEmpty())
        throw EZirurError(QStringLiteral("no file name was given to save to"));
    const QByteArray bytes = encodeDocument(document, path);
    const QFileInfo info(path);
    if (!info.absoluteDir().exists())
        throw EZirurError(
            QStringLiteral("%1: the folder %2 does not exist").arg(path, info.absolutePath()));
    if (info.isDir())
        throw EZirurError(QStringLiteral("%1: is a folder").arg(path));
    // Written beside the target and renamed over it: readers see the old file
    // or the new one, never half of one. Unlike QSaveFile there is no fsync per
    // file, which would cost more than writing the document (mail merges write
    // thousands); the system writes the data back as usual.
    QTemporaryFile file(
        info.absoluteDir().filePath(QStringLiteral(".%1.XXXXXX").arg(info.fileName())));
    if (!file.open())
        throw EZirurError(
            QStringLiteral("%1: cannot be written: %2").arg(path, file.errorString()));
    if (file.write(bytes) != bytes.size() || !file.flush())
        throw EZirurError(QStringLiteral("%1: writing failed: %2").arg(path, file.errorString()));
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                        QFileDevice::ReadOther);
    file.close();
    if (std::rename(QFile::encodeName(file.fileName()).constData(),
                    QFile::encodeName(path).constData()) != 0)
        throw EZirurError(QStringLiteral("%1: writing failed: %2")
                              .arg(path, QString::fromLocal8Bit(std::strerror(errno))));
    // Renamed away: nothing left for the temporary file to remove.
    file.setAutoRemove(false);
}

} // namespace qv::zirur
