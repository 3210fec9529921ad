// Writes a document as one standalone UTF-8 HTML5 file: every paragraph with
// inline styles, every text and attribute value escaped. Pure: document in,
// bytes out.
#pragma once

#include "model/ZDocument.h"

#include <QByteArray>
#include <QString>

namespace qv::zirur {

QString htmlEscape(const QString &text);
QByteArray writeHtml(const TDocument &document);

} // namespace qv::zirur
