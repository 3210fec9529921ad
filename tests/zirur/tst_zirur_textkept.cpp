// No text is lost between a document and its PDF: every word of the body
// (and of the first page's header and footer) as the reader built it is in the PDF as poppler's
// pdftotext reads it, counted as a multiset (order and line breaks aside). Walked: every fixture,
// every file of the shared RTF corpus, the collected real documents when they are there, and long
// documents made here whose spacing, widow control, keep-with-next and page breaks move many
// breaks.
//
// What the document itself hides is left out, and only that: the stored
// result of a field computed where it lands (the PDF shows the page number
// or date instead), and the text an exact-height row cuts. Such a row shows
// the first lines of each cell and cuts the rest, so of those cells the
// words after the first one the PDF lacks are counted as cut, no more. A
// cell whose column the table's widths start beyond the page's right edge
// is not on the page, as in Word. Hidden text (\v) never reaches the document: the reader drops it.
//
// Of the headers and footers, the first page's are compared (the words of
// each once): which the later pages show depends on their sections.
#include "ZError.h"
#include "ZirurTestSupport.h"
#include "export/PdfWriter.h"
#include "model/CellSides.h"
#include "model/DocumentWalk.h"
#include "model/ZDocument.h"
#include "rtf/RtfReader.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QHash>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextTable>

using namespace qv::zirur;
using namespace zirurtest;

namespace {

using TWordCounts = QHash<QString, int>;

// Scripts written without spaces between words: each character is a word,
// as a line may break after any of them.
bool standsAlone(char32_t c) {
    switch (QChar::script(c)) {
    case QChar::Script_Han:
    case QChar::Script_Hiragana:
    case QChar::Script_Katakana:
    case QChar::Script_Hangul:
    case QChar::Script_Thai:
    case QChar::Script_Lao:
    case QChar::Script_Khmer:
    case QChar::Script_Myanmar:
    case QChar::Script_Tibetan:
        return true;
    default:
        return false;
    }
}

// Marks that join or show nothing: neither side's words part at them.
bool invisible(char32_t c) {
    return c == 0x00AD || c == 0x200B || c == 0x200C || c == 0x200D || c == 0x2060 || c == 0xFEFF;
}

// The words of a text: runs of letters, digits and their marks, compared in
// compatibility form (ligatures, presentation forms) and without case.
QStringList wordsOf(const QString &text) {
    QStringList words;
    QString word;
    const auto flush = [&] {
        if (!word.isEmpty())
            words.append(word);
        word.clear();
    };
    const QString folded = text.normalized(QString::NormalizationForm_KC).toCaseFolded();
    for (const char32_t c : folded.toUcs4()) {
        if (invisible(c))
            continue;
        const QString one = QString::fromUcs4(&c, 1);
        if (standsAlone(c)) {
            flush();
            words.append(one);
        } else if (QChar::isLetterOrNumber(c) || QChar::isMark(c)) {
            word += one;
        } else {
            flush();
        }
    }
    flush();
    return words;
}

// The body's words that the PDF must show, and apart from them the words of
// each cell of an exact-height row, in order.
struct TExpected {
    QStringList words;
    QList<QStringList> exactCells;
    QStringList offPage; // not compared: see TBodyWords::enterCell
};

bool exactRowCell(const QTextTableCell &cell) {
    return cell.rowSpan() == 1 &&
           cell.format().toTableCellFormat().doubleProperty(RowHeightProperty) < 0;
}

// Where a column of a table of the body starts, in points from the body's
// left edge (the table's own margin and the fixed widths before it); none
// when a width before it is not fixed.
std::optional<qreal> columnStartPt(const QTextTable &table, int column) {
    const QTextTableFormat format = table.format();
    const QList<QTextLength> widths = format.columnWidthConstraints();
    qreal px = format.leftMargin();
    for (int c = 0; c < column; ++c) {
        if (c >= widths.size() || widths[c].type() != QTextLength::FixedLength)
            return std::nullopt;
        px += widths[c].rawValue();
    }
    return px * 72 / 96;
}

struct TBodyWords : TDocumentVisitor {
    TExpected expected;
    // The room right of the body's left edge on the widest page.
    qreal pageRoomPt = 0;
    QList<int> cells; // per open cell: 1 in an exact row, 2 off the page, else 0
    int inExact = 0, offPage = 0;

    void enterCell(const QTextTableCell &cell) {
        const auto *table = qobject_cast<QTextTable *>(cell.firstCursorPosition().currentFrame());
        const std::optional<qreal> start =
            table && table->parentFrame() == table->document()->rootFrame()
                ? columnStartPt(*table, cell.column())
                : std::nullopt;
        const int kind = start && *start >= pageRoomPt ? 2 : exactRowCell(cell) ? 1 : 0;
        cells.append(kind);
        offPage += kind == 2;
        if (kind == 1 && inExact++ == 0)
            expected.exactCells.append(QStringList());
    }
    void leaveCell(const QTextTableCell &) {
        const int kind = cells.takeLast();
        inExact -= kind == 1;
        offPage -= kind == 2;
    }
    void block(const QTextBlock &block) {
        if (offPage > 0) {
            // A cell that the table's widths put beyond the page's edge.
            for (const QString &word : wordsOf(block.text()))
                expected.offPage.append(word);
            return;
        }
        QString text;
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            // A computed field shows what its place gives, not its stored result.
            text += fragment.charFormat().hasProperty(FieldCodeProperty) ? QStringLiteral(" ")
                                                                         : fragment.text();
        }
        (inExact > 0 ? expected.exactCells.last() : expected.words) += wordsOf(text);
    }
};

TExpected bodyWords(const TDocument &document) {
    TBodyWords visitor;
    const auto room = [](const TPageSetup &page) {
        return page.sizePt.width() - page.marginsPt.left();
    };
    visitor.pageRoomPt = room(document.page);
    for (const TSection &section : document.sections)
        visitor.pageRoomPt = std::max(visitor.pageRoomPt, room(section.page));
    walkDocument(*document.text(), visitor);
    for (const bool footer : {false, true})
        if (const QTextDocument *frame = pageFrame(document, 0, footer, true, false))
            walkDocument(*frame, visitor);
    return visitor.expected;
}

TWordCounts counted(const QStringList &words) {
    TWordCounts counts;
    for (const QString &word : words)
        ++counts[word];
    return counts;
}

bool take(TWordCounts &counts, const QString &word) {
    const auto found = counts.find(word);
    if (found == counts.end() || *found == 0)
        return false;
    --*found;
    return true;
}

// Spends `word` from `parts` as two or more of them put together (a word
// broken on every line of a narrow cell comes in many pieces); true when it
// could, and then only those pieces are gone.
bool spendPieces(const QString &word, TWordCounts &parts) {
    for (qsizetype at = word.size() - 1; at >= 1; --at) {
        const QString head = word.left(at);
        if (!take(parts, head))
            continue;
        const QString tail = word.mid(at);
        if (take(parts, tail) || spendPieces(tail, parts))
            return true;
        ++parts[head];
    }
    return false;
}

// Spends each word of `whole` that is words of `parts` put together, and those.
void spendJoined(TWordCounts &whole, TWordCounts &parts) {
    constexpr qsizetype cLongestSplitWord = 64; // keeps the search short
    for (auto it = whole.begin(); it != whole.end(); ++it)
        while (*it > 0 && it.key().size() <= cLongestSplitWord && spendPieces(it.key(), parts))
            --*it;
}

// Words the PDF's text parts or joins at a line's end: a word longer than
// the line broken inside it, or a hyphen at a line's end that pdftotext
// takes for a hyphenated word.
void rejoin(TWordCounts &missing, TWordCounts &left) {
    spendJoined(missing, left);
    spendJoined(left, missing);
}

// The outcome of one document: the words the PDF lacks (with how often),
// and the words its exact rows cut.
struct TComparison {
    TWordCounts missing;
    QStringList cut, offPage;
    qsizetype compared = 0;
};

TComparison compare(const TExpected &expected, const QStringList &pdfWords) {
    TComparison result;
    result.offPage = expected.offPage;
    TWordCounts left = counted(pdfWords);
    for (const QString &word : expected.words)
        if (!take(left, word))
            ++result.missing[word];
    result.compared = expected.words.size();
    for (const QStringList &cell : expected.exactCells)
        for (qsizetype i = 0; i < cell.size(); ++i) {
            if (!take(left, cell[i])) {
                result.cut += cell.mid(i);
                break;
            }
            ++result.compared;
        }
    rejoin(result.missing, left);
    result.missing.removeIf([](const auto &entry) { return entry.value() == 0; });
    return result;
}

QString described(const TWordCounts &missing) {
    QStringList parts;
    qsizetype total = 0;
    for (auto it = missing.cbegin(); it != missing.cend(); ++it) {
        total += *it;
        if (parts.size() < 24)
            parts.append(*it > 1 ? QStringLiteral("%1 (x%2)").arg(it.key()).arg(*it) : it.key());
    }
    parts.sort();
    return QStringLiteral("%1 words missing from the PDF: %2").arg(total).arg(parts.join(u", "));
}

// Reads the RTF, writes its PDF into `dir`, and compares; a file the reader
// refuses has no PDF and is not compared (tst_zirur_rtfcorpus checks which
// those are). `givenUp`: the PDF laid out in the document itself, as a
// converter's last save does.
std::optional<TComparison> comparedRtf(const QByteArray &rtf, const QString &name,
                                       const QTemporaryDir &dir, bool givenUp = false) {
    std::unique_ptr<TDocument> document;
    try {
        document = readRtf(rtf, name);
    } catch (const EZirurError &) {
        return std::nullopt;
    }
    const TExpected expected = bodyWords(*document);
    const QByteArray pdf = givenUp ? writePdf(std::move(document)) : writePdf(*document);
    const QString path = dir.filePath(QStringLiteral("out.pdf"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(pdf) != pdf.size())
        return std::nullopt;
    file.close();
    return compare(expected, wordsOf(pdfText(path)));
}

// Fails the test with the missing words unless every one is in the PDF.
#define QV_VERIFY_TEXT_KEPT(comparison, name)                                                      \
    do {                                                                                           \
        QVERIFY2((comparison).missing.isEmpty(),                                                   \
                 qPrintable(name + QStringLiteral(": ") + described((comparison).missing)));       \
    } while (false)

void addFileRows(const QString &folder, const QString &label) {
    QDirIterator it(folder, {QStringLiteral("*.rtf")}, QDir::Files, QDirIterator::Subdirectories);
    QStringList files;
    while (it.hasNext())
        files.append(it.next());
    files.sort();
    for (const QString &file : files)
        QTest::newRow(qPrintable(label + QDir(folder).relativeFilePath(file))) << file;
}

void checkFile(const QString &file) {
    QFile input(file);
    QVERIFY2(input.open(QIODevice::ReadOnly), qPrintable(file));
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const std::optional<TComparison> comparison = comparedRtf(input.readAll(), file, dir);
    if (!comparison)
        QSKIP("the reader refuses the file");
    QV_VERIFY_TEXT_KEPT(*comparison, file);
}

// A long document of many pages whose paragraphs move breaks: each row's
// paragraph words are unique ("p12w3"), so a lost paragraph shows by name.
// `mix`: which paragraph properties the paragraphs take in turn.
QByteArray longDocument(int paragraphs, const QList<QByteArray> &mix) {
    QByteArray rtf = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\froman Times New Roman;}}\\f0\\fs24\n";
    for (int p = 0; p < paragraphs; ++p) {
        rtf += "\\pard" + mix[p % mix.size()] + ' ';
        // One to about ten lines; every seventh paragraph a single line.
        const int words = p % 7 == 0 ? 4 : 6 + (p * 37) % 90;
        for (int w = 0; w < words; ++w)
            rtf += 'p' + QByteArray::number(p) + 'w' + QByteArray::number(w) +
                   (w % 9 == 8 ? "\\line " : " ");
        rtf += "\\par\n";
    }
    return rtf + '}';
}

} // namespace

class TestTextKept : public QObject {
    Q_OBJECT
private slots:
    void fixtures_data();
    void fixtures();
    void corpus_data();
    void corpus();
    void collected_data();
    void collected();
    void longDocuments_data();
    void longDocuments();
    void whatTheDocumentHidesIsLeftOutExactly();
};

void TestTextKept::fixtures_data() {
    QTest::addColumn<QString>("file");
    addFileRows(dataPath({}), QStringLiteral("fixture "));
}

void TestTextKept::fixtures() {
    QFETCH(QString, file);
    checkFile(file);
}

void TestTextKept::corpus_data() {
    QTest::addColumn<QString>("file");
    if (!corpusMissing().isEmpty())
        QTest::newRow("no corpus") << QString();
    else
        addFileRows(corpusPath(), QStringLiteral("corpus "));
}

void TestTextKept::corpus() {
    QV_REQUIRE_RTF_CORPUS();
    QFETCH(QString, file);
    checkFile(file);
}

// Real documents collected beside the fixtures (tests/data/realdocs).
void TestTextKept::collected_data() {
    QTest::addColumn<QString>("file");
    if (QDir(zirurtest::realDocumentsPath()).isEmpty())
        QTest::newRow("no collected documents") << QString();
    else
        addFileRows(zirurtest::realDocumentsPath(), QStringLiteral("collected "));
}

void TestTextKept::collected() {
    QFETCH(QString, file);
    // The folder is part of the tree: without it the table would pass empty.
    QVERIFY2(!file.isEmpty(),
             qPrintable(QStringLiteral("no documents at ") + zirurtest::realDocumentsPath()));
    checkFile(file);
}

void TestTextKept::longDocuments_data() {
    QTest::addColumn<QByteArray>("rtf");
    QTest::addColumn<bool>("givenUp");
    QTest::addColumn<int>("leastPages");
    QTest::newRow("space before and after")
        << longDocument(500, {"\\sb120\\sa240", "\\sa120", "\\sb360"}) << false << 40;
    QTest::newRow("widow control") << longDocument(500, {"\\widctlpar\\sa120"}) << false << 40;
    QTest::newRow("keep with next in chains")
        << longDocument(500, {"\\keepn\\sa120", "\\keepn", "\\widctlpar\\sb240"}) << false << 40;
    QTest::newRow("page breaks before")
        << longDocument(500, {"\\sa120", "\\widctlpar", "\\pagebb\\sb240", "\\keepn\\sa60", "", ""})
        << false << 80;
    QTest::newRow("all of them, laid out in the document itself")
        << longDocument(500, {"\\sb120\\sa240\\widctlpar", "\\keepn\\sa120", "\\pagebb\\sb120",
                              "\\widctlpar\\keepn", "\\sa480", "\\widctlpar"})
        << true << 80;
}

void TestTextKept::longDocuments() {
    QFETCH(QByteArray, rtf);
    QFETCH(bool, givenUp);
    QFETCH(int, leastPages);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const std::optional<TComparison> comparison =
        comparedRtf(rtf, QStringLiteral("long.rtf"), dir, givenUp);
    QVERIFY(comparison);
    QVERIFY(comparison->compared > 20000);
    QV_VERIFY_TEXT_KEPT(*comparison, QString::fromLatin1(QTest::currentDataTag()));
    // Many pages, so that the breaks moved reach far beyond Qt's first layout steps.
    QVERIFY(pdfInfo(dir.filePath(QStringLiteral("out.pdf")))
                .value(QStringLiteral("Pages"))
                .toString()
                .toInt() >= leastPages);
}

// An exact row that is too low for its cell, computed fields (one in the
// header), hidden text and a cell beyond the page's edge: each is left out for its reason, and
// nothing else is.
void TestTextKept::whatTheDocumentHidesIsLeftOutExactly() {
    const QByteArray rtf =
        "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\froman Times New Roman;}}\\f0\\fs24\n"
        "{\\header\\pard headerword {\\field{\\*\\fldinst PAGE}{\\fldrslt 99}}\\par}\n"
        "\\pard before table {\\v secretword} shown\\par\n"
        "\\trowd\\trrh-300\\cellx3000\\cellx6000\n"
        "\\pard\\intbl firstline\\line secondline\\line thirdline\\cell\n"
        "\\pard\\intbl fits\\cell\\row\n"
        "\\trowd\\cellx3000\\cellx14000\\cellx16000\n"
        "\\pard\\intbl onpage\\cell\\pard\\intbl wide\\cell\\pard\\intbl beyond edge\\cell\\row\n"
        "\\pard after {\\field{\\*\\fldinst PAGE}{\\fldrslt storedresult}} table\\par}";
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const std::optional<TComparison> comparison =
        comparedRtf(rtf, QStringLiteral("hidden.rtf"), dir);
    QVERIFY(comparison);
    QV_VERIFY_TEXT_KEPT(*comparison, QStringLiteral("hidden.rtf"));
    // The row (15 pt) shows one line of 12 pt text: the second and third go.
    QCOMPARE(comparison->cut,
             (QStringList{QStringLiteral("secondline"), QStringLiteral("thirdline")}));
    const QStringList pdf = wordsOf(pdfText(dir.filePath(QStringLiteral("out.pdf"))));
    QVERIFY(pdf.contains(QStringLiteral("firstline")));
    QVERIFY(pdf.contains(QStringLiteral("fits")));
    QVERIFY(!pdf.contains(QStringLiteral("secondline")));
    QVERIFY(!pdf.contains(QStringLiteral("secretword")));
    QVERIFY(!pdf.contains(QStringLiteral("storedresult")));
    // The third column starts at 700 pt, past the Letter page's 540 pt.
    QCOMPARE(comparison->offPage, (QStringList{QStringLiteral("beyond"), QStringLiteral("edge")}));
    QVERIFY(!pdf.contains(QStringLiteral("beyond")));
    QVERIFY(pdf.contains(QStringLiteral("headerword")));
    QVERIFY(!pdf.contains(QStringLiteral("99")));
    // Left out of the words compared: the cut ones, the fields' results and
    // the cell off the page.
    QCOMPARE(comparison->compared, qsizetype(10));
}

QTEST_MAIN(TestTextKept)
#include "tst_zirur_textkept.moc"
