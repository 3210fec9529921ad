// The one exception type of the editor library. Its message names the file
// and, for a fault inside a file, the byte offset; both are also kept as
// fields, so a caller (or a test) can tell where without reading the prose.
#pragma once

#include <QString>

#include <stdexcept>

namespace qv::zirur {

class EZirurError : public std::runtime_error {
public:
    // A fault that has no place inside a file (a missing file, a bad call).
    explicit EZirurError(const QString &message);
    // "<file>: <what>", for a fault of a file as a whole.
    EZirurError(const QString &fileName, const QString &what);
    // "<file>: <what> at byte <offset>"; an empty file name leaves out "<file>: ".
    EZirurError(const QString &fileName, qint64 offset, const QString &what);

    const QString &fileName() const { return FFileName; }
    // The byte offset at fault, or -1 when the fault has no place in a file.
    qint64 offset() const { return FOffset; }
    // The fault alone, without file and offset.
    const QString &reason() const { return FReason; }

private:
    QString FFileName;
    qint64 FOffset = -1;
    QString FReason;
};

} // namespace qv::zirur
