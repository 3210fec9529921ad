// Path checks, the capped read and the new-file mode; see FileAccess.h.
#include "FileAccess.h"

#include "ZError.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include <sys/stat.h>
#include <unistd.h>

namespace qv::zirur {

namespace {

// Read in steps, so a file that grows past the cap is not held whole.
constexpr qint64 cReadStep = qint64(1) << 20;
// Links followed in one chain at most, as the system follows them (SYMLOOP_MAX).
constexpr int cMaxLinks = 40;

mode_t currentUmask() {
    // umask() can only be read by setting it; done once, before any save.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

} // namespace

QString visiblePath(const QString &path) {
    QString shown = path;
    return shown.replace(QChar(u'\0'), QChar(u'\u2400'));
}

void requireUsablePath(const QString &path) {
    if (path.contains(QChar(u'\0')))
        throw EZirurError(visiblePath(path),
                          QStringLiteral("the name holds a NUL character, which no file name can"));
    if (path.endsWith(QLatin1Char('/')))
        throw EZirurError(path, QStringLiteral("the file name is empty"));
}

QByteArray readDocumentFile(const QString &path) {
    const QFileInfo info(path);
    if (!info.exists())
        throw EZirurError(path, QStringLiteral("the file does not exist"));
    if (info.isDir())
        throw EZirurError(path, QStringLiteral("is a folder, not a document"));
    if (!info.isFile())
        throw EZirurError(path, QStringLiteral("is not a regular file (a pipe, device or socket)"));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        throw EZirurError(path, QStringLiteral("cannot be opened: %1").arg(file.errorString()));
    // The size is only a hint: the file may change while it is read.
    QByteArray bytes;
    bytes.reserve(static_cast<qsizetype>(std::min(file.size(), cMaxDocumentBytes) + 1));
    while (bytes.size() <= cMaxDocumentBytes) {
        const qint64 step = std::min(cReadStep, cMaxDocumentBytes + 1 - bytes.size());
        const qsizetype old = bytes.size();
        bytes.resize(old + static_cast<qsizetype>(step));
        const qint64 got = file.read(bytes.data() + old, step);
        if (got < 0)
            throw EZirurError(path, QStringLiteral("cannot be read: %1").arg(file.errorString()));
        bytes.resize(old + static_cast<qsizetype>(got));
        if (got == 0)
            return bytes;
    }
    throw EZirurError(
        path, QStringLiteral("is larger than %1 MB").arg(cMaxDocumentBytes / (1024 * 1024)));
}

QString systemError(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

QString saveTarget(const QString &path) {
    namespace fs = std::filesystem;
    fs::path current(QFile::encodeName(path).toStdString());
    for (int links = 0; links <= cMaxLinks; ++links) {
        std::error_code error;
        if (!fs::is_symlink(fs::symlink_status(current, error)))
            return QFile::decodeName(QByteArray::fromStdString(current.native()));
        const fs::path target = fs::read_symlink(current, error);
        if (error)
            throw EZirurError(path, QStringLiteral("the symbolic link cannot be read: %1")
                                        .arg(QString::fromLocal8Bit(error.message())));
        current = target.is_absolute() ? target : current.parent_path() / target;
    }
    throw EZirurError(path, QStringLiteral("the symbolic links lead round in a loop (more than "
                                           "%1 in a chain)")
                                .arg(cMaxLinks));
}

void writeAll(int fd, const QByteArray &bytes, const QString &path) {
    const char *data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, std::size_t(left));
        if (written < 0 && errno == EINTR)
            continue;
        // A write that takes nothing without an error would loop forever.
        if (written <= 0)
            throw EZirurError(
                path, QStringLiteral("writing failed: %1")
                          .arg(QString::fromLocal8Bit(std::strerror(written < 0 ? errno : EIO))));
        data += written;
        left -= written;
    }
}

mode_t newFileMode() {
    static const mode_t mode = 0666 & ~currentUmask();
    return mode;
}

} // namespace qv::zirur
