// Writes one .rvf seed per RTF file given: the file read, then saved in the
// native format. Usage: make_rvf_seeds OUT_DIR FILE.rtf...
#include "FuzzSupport.h"
#include "rtf/RtfReader.h"
#include "rvf/RvfWriter.h"
#include "ZError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>

// Exits with 2 when no output folder is given, 1 when no seed could be written and 0 as soon as
// one was, so skipped inputs alone do not make the run fail.
int main(int argc, char **argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: make_rvf_seeds OUT_DIR FILE.rtf...\n");
        return 2;
    }
    qvfuzz::ensureApplication();
    const QDir out(QString::fromLocal8Bit(argv[1]));
    int written = 0;
    for (int i = 2; i < argc; ++i) {
        const QString path = QString::fromLocal8Bit(argv[i]);
        QFile in(path);
        if (!in.open(QIODevice::ReadOnly))
            continue;
        try {
            const auto document = qv::zirur::readRtf(in.readAll(), path);
            // Only the last suffix is cut: a.b.rtf becomes a.b.rvf. The input's folder is dropped
            // too, so inputs of equal name share one seed file.
            QFile seed(out.filePath(QFileInfo(path).completeBaseName() + QStringLiteral(".rvf")));
            if (seed.open(QIODevice::WriteOnly) && seed.write(qv::zirur::writeRvf(*document)) > 0)
                ++written;
        } catch (const qv::zirur::EZirurError &e) {
            // A refused document costs only its own seed; the loop goes on.
            std::fprintf(stderr, "skipped: %s\n", e.what());
        }
    }
    std::printf("%d .rvf seeds written\n", written);
    return written > 0 ? 0 : 1;
}
