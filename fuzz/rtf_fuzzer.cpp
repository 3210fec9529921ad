// Feeds arbitrary bytes to the RTF reader: it must read them or refuse them
// with an EZirurError, never crash, hang or leak.
#include "FuzzSupport.h"
#include "RtfReader.h"
#include "ZDocument.h"
#include "ZError.h"

#include <QTextDocument>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    qvfuzz::ensureApplication();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    try {
        const auto document = qv::zirur::readRtf(bytes, QStringLiteral("fuzz.rtf"));
        // Walk what was built, so a broken structure shows.
        const QList<qv::zirur::TFieldRange> fields = qv::zirur::collectFields(*document->text());
        for (const qv::zirur::TFieldRange &field : fields)
            (void)qv::zirur::fieldText(*document->text(), field);
        (void)document->text()->toPlainText();
        if (document->header)
            (void)document->header->toPlainText();
        if (document->footer)
            (void)document->footer->toPlainText();
    } catch (const qv::zirur::EZirurError &) {
        // Refused with a message: fine.
    }
    return 0;
}
