#include "QvStringList.h"
#include "QvSysUtils.h"

#include <QFile>
#include <QStringDecoder>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Reads a regular file of at most maxBytes. O_NONBLOCK keeps the open of a
// FIFO from waiting for a writer; what was opened is judged by the
// descriptor, and the cap is counted while reading, since size() says 0 for
// a pipe or device.
QByteArray readRegularFile(const QString &fileName, qint64 maxBytes) {
    const int fd = ::open(QFile::encodeName(fileName).constData(),
                          O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        throw EFOpenError(QStringLiteral("Cannot open file \"%1\". %2")
                              .arg(fileName, QString::fromLocal8Bit(std::strerror(errno))));
    QFile file;
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        throw EFOpenError(
            QStringLiteral("Cannot open file \"%1\". It is not a regular file.").arg(fileName));
    }
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        throw EFOpenError(
            QStringLiteral("Cannot open file \"%1\". %2").arg(fileName, file.errorString()));
    }
    QByteArray bytes;
    bytes.reserve(static_cast<qsizetype>(std::min<qint64>(status.st_size, maxBytes) + 1));
    char chunk[65536];
    for (qint64 n; bytes.size() <= maxBytes && (n = file.read(chunk, sizeof chunk)) != 0;) {
        if (n < 0)
            throw EFOpenError(
                QStringLiteral("Cannot read file \"%1\". %2").arg(fileName, file.errorString()));
        bytes.append(chunk, static_cast<qsizetype>(n));
    }
    if (bytes.size() > maxBytes)
        throw EFOpenError(QStringLiteral("Cannot read file \"%1\". It is larger than %2 MB.")
                              .arg(fileName)
                              .arg(maxBytes / (1024 * 1024)));
    return bytes;
}

} // namespace

void TStringList::setText(const QString &text) {
    FLines.clear();
    const qsizetype n = text.size();
    qsizetype start = 0;
    qsizetype i = 0;
    while (i < n) {
        const QChar c = text.at(i);
        if (c == u'\r' || c == u'\n') {
            FLines.append(text.mid(start, i - start));
            if (c == u'\r' && i + 1 < n && text.at(i + 1) == u'\n')
                ++i;
            start = i + 1;
        }
        ++i;
    }
    if (start < n)
        FLines.append(text.mid(start));
}

QString TStringList::text() const {
    QString out;
    for (const QString &line : FLines) {
        out += line;
        out += QStringLiteral("\r\n");
    }
    return out;
}

QString TStringList::value(const QString &name) const {
    const qsizetype keyLength = name.size();
    for (const QString &line : FLines) {
        if (line.size() > keyLength && line.at(keyLength) == u'=' &&
            QStringView(line).left(keyLength).compare(name, Qt::CaseInsensitive) == 0)
            return line.mid(keyLength + 1);
    }
    return {};
}

void TStringList::loadFromFile(const QString &fileName) {
    const QByteArray bytes = readRegularFile(fileName, cMaxTextFileBytes);

    QStringConverter::Encoding encoding = QStringConverter::System;
    qsizetype bomLength = 0;
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        encoding = QStringConverter::Utf8;
        bomLength = 3;
    } else if (bytes.startsWith("\xFF\xFE")) {
        encoding = QStringConverter::Utf16LE;
        bomLength = 2;
    } else if (bytes.startsWith("\xFE\xFF")) {
        encoding = QStringConverter::Utf16BE;
        bomLength = 2;
    }
    QStringDecoder decode(encoding, QStringConverter::Flag::Stateless);
    setText(decode(QByteArrayView(bytes).sliced(bomLength)));
}
