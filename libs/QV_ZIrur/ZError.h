// The one exception type of the editor library: a message that already names
// the file and, where it helps, the byte offset at fault.
#pragma once

#include <QString>

#include <stdexcept>

namespace qv::zirur {

class EZirurError : public std::runtime_error {
public:
    explicit EZirurError(const QString &message)
        : std::runtime_error(message.toStdString()) {}
};

// "<file>: <what> at byte <offset>"; an empty file name leaves just the text.
QString atOffset(const QString &fileName, qint64 offset, const QString &what);

} // namespace qv::zirur
