// Crafted documents: small files that claim much (long field instructions,
// tables declared huge, rows of thousands of cells, pictures that decode to
// many pixels, deep nesting, masses of text). Made in code at any scale, so
// the fuzzers get small seeds of each kind and the crafted-document test
// gets 16 MB ones. Needs only Qt (QtGui for the pictures).
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

namespace crafted {

// RTF: one field whose instruction is `words` one-letter words.
QByteArray longInstruction(qsizetype words);
// .rvf: `tables` tables each declared rows x columns, every cell empty.
QByteArray declaredTables(int tables, int rows, int columns);
// RTF: `rows` table rows of `cells` cells each, one letter per cell.
QByteArray wideRows(int rows, int cells);
// RTF: one table of `rows` rows kept whole on a page (\trkeep), of one to
// nine lines each, so that page breaks fall inside rows all the way down.
QByteArray keptRows(int rows);
// RTF: `count` PNG pictures of side x side pixels (one colour, so each is a
// few KB); `identical` repeats one picture, otherwise each differs in a byte.
QByteArray rtfPictures(int count, int side, bool identical);
// .rvf: the same pictures as images, each placed once.
QByteArray rvfPictures(int count, int side, bool identical);
// RTF: paragraphs of plain text, about `bytes` long.
QByteArray largeText(qsizetype bytes);
// .rvf: paragraphs of text lines, about `bytes` long.
QByteArray largeRvfText(qsizetype bytes);
// RTF: tables nested `depth` deep (\itap), one cell each.
QByteArray nestedRtfTables(int depth);
// .rvf: tables nested `depth` deep, one cell each.
QByteArray nestedRvfTables(int depth);
// RTF: groups opened `depth` deep, then closed.
QByteArray deepGroups(int depth);
// RTF: a title of `characters` letters.
QByteArray longTitle(qsizetype characters);

struct TCraftedSeed {
    QString fileName;
    QByteArray bytes;
};

// One small document of each kind, under 64 KB each, for the fuzzers' seeds.
QList<TCraftedSeed> fuzzSeeds();

} // namespace crafted
