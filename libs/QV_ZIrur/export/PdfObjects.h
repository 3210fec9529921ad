// PDF syntax for the PDF writer's units: numbers written as short as they
// can be, text strings, names, deflated streams, and the file itself (its
// numbered objects, with the dictionaries packed into one compressed object
// stream and a compressed cross-reference stream, as PDF 1.5 allows).
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <algorithm>
#include <cmath>
#include <utility>

namespace qv::zirur::pdf {

// libdeflate's level 6 for what is compressed once and kept (font programs,
// pictures). What every record writes anew (page content, the object and
// cross-reference streams) takes level 3: on the invoice letter it costs
// 0.17 of 17 million instructions per record less than zlib's level 3 did
// and makes those streams 10% smaller. Level 1 would save 0.26 million more
// but makes some page content 10% larger than zlib's level 3.
constexpr int cKeptLevel = 6;
constexpr int cPerRecordLevel = 3;
QByteArray deflate(const QByteArray &data, int level = cKeptLevel);

// At most the given decimals (three, or fewer where that is fine enough), no
// trailing zeros, whole numbers without a point. Called for every coordinate
// of every page, so it stays inline and allocates nothing of its own: the
// digits are written backwards, ending just before `end` (room for 32
// characters), and the first one is returned.
inline char *writeNumber(char *end, qreal value, int decimals = 3) {
    static constexpr double cScale[] = {1, 10, 100, 1000};
    decimals = std::clamp(decimals, 0, 3);
    const double scaled = std::isfinite(value) ? std::round(value * cScale[decimals]) : 0;
    const bool negative = scaled < 0;
    auto magnitude = static_cast<quint64>(std::abs(scaled));
    char *at = end;
    bool fraction = false;
    for (int i = 0; i < decimals; ++i, magnitude /= 10) {
        const auto digit = static_cast<char>(magnitude % 10);
        if (digit != 0 || fraction) {
            *--at = static_cast<char>('0' + digit);
            fraction = true;
        }
    }
    if (fraction)
        *--at = '.';
    do {
        *--at = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (negative)
        *--at = '-';
    return at;
}

inline void appendNumber(QByteArray &out, qreal value, int decimals = 3) {
    char buffer[32];
    char *const end = buffer + sizeof buffer;
    const char *const start = writeNumber(end, value, decimals);
    out.append(start, end - start);
}

inline QByteArray num(qreal value) {
    QByteArray out;
    appendNumber(out, value);
    return out;
}

// Four upper-case hex digits: a glyph index or a UTF-16 code unit.
inline void putHex16(char *out, quint32 value) {
    static const char digits[] = "0123456789ABCDEF";
    out[0] = digits[(value >> 12) & 0xF];
    out[1] = digits[(value >> 8) & 0xF];
    out[2] = digits[(value >> 4) & 0xF];
    out[3] = digits[value & 0xF];
}

inline void appendHex16(QByteArray &out, quint32 value) {
    char digits[4];
    putHex16(digits, value);
    out.append(digits, 4);
}

// UTF-16BE with a byte-order mark, as a hex string: safe for any text.
QByteArray pdfTextString(const QString &text);

// The printable ASCII of the text without PDF delimiters; "Font" if none is left.
QByteArray pdfName(const QString &text);

// The objects of one PDF file, numbered from 1 in the order they are
// reserved. An object can be reserved first and set later, so parents are
// known before their children are written.
class TPdfFile {
public:
    int reserve() {
        FObjects.append(TObject());
        return int(FObjects.size());
    }
    void set(int object, QByteArray body) { FObjects[object - 1].body = std::move(body); }
    int add(QByteArray body) {
        const int object = reserve();
        set(object, std::move(body));
        return object;
    }
    int addStream(const QByteArray &dictionary, const QByteArray &data);
    // The whole file: header, the streams, one object stream with all other
    // objects, and the cross-reference stream with the trailer's entries.
    QByteArray finish(int root, int info) const;

private:
    struct TObject {
        QByteArray body;
        bool stream = false;
    };
    QList<TObject> FObjects;
};

} // namespace qv::zirur::pdf
