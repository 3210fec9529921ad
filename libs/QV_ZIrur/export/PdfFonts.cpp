// Font programs for PDF: see PdfFonts.h.
#include "export/PdfFonts.h"

#include "ZError.h"
#include "export/BoundedCache.h"
#include "export/PdfObjects.h"

#include <hb-subset.h>

#include <algorithm>

namespace qv::zirur::pdf {

// Turns a raw font into what a PDF embeds: a face with metrics and a subsetter source, then a
// deflated glyph subset with its widths and text map. A caller gets a face from faceFor, passes it
// with the used glyphs to fontProgram, and gives the resulting program to toUnicodeStream.
// Original glyph numbers go in; the program's newGlyph map leads to the subset's numbers, which
// the widths and the text map use. Faces, programs and per-family answers sit in one process-wide
// cache behind one mutex, which is released during the slow building and subsetting.
void THbFaceRelease::operator()(hb_face_t *face) const {
    hb_face_destroy(face);
}

namespace {

// Bounds that keep memory flat over any number of documents. A face holds
// its outline tables (a few hundred kilobytes for a Latin face, megabytes for
// an East Asian one), a subset what one document set in it.
constexpr qsizetype cFaceCacheBytes = qsizetype(64) * 1024 * 1024;
constexpr qsizetype cProgramCacheBytes = qsizetype(16) * 1024 * 1024;
constexpr qsizetype cFamilyCacheBytes = qsizetype(256) * 1024;

// What a PDF viewer reads of an embedded program: outlines and the metrics
// that go with them. Hinting, names, layout and character maps stay out:
// the PDF addresses glyphs by number and gives their widths itself.
constexpr const char *cTrueTypeTables[] = {"head", "hhea", "maxp", "loca", "glyf", "hmtx"};
constexpr const char *cCffTables[] = {"CFF ", "head", "hhea", "maxp", "hmtx"};

struct TFontCaches {
    TBoundedCache<QByteArray, std::shared_ptr<TFontFace>> faces{cFaceCacheBytes};
    // by face key + glyphs
    TBoundedCache<QByteArray, std::shared_ptr<const TFontProgram>> programs{cProgramCacheBytes};
};

// A function-local static is created on first use, and the language guarantees that this happens
// once even when several threads arrive together.
TFontCaches &caches() {
    static TFontCaches instance;
    return instance;
}

// What a kept face holds: its metrics, names and the sfnt file it is cut from.
qsizetype faceBytes(const TFontFace &face) {
    qsizetype bytes = qsizetype(sizeof(TFontFace)) + 2 * face.key.size() + face.baseName.size() +
                      face.advances.size() * qsizetype(sizeof(quint16));
    if (face.source) {
        hb_blob_t *blob = hb_face_reference_blob(face.source.get());
        bytes += hb_blob_get_length(blob);
        hb_blob_destroy(blob);
    }
    return bytes;
}

// What a kept subset holds, with room for the ToUnicode map made for it later
// (a few dozen bytes per glyph, deflated and as its source).
qsizetype programBytes(const TFontProgram &program, const QByteArray &key) {
    return qsizetype(sizeof(TFontProgram)) + key.size() + program.deflated.size() +
           program.widths.size() + program.newGlyph.size() * 64;
}

// Lays the tables out as a 12-byte header, a 16-byte directory entry per table, then the table
// bodies in the same order.
QByteArray sfntFile(const QList<QPair<QByteArray, QByteArray>> &tables, bool trueType) {
    const int count = static_cast<int>(tables.size());
    int power = 1, log2 = 0;
    // Finds the largest power of two not above the count, for the header's search fields. Six
    // tables give power 4 and log2 2, so the fields written are 64, 2 and 96 - 64 = 32.
    while (power * 2 <= count) {
        power *= 2;
        ++log2;
    }
    QByteArray out;
    appendBe32(out, trueType ? 0x00010000u : 0x4F54544Fu);
    appendBe16(out, count);
    appendBe16(out, power * 16);
    appendBe16(out, log2);
    appendBe16(out, count * 16 - power * 16);
    // Table offsets count from the start of the file, so the first body follows the directory:
    // with six tables at 12 + 96 = 108.
    quint32 offset = 12 + 16 * count;
    QByteArray body;
    for (const auto &[tag, data] : tables) {
        QByteArray padded = data;
        // Bodies are padded to four bytes so that the next one starts aligned and the checksum can
        // add whole 32-bit words. The directory still records the unpadded size: 54 bytes of data
        // take 56 but are listed as 54.
        while (padded.size() % 4)
            padded += '\0';
        quint32 sum = 0;
        for (qsizetype i = 0; i < padded.size(); i += 4)
            sum += be32(padded, i);
        out += tag;
        appendBe32(out, sum);
        appendBe32(out, offset + quint32(body.size()));
        appendBe32(out, quint32(data.size()));
        body += padded;
    }
    return out + body;
}

// The subsetter's source: the tables a PDF needs, as one sfnt file in a blob
// that owns its bytes.
std::unique_ptr<hb_face_t, THbFaceRelease> subsetSource(const QRawFont &font, bool trueType) {
    QList<QPair<QByteArray, QByteArray>> tables;
    const auto add = [&](const char *tag) {
        const QByteArray data = font.fontTable(tag);
        // A table the font lacks is left out, so the directory counts just what is there.
        if (!data.isEmpty())
            tables.append({QByteArray(tag), data});
    };
    if (trueType)
        std::for_each(std::begin(cTrueTypeTables), std::end(cTrueTypeTables), add);
    else
        std::for_each(std::begin(cCffTables), std::end(cCffTables), add);
    // The byte array lives on the heap because the blob points into it without copying; the blob's
    // destroy callback deletes it once the last reference is gone.
    auto *file = new QByteArray(sfntFile(tables, trueType));
    hb_blob_t *blob = hb_blob_create(file->constData(), static_cast<unsigned>(file->size()),
                                     HB_MEMORY_MODE_READONLY, file,
                                     [](void *data) { delete static_cast<QByteArray *>(data); });
    std::unique_ptr<hb_face_t, THbFaceRelease> face(hb_face_create(blob, 0));
    // The face holds its own reference to the blob, so this gives up just the local one and the
    // bytes live as long as the face.
    hb_blob_destroy(blob);
    return face;
}

// Units per em, bounding box, ascent and descent, advances, cap height,
// italic angle and pitch, from the face's tables.
void readMetrics(TFontFace &face, const QRawFont &font) {
    const QByteArray head = font.fontTable("head");
    const QByteArray hhea = font.fontTable("hhea");
    const QByteArray hmtx = font.fontTable("hmtx");
    const QByteArray maxp = font.fontTable("maxp");
    // The size checks skip a missing or short table, and the defaults in TFontFace then stand.
    if (head.size() >= 54) {
        // The lower bound keeps width1000 from dividing by zero when the field is 0.
        face.unitsPerEm = std::max<int>(16, be16(head, 18));
        for (int i = 0; i < 4; ++i)
            face.bbox[i] = static_cast<qint16>(be16(head, 36 + 2 * i));
    }
    if (hhea.size() >= 36) {
        face.ascent = static_cast<qint16>(be16(hhea, 4));
        face.descent = static_cast<qint16>(be16(hhea, 6));
        const int metrics = be16(hhea, 34);
        const int glyphs = maxp.size() >= 6 ? be16(maxp, 4) : metrics;
        face.advances.reserve(glyphs);
        for (int g = 0; g < glyphs; ++g) {
            // A font may store fewer advances than it has glyphs; the rest share the last one.
            // With 3 metrics and 5 glyphs, glyphs 3 and 4 both read entry 2, at byte 8. With no
            // metrics the index is -1 and the advance 0.
            const int index = std::min(g, metrics - 1);
            face.advances.append(index >= 0 ? be16(hmtx, index * 4) : 0);
        }
    }
    const QByteArray os2 = font.fontTable("OS/2");
    // Shorter OS/2 tables have no cap height field, so the ascent stands in. This must come after
    // hhea is read, or the fallback would be the default ascent.
    face.capHeight = os2.size() >= 90 ? static_cast<qint16>(be16(os2, 88)) : face.ascent;
    const QByteArray post = font.fontTable("post");
    if (post.size() >= 16) {
        // The angle is a signed 16.16 fixed-point number: 0xFFF40000 is -786432, which gives -12
        // degrees.
        face.italicAngle = static_cast<qint32>(be32(post, 4)) / 65536.0;
        face.fixedPitch = be32(post, 12) != 0;
    }
}

std::shared_ptr<TFontFace> buildFace(const QRawFont &font, const QByteArray &key) {
    auto face = std::make_shared<TFontFace>();
    face->key = key;
    face->trueType = !font.fontTable("glyf").isEmpty() && !font.fontTable("loca").isEmpty();
    face->embeddable = faceEmbeddable(font);
    readMetrics(*face, font);
    if (face->embeddable)
        face->source = subsetSource(font, face->trueType);
    const QString style =
        font.styleName().isEmpty() ? QString() : QLatin1Char('-') + font.styleName();
    face->baseName = pdfName(font.familyName() + style);
    return face;
}

// The size is left out of the key, since the metrics are kept in font units and serve text of
// every size.
QByteArray faceKey(const QRawFont &font) {
    return font.familyName().toUtf8() + '|' + font.styleName().toUtf8() + '|' +
           QByteArray::number(font.weight()) + '|' + QByteArray::number(int(font.style()));
}

// Owns what the subsetter hands out.
struct THbRelease {
    void operator()(hb_subset_input_t *input) const { hb_subset_input_destroy(input); }
    void operator()(hb_subset_plan_t *plan) const { hb_subset_plan_destroy(plan); }
    void operator()(hb_face_t *face) const { hb_face_destroy(face); }
    void operator()(hb_blob_t *blob) const { hb_blob_destroy(blob); }
};
// The overloads let one deleter serve all four HarfBuzz types, so each handle is released on every
// path, including when subset throws.
template <typename T> using THbPtr = std::unique_ptr<T, THbRelease>;

// The widths array of a subset: one run from glyph 0, in the subset's order.
QByteArray subsetWidths(const TFontFace &face, const hb_map_t *newToOld, unsigned count) {
    QByteArray widths = "[0 [";
    for (unsigned glyph = 0; glyph < count; ++glyph) {
        if (glyph)
            widths += ' ';
        widths += QByteArray::number(face.width1000(hb_map_get(newToOld, glyph)));
    }
    return widths + "]]";
}

std::shared_ptr<TFontProgram> subset(const TFontFace &face, const QList<quint32> &glyphs) {
    const auto fail = [&](const char *step) {
        return EZirurError(QStringLiteral("the font %1 could not be subset (%2)")
                               .arg(QString::fromLatin1(face.baseName), QLatin1String(step)));
    };
    THbPtr<hb_subset_input_t> input(hb_subset_input_create_or_fail());
    if (!input || !face.source)
        throw fail("no subsetter input");
    // The set belongs to the input, so it is filled in place and not released here.
    hb_set_t *glyphSet = hb_subset_input_glyph_set(input.get());
    for (const quint32 glyph : glyphs)
        hb_set_add(glyphSet, glyph);
    // A character no font has is drawn as .notdef: then its outline is kept.
    unsigned flags = HB_SUBSET_FLAGS_NO_HINTING;
    if (glyphs.contains(0))
        flags |= HB_SUBSET_FLAGS_NOTDEF_OUTLINE;
    hb_subset_input_set_flags(input.get(), flags);
    THbPtr<hb_subset_plan_t> plan(hb_subset_plan_create_or_fail(face.source.get(), input.get()));
    if (!plan)
        throw fail("no plan");
    THbPtr<hb_face_t> result(hb_subset_plan_execute_or_fail(plan.get()));
    if (!result)
        throw fail("subsetting");
    THbPtr<hb_blob_t> blob(hb_face_reference_blob(result.get()));
    unsigned length = 0;
    const char *data = hb_blob_get_data(blob.get(), &length);

    auto program = std::make_shared<TFontProgram>();
    program->rawLength = static_cast<int>(length);
    // fromRawData does not copy: the bytes belong to the blob, which has to outlive the deflate
    // call.
    program->deflated = deflate(QByteArray::fromRawData(data, static_cast<qsizetype>(length)));
    // This mapping is borrowed from the plan, so the plan must still be alive while it is read.
    const hb_map_t *oldToNew = hb_subset_plan_old_to_new_glyph_mapping(plan.get());
    for (const quint32 glyph : glyphs)
        program->newGlyph.insert(glyph, static_cast<quint16>(hb_map_get(oldToNew, glyph)));
    program->widths = subsetWidths(face, hb_subset_plan_new_to_old_glyph_mapping(plan.get()),
                                   hb_face_get_glyph_count(result.get()));
    return program;
}

// The text each glyph of the subset stands for, so text can be copied and searched.
QByteArray toUnicodeCMap(const TFontProgram &program, const QMap<quint32, QString> &unicode) {
    QByteArray cmap = "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
                      "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> "
                      "def\n/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
                      "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";
    QMap<quint16, QString> entries;
    for (auto u = unicode.cbegin(); u != unicode.cend(); ++u) {
        // A glyph outside the subset yields 0 here, the same as .notdef, and the next test drops
        // both.
        const quint16 glyph = program.newGlyph.value(u.key());
        if (u.key() != 0 && glyph != 0)
            entries.insert(glyph, u.value());
    }
    qsizetype inBlock = 0;
    for (auto entry = entries.cbegin(); entry != entries.cend(); ++entry) {
        // A bfchar block holds at most 100 entries and states its count up front: 250 entries make
        // blocks of 100, 100 and 50.
        if (inBlock == 0)
            cmap +=
                QByteArray::number(std::min<qsizetype>(100, std::distance(entry, entries.cend()))) +
                " beginbfchar\n";
        cmap += '<';
        appendHex16(cmap, entry.key());
        cmap += "> <";
        // Text is written by UTF-16 unit, so a ligature or a surrogate pair puts several units
        // inside one pair of brackets.
        for (const QChar c : entry.value())
            appendHex16(cmap, c.unicode());
        cmap += ">\n";
        if (++inBlock == 100 || std::next(entry) == entries.cend()) {
            cmap += "endbfchar\n";
            inBlock = 0;
        }
    }
    cmap += "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
    return cmap;
}

} // namespace

std::shared_ptr<TFontFace> faceFor(const QRawFont &font) {
    TFontCaches &c = caches();
    const QByteArray key = faceKey(font);
    if (auto found = c.faces.find(key))
        return *found;
    auto face = buildFace(font, key);
    c.faces.insert(key, face, faceBytes(*face));
    return face;
}

std::shared_ptr<const TFontProgram> fontProgram(const TFontFace &face, const QSet<quint32> &used) {
    QList<quint32> glyphs(used.cbegin(), used.cend());
    std::sort(glyphs.begin(), glyphs.end());
    QByteArray key = face.key + '\0';
    for (const quint32 glyph : glyphs)
        appendBe16(key, glyph);
    TFontCaches &c = caches();
    if (auto found = c.programs.find(key))
        return *found;
    std::shared_ptr<const TFontProgram> program = subset(face, glyphs);
    c.programs.insert(key, program, programBytes(*program, key));
    return program;
}

QByteArray toUnicodeStream(const TFontProgram &program, const QMap<quint32, QString> &unicode) {
    // Programs are shared between documents, so the mutable map fields have a lock of their own,
    // held while the map is rebuilt.
    QMutexLocker lock(&program.toUnicodeMutex);
    // Two documents can use the same glyphs for different texts, so the stored map is reused only
    // when its source is equal; otherwise it is replaced.
    if (program.toUnicode.isEmpty() || program.toUnicodeSource != unicode) {
        program.toUnicode = deflate(toUnicodeCMap(program, unicode));
        program.toUnicodeSource = unicode;
    }
    return program.toUnicode;
}

void clearFaceCache() {
    TFontCaches &c = caches();
    c.faces.clear();
    c.programs.clear();
}

} // namespace qv::zirur::pdf
