// Feeds arbitrary bytes to the Editor Format reader: it must read them or
// refuse them with an EZirurError, never crash, hang or leak.
#include "FuzzSupport.h"
#include "rvf/RvfReader.h"
#include "ZError.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    qvfuzz::ensureApplication();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    try {
        qvfuzz::walk(*qv::zirur::readRvf(bytes, QStringLiteral("fuzz.rvf")));
    } catch (const qv::zirur::EZirurError &) {
        // Refused with a message: fine.
    }
    return 0;
}
