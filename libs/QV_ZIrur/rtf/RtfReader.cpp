// The RTF reader's token loop, its group stack, and the text it reads:
// bytes decoded in their code page, \uN, and runs of one character format
// recorded into the current flow.
#include "rtf/RtfReader.h"

#include "model/FontFamilies.h"
#include "model/PlainText.h"
#include "model/Units.h"
#include "rtf/RtfReaderImpl.h"

#include <QChar>

#include <algorithm>
#include <utility>

namespace qv::zirur::rtf {

namespace {
constexpr int cDefaultTabTwips = 720;
} // namespace

TRtfReader::TRtfReader(const QByteArray &bytes, const QString &fileName)
    : FBytes(bytes)
    , FFileName(fileName)
    , FParse(std::make_unique<TRtfParse::TData>())
    , FDocument((FParse->document = std::make_unique<TDocument>()).get())
    , FStore(FParse->store)
    , FFormats(FStore, FTables, FFields) {}

qint64 TRtfReader::checkStart() const {
    if (FBytes.isEmpty())
        fail(0, QStringLiteral("the file is empty"));
    if (FBytes.size() > cMaxRtfBytes)
        fail(0, QStringLiteral("the file is larger than %1 MB").arg(cMaxRtfBytes >> 20));
    qint64 start = 0;
    while (start < FBytes.size() && QChar::isSpace(static_cast<uchar>(FBytes[start])))
        ++start;
    if (!FBytes.mid(start, 5).startsWith("{\\rtf"))
        fail(start, QStringLiteral("not an RTF file (it does not start with \"{\\rtf\")"));
    return start;
}

void TRtfReader::beginBody() {
    auto body = std::make_unique<TFlow>();
    // Enough cells for any table the input could really fill.
    body->record.cellBudget = 100000 + FBytes.size() / 4;
    body->record.mergeBudget = 50'000'000 + qint64(FBytes.size()) * 64;
    // Most of a file is text, in runs of a few dozen bytes: one reservation
    // each instead of many reallocations (pages never written cost nothing).
    FStore.text.reserve(FBytes.size() / 2);
    body->record.content.reserve(std::size_t(FBytes.size() / 32));
    FFlows.push_back(std::move(body));
}

std::unique_ptr<TRtfParse::TData> TRtfReader::read() {
    const qint64 start = checkStart();
    beginBody();
    FDocument->page = FSections.defaults;
    // Tab stops every half inch unless \deftab says otherwise.
    QTextOption option = FDocument->text()->defaultTextOption();
    option.setTabStopDistance(units::pixelsFromTwips(cDefaultTabTwips));
    FDocument->text()->setDefaultTextOption(option);
    TRtfTokenizer tokens(FBytes, start);
    FStack.reserve(64);
    using Kind = TRtfToken::Kind;
    bool started = false;
    for (;;) {
        if (!FStack.empty()) {
            codePage();
            tokens.setDoubleByteCodePage(FTables.doubleByteCodePage());
        }
        const TRtfToken token = tokens.next();
        FOffset = token.offset;
        if (token.kind == Kind::End) {
            if (FStack.empty() && started)
                break;
            fail(token.offset, QStringLiteral("the file ends inside a group opened at byte %1")
                                   .arg(FStack.empty() ? start : FStack.back().openedAt));
        }
        if (token.kind != Kind::Text && token.kind != Kind::HexByte)
            flushBytes();
        if (token.kind == Kind::GroupStart) {
            if (FStack.empty() && started)
                break; // whatever follows the last brace is not part of the document
            openGroup(token.offset);
            started = true;
            FGroupStart = true;
            continue;
        }
        // \* marks a destination only as the first word of its group.
        const bool groupStart = std::exchange(FGroupStart, false);
        if (token.kind == Kind::Symbol && token.symbol == '*') {
            FStarred = groupStart;
            continue;
        }
        if (token.kind == Kind::GroupEnd) {
            if (FStack.empty())
                break;
            closeGroup();
            continue;
        }
        if (FStack.empty())
            break;
        const bool starred = std::exchange(FStarred, false);
        if (token.kind == Kind::Word && token.text == "bin") {
            binary(token, tokens);
            continue;
        }
        if (FSkip > 0) {
            if (token.kind == Kind::Text) {
                const qsizetype take = std::min<qsizetype>(FSkip, token.text.size());
                FSkip -= int(take);
                if (take < token.text.size() && state().dest != TDest::Skip)
                    addBytes(token.text.sliced(take));
            } else {
                --FSkip;
            }
            continue;
        }
        const TDest dest = state().dest;
        if (dest == TDest::Skip)
            continue;
        switch (token.kind) {
        case Kind::Text:
            if (dest == TDest::Pict)
                FPicture.picture.addHex(token.text);
            else
                addBytes(token.text);
            break;
        case Kind::HexByte:
            if (dest != TDest::Pict) {
                const char byte = static_cast<char>(token.byte);
                addBytes(QByteArrayView(&byte, 1));
            }
            break;
        case Kind::Symbol:
            symbol(token);
            break;
        case Kind::Word:
            word(token, starred);
            break;
        default:
            break;
        }
    }

    FParse->body = std::move(FFlows.front()->record);
    // Empty paragraphs and list marks are set in the document's default font.
    QFont font = defaultDocumentFont();
    font.setFamilies(FTables.fontFamilies(-1));
    FDocument->text()->setDefaultFont(font);
    return std::move(FParse);
}

void TRtfReader::binary(const TRtfToken &token, TRtfTokenizer &tokens) {
    // Raw bytes, in any destination: never read as RTF.
    const qint64 count = token.hasParam ? std::max(0, token.param) : 0;
    const QByteArrayView raw = tokens.binary(count);
    if (raw.size() < count)
        fail(token.offset, QStringLiteral("\\bin%1 runs past the end of the file").arg(count));
    if (FSkip > 0)
        --FSkip;
    else if (state().dest == TDest::Pict)
        FPicture.picture.addBinary(raw);
}

// --- groups -----------------------------------------------------------------

void TRtfReader::openGroup(qint64 offset) {
    if (FStack.size() >= std::size_t(cMaxRtfDepth))
        fail(offset, overBudget("nested groups", cMaxRtfDepth));
    FSkip = 0;
    FStarred = false;
    TGroupState next = FStack.empty() ? TGroupState{} : FStack.back();
    next.openedAt = offset;
    FStack.push_back(next);
}

void TRtfReader::closeGroup() {
    FSkip = 0;
    FStarred = false;
    endSurrogate();
    const int depth = int(FStack.size());
    const TDest dest = state().dest;
    if (dest == TDest::FontTable && FTables.finishFont())
        FFormats.reset();
    if (FPicture.open && FPicture.depth == depth)
        finishPicture();
    FTables.closeListGroup(depth);
    if (!FFields.empty() && FFields.back().depth == depth) {
        flushRun();
        finishField();
    }
    if (FFlows.size() > 1 && FFlows.back()->depth == depth) {
        closeFlow();
        state().flow = 0;
    }
    if (depth == 1)
        finishBody();
    FStack.pop_back();
}

void TRtfReader::finishBody() {
    // The body ends: open tables close, the last paragraph gets its format.
    flushRun();
    finishSection();
    TFlow &body = flow();
    while (!body.tables.empty())
        closeTable();
    body.record.lastPara = para();
    body.record.lastList = listOf(state().para);
}

void TRtfReader::symbol(const TRtfToken &token) {
    switch (token.symbol) {
    case '\\':
    case '{':
    case '}': {
        const char byte = token.symbol;
        addBytes(QByteArrayView(&byte, 1));
        break;
    }
    case '~':
        addUnit(u'\u00A0');
        break;
    case '_':
        addUnit(u'\u2011');
        break;
    case '-':
        addUnit(u'\u00AD');
        break;
    case '\n':
        paragraphEnd();
        break;
    case '\t':
        addUnit(u'\t');
        break;
    case '*':
        FStarred = true;
        break;
    default:
        break; // \: index entry, \| formula, a broken \' escape: nothing to show
    }
}

// --- text -------------------------------------------------------------------

void TRtfReader::addBytes(QByteArrayView bytes) {
    if (FPending.bytes.isEmpty()) {
        const int cp = codePage();
        // Each byte of a single-byte code page is a character of its own:
        // body text needs no gathering.
        if (FTables.singleByte() && state().dest == TDest::Body) {
            addBodyText(bytes, cp);
            return;
        }
        FPending.dest = state().dest;
        FPending.codePage = cp;
    }
    FPending.bytes.append(bytes);
}

void TRtfReader::addBodyText(QByteArrayView bytes, int codePage) {
    endSurrogate();
    if (state().chr.hidden)
        return;
    beginRun();
    const qsizetype from = FStore.text.size();
    if (TCodePageDecoder::isMultiByte(codePage)) {
        FDecoder.decodeAppend(FStore.text, bytes, codePage);
        makePlainText(FStore.text, from);
        checkText();
        return;
    }
    // One lookup per byte, into the code page's table with the text rules
    // already applied.
    if (codePage != FBodyTableCodePage) {
        const auto &decoded = FDecoder.singleByteTable(codePage);
        std::transform(decoded.begin(), decoded.end(), FBodyTable.begin(), plainTextUnit);
        FBodyTableCodePage = codePage;
    }
    FStore.text.resize(from + bytes.size());
    char16_t *to = reinterpret_cast<char16_t *>(FStore.text.data()) + from;
    for (const char byte : bytes)
        *to++ = FBodyTable[static_cast<unsigned char>(byte)];
    checkText();
}

void TRtfReader::flushBytes() {
    if (FPending.bytes.isEmpty())
        return;
    if (FPending.dest == TDest::Body) {
        addBodyText(FPending.bytes, FPending.codePage);
    } else {
        endSurrogate();
        QString text;
        FDecoder.decodeAppend(text, FPending.bytes, FPending.codePage);
        addSideText(text);
    }
    FPending.bytes.truncate(0); // keeps its buffer for the next text
}

void TRtfReader::addUnicode(int code) {
    if (code <= 0)
        return;
    flushBytes();
    const auto unit = static_cast<char16_t>(code);
    if (QChar::isHighSurrogate(unit)) {
        endSurrogate();
        FHighSurrogate = unit;
    } else if (QChar::isLowSurrogate(unit)) {
        if (FHighSurrogate) {
            putUnit(std::exchange(FHighSurrogate, char16_t(0)));
            putUnit(unit);
        } else {
            putUnit(u'\uFFFD');
        }
    } else {
        addUnit(unit);
    }
}

void TRtfReader::endSurrogate() {
    // A high surrogate that no low one followed cannot be shown.
    if (FHighSurrogate) {
        FHighSurrogate = 0;
        putUnit(u'\uFFFD');
    }
}

void TRtfReader::addUnit(char16_t unit) {
    flushBytes();
    endSurrogate();
    putUnit(unit);
}

void TRtfReader::putUnit(char16_t unit) {
    if (state().dest == TDest::Body) {
        if (state().chr.hidden)
            return;
        beginRun();
        const qsizetype from = FStore.text.size();
        FStore.text.append(QChar(unit));
        makePlainText(FStore.text, from);
        checkText();
        return;
    }
    addSideText(QString(QChar(unit)));
}

void TRtfReader::addSideText(const QString &text) {
    TGroupState &s = state();
    switch (s.dest) {
    case TDest::FontTable:
        if (FTables.addFontText(text))
            FFormats.reset();
        break;
    case TDest::FontAlt:
        if (FTables.addFontAlternative(text))
            FFormats.reset();
        break;
    case TDest::ColorTable:
        if (FTables.addColorText(text))
            FFormats.reset();
        break;
    case TDest::Title:
        FDocument->title += text;
        charge(FDocument->title.size(), cMaxTitleChars, "characters in the title");
        break;
    case TDest::Author:
        FDocument->author += text;
        charge(FDocument->author.size(), cMaxTitleChars, "characters in the author");
        break;
    case TDest::FieldInst:
        if (s.field >= 0 && std::size_t(s.field) < FFields.size()) {
            TField &field = FFields[std::size_t(s.field)];
            field.instruction += text;
            charge(field.instruction.size(), cMaxFieldInstructionChars,
                   "characters in a field instruction");
            if (s.lang > 0)
                field.lang = s.lang;
        }
        break;
    case TDest::LevelText:
        FTables.addLevelText(text);
        break;
    case TDest::FormEntry:
        if (s.field >= 0 && std::size_t(s.field) < FFields.size()) {
            QStringList &entries = FFields[std::size_t(s.field)].formEntries;
            if (!entries.isEmpty() && entries.last().size() < cMaxFormEntryChars)
                entries.last() += text;
        }
        break;
    case TDest::PnBefore:
    case TDest::PnAfter:
        FTables.addPnText(s.para.pn, s.dest == TDest::PnBefore, text);
        break;
    case TDest::ShapeName:
        if (FPicture.shapeName.size() < 64)
            FPicture.shapeName += text;
        break;
    default:
        break;
    }
}

void TRtfReader::beginRun() {
    const TCharState &chr = state().chr;
    if (runOpen() && !(FRunChr == chr))
        emitRun();
    FRunChr = chr;
}

void TRtfReader::flushRun() {
    flushBytes();
    emitRun();
}

void TRtfReader::emitRun() {
    if (!runOpen())
        return;
    prepareContent();
    const TCharState &chr = FRunChr;
    if (chr.mergeField >= 0 && std::size_t(chr.mergeField) < FFields.size())
        FFields[std::size_t(chr.mergeField)].emitted = true;
    // The run's own format, which may differ from the state's now.
    const qsizetype end = FStore.text.size();
    sink().text(FRunStart, end - FRunStart, FFormats.charFormat(chr), para());
    FRunStart = end;
    FParagraphEmpty = false;
}

void TRtfReader::addRun(const QString &text, int format) {
    emitRun();
    FStore.text += text;
    checkText();
    const qsizetype end = FStore.text.size();
    sink().text(FRunStart, end - FRunStart, format, para());
    FRunStart = end;
}

void TRtfReader::endParagraphIn(TRecorder &into) {
    into.paragraphEnd(para(), listOf(state().para), charFormat());
}

} // namespace qv::zirur::rtf

namespace qv::zirur {

bool looksLikeRtf(const QByteArray &bytes) {
    qint64 start = 0;
    while (start < bytes.size() && QChar::isSpace(static_cast<uchar>(bytes[start])))
        ++start;
    return bytes.mid(start, 5) == "{\\rtf";
}

TRtfParse::TRtfParse(std::unique_ptr<TData> data)
    : FData(std::move(data)) {}
TRtfParse::TRtfParse(TRtfParse &&) noexcept = default;
TRtfParse &TRtfParse::operator=(TRtfParse &&) noexcept = default;
TRtfParse::~TRtfParse() = default;

TRtfParse parseRtf(const QByteArray &bytes, const QString &fileName) {
    rtf::TRtfReader reader(bytes, fileName);
    return TRtfParse(reader.read());
}

std::unique_ptr<TDocument> readRtf(const QByteArray &bytes, const QString &fileName) {
    return parseRtf(bytes, fileName).build();
}

} // namespace qv::zirur
