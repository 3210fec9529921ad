#include "QvStringList.h"
#include "QvSysUtils.h"

#include <QFile>
#include <QStringDecoder>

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
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EFOpenError(
            QStringLiteral("Cannot open file \"%1\". %2").arg(fileName, file.errorString()));
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw EFOpenError(
            QStringLiteral("Cannot read file \"%1\". %2").arg(fileName, file.errorString()));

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
