// Writes the crafted seeds: one small document of each kind that claims
// much (long field instructions, huge declared tables, wide rows, pictures
// that decode large, deep nesting, a long title), RTF and .rvf, so the
// fuzzers start next to every budget. Usage: make_crafted_seeds RTF_DIR RVF_DIR
#include "CraftedDocuments.h"
#include "FuzzSupport.h"

#include <QDir>
#include <QFile>

#include <cstdio>

int main(int argc, char **argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_crafted_seeds RTF_DIR RVF_DIR\n");
        return 2;
    }
    qvfuzz::ensureApplication();
    int written = 0;
    for (const crafted::TCraftedSeed &seed : crafted::fuzzSeeds()) {
        const bool rvf = seed.fileName.endsWith(QLatin1String(".rvf"));
        const QDir dir(QString::fromLocal8Bit(argv[rvf ? 2 : 1]));
        QFile file(dir.filePath(seed.fileName));
        if (file.open(QIODevice::WriteOnly) && file.write(seed.bytes) == seed.bytes.size())
            ++written;
    }
    std::printf("%d crafted seeds written\n", written);
    return written > 0 ? 0 : 1;
}
