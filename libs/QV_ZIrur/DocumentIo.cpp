#include "DocumentIo.h"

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
        throw EZirurError(path, QStringLiteral("the file does not exist"));
    if (info.isDir())
        throw EZirurError(path, QStringLiteral("is a folder, not a document"));
    if (!file.open(QIODevice::ReadOnly))
        throw EZirurError(path, QStringLiteral("cannot be opened: %1").arg(file.errorString()));
    if (file.size() > cMaxDocumentBytes)
        throw EZirurError(
            path, QStringLiteral("is larger than %1 MB").arg(cMaxDocumentBytes / (1024 * 1024)));
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw EZirurError(path, QStringLiteral("cannot be read: %1").arg(file.errorString()));
    if (bytes.isEmpty())
        throw EZirurError(path, QStringLiteral("the file is empty"));
    if (looksLikeRvf(bytes))
        return readRvf(bytes, path);
    if (looksLikeRtf(bytes))
        return readRtf(bytes, path);
    throw EZirurError(path, QStringLiteral("unknown format (neither RTF nor Editor Format)"));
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

void saveDocument(const TDocument &document, const QString &path) {
    if (path.isEmpty())
        throw EZirurError(QStringLiteral("no file name was given to save to"));
    const QByteArray bytes = encodeDocument(document, path);
    const QFileInfo info(path);
    if (!info.absoluteDir().exists())
        throw EZirurError(path,
                          QStringLiteral("the folder %1 does not exist").arg(info.absolutePath()));
    if (info.isDir())
        throw EZirurError(path, QStringLiteral("is a folder"));
    // Written beside the target and renamed over it: readers see the old file
    // or the new one, never half of one. Unlike QSaveFile there is no fsync per
    // file, which would cost more than writing the document (mail merges write
    // thousands); the system writes the data back as usual.
    QTemporaryFile file(
        info.absoluteDir().filePath(QStringLiteral(".%1.XXXXXX").arg(info.fileName())));
    if (!file.open())
        throw EZirurError(path, QStringLiteral("cannot be written: %1").arg(file.errorString()));
    if (file.write(bytes) != bytes.size() || !file.flush())
        throw EZirurError(path, QStringLiteral("writing failed: %1").arg(file.errorString()));
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                        QFileDevice::ReadOther);
    file.close();
    if (std::rename(QFile::encodeName(file.fileName()).constData(),
                    QFile::encodeName(path).constData()) != 0)
        throw EZirurError(
            path,
            QStringLiteral("writing failed: %1").arg(QString::fromLocal8Bit(std::strerror(errno))));
    // Renamed away: nothing left for the temporary file to remove.
    file.setAutoRemove(false);
}

} // namespace qv::zirur
