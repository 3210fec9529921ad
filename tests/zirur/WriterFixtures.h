// Documents built in code for the writer tests and the benchmarks: every
// structure the model holds, so each writer and the native format meet all of it.
#pragma once

#include <QByteArray>

#include <memory>

namespace qv::zirur {
class TDocument;
}

namespace zirurtest {

// A small PNG (with transparency) and JPEG, generated.
QByteArray pngLogo();
QByteArray jpegPhoto();

// A letter: title, author, page setup, header and footer, formatted
// paragraphs, a bordered and shaded table with merged cells and a nested
// table, a bulleted and a numbered list, a PNG logo, a JPEG photo, links,
// merge fields, tabs, a page break and text beyond Latin-1.
std::unique_ptr<qv::zirur::TDocument> richDocument();

// The one-page letter of the mail-merge benchmark: a logo, fields, and a
// table of three rows.
std::unique_ptr<qv::zirur::TDocument> letterTemplate();

} // namespace zirurtest
