// Exceptions of the harness. Every failure inside the harness is one of these,
// and the application's default handler shows its message.
#pragma once

#include <QString>

#include <exception>

class Exception : public std::exception {
public:
    explicit Exception(QString message);
    const QString &message() const { return FMessage; }
    const char *what() const noexcept override { return FUtf8.constData(); }

private:
    QString FMessage;
    QByteArray FUtf8;
};

// A value does not fit the integer type it must be converted to.
class ERangeError : public Exception {
public:
    using Exception::Exception;
};

// A file could not be opened or read.
class EFOpenError : public Exception {
public:
    using Exception::Exception;
};

// A library method failed; carries the library's own message.
class ELibraryError : public Exception {
public:
    using Exception::Exception;
};
