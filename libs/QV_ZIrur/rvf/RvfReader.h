// Reads the native Editor Format (.rvf), versions 1 to cRvfVersion. Strict: anything
// not written by the rules is refused with an EZirurError naming the file
// and the byte offset, so a damaged file never loads half.
#pragma once

#include "model/ZDocument.h"

#include <QByteArray>
#include <QString>

#include <memory>

namespace qv::zirur {

bool looksLikeRvf(const QByteArray &bytes);

std::unique_ptr<TDocument> readRvf(const QByteArray &bytes, const QString &fileName);

} // namespace qv::zirur
