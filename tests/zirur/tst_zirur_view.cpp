// The editing widget: fields are tinted by the view only, typing next to a
// field stays outside it, a field is one unit for typing, pasting and
// deleting, later fills included, typing at a paragraph's start takes the
// format that follows, the usual shortcuts, undo and redo work, its lines
// break where the PDF's do, text after a tab starts where the PDF starts it,
// and the first page's header and footer show
// above and below the text without taking its keys.
#include "DocumentDescribe.h"
#include "DocumentIo.h"
#include "ZirurTestSupport.h"
#include "export/PdfWriter.h"
#include "model/Units.h"
#include "model/ZDocument.h"
#include "rtf/RtfReader.h"
#include "widget/EditorView.h"

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QMimeData>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

using namespace qv::zirur;
using namespace zirurtest;

class TestEditorView : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void fields_areTintedByTheViewOnly();
    void typing_nextToField_staysOutside_data();
    void typing_nextToField_staysOutside();
    void shortcuts_toggleFormatAndUndo();
    void shortcuts_redo_data();
    void shortcuts_redo();
    void typing_insideField_goesBesideIt_data();
    void typing_insideField_goesBesideIt();
    void deleting_takesWholeFields_data();
    void deleting_takesWholeFields();
    void typing_atParagraphStart_takesFollowingFormat_data();
    void typing_atParagraphStart_takesFollowingFormat();
    void lines_breakWhereThePdfBreaks_data();
    void lines_breakWhereThePdfBreaks();
    void tabs_placeTextWhereThePdfPlacesIt_data();
    void tabs_placeTextWhereThePdfPlacesIt();
    void mouse_placesTheCursorAndSelects();
    void keys_keepTheCursorInView_data();
    void keys_keepTheCursorInView();
    void decor_isPaintedOverTheText();
    void clipboard_carriesIndentsInPixels();
    void pageFrames_showAroundTheTextReadOnly_data();
    void pageFrames_showAroundTheTextReadOnly();
    void pageFrames_showEachRecordsValues();

private:
    std::unique_ptr<TDocument> FDocument;
    std::unique_ptr<TEditorView> FView;
};

void TestEditorView::init() {
    FDocument = std::make_unique<TDocument>();
    QTextCursor cursor(FDocument->text());
    cursor.insertText(QStringLiteral("Dear "), QTextCharFormat());
    insertField(cursor, QStringLiteral("Name"), fieldPlaceholder(QStringLiteral("Name")),
                QTextCharFormat());
    cursor.insertText(QStringLiteral("!"), QTextCharFormat());
    FView = std::make_unique<TEditorView>(FDocument->text());
    FView->resize(400, 200);
    FView->show();
    QVERIFY(QTest::qWaitForWindowExposed(FView.get()));
}

void TestEditorView::cleanup() {
    FView.reset();
    FDocument.reset();
}

void TestEditorView::fields_areTintedByTheViewOnly() {
    const QList<QTextEdit::ExtraSelection> marks = FView->extraSelections();
    QCOMPARE(marks.size(), 1);
    QCOMPARE(marks[0].cursor.selectedText(), fieldPlaceholder(QStringLiteral("Name")));
    // The document itself carries no background.
    QVERIFY(!charFormatAt(*FDocument->text(), QStringLiteral("Name"))
                 .hasProperty(QTextFormat::BackgroundBrush));
    // A refill is marked again.
    fillFields(*FDocument->text(), parseFieldValues(QStringLiteral("Name=Zorez Senior")));
    QCOMPARE(FView->extraSelections().value(0).cursor.selectedText(),
             QStringLiteral("Zorez Senior"));
}

void TestEditorView::typing_nextToField_staysOutside_data() {
    QTest::addColumn<int>("position");
    QTest::addColumn<QString>("expected");

    QTest::newRow("right after the field")
        << 11 << QStringLiteral("Dear [Name=\u00abName\u00bb]xy!");
    QTest::newRow("right before the field")
        << 5 << QStringLiteral("Dear xy[Name=\u00abName\u00bb]!");
}

void TestEditorView::typing_nextToField_staysOutside() {
    QFETCH(int, position);
    QFETCH(QString, expected);
    QTextCursor cursor = FView->textCursor();
    cursor.setPosition(position);
    FView->setTextCursor(cursor);
    QTest::keyClicks(FView.get(), QStringLiteral("xy"));
    QCOMPARE(describeParagraphTexts(*FDocument->text()), expected);
    fillFields(*FDocument->text(), parseFieldValues(QStringLiteral("Name=Z")));
    QCOMPARE(describeParagraphTexts(*FDocument->text()),
             QString(expected).replace(QStringLiteral("\u00abName\u00bb"), QStringLiteral("Z")));
}

void TestEditorView::shortcuts_toggleFormatAndUndo() {
    QTextCursor cursor = FView->textCursor();
    cursor.setPosition(0);
    cursor.setPosition(4, QTextCursor::KeepAnchor);
    FView->setTextCursor(cursor);
    QTest::keyClick(FView.get(), Qt::Key_B, Qt::ControlModifier);
    QTest::keyClick(FView.get(), Qt::Key_I, Qt::ControlModifier);
    QTest::keyClick(FView.get(), Qt::Key_U, Qt::ControlModifier);
    QCOMPARE(describeCharFormat(charFormatAt(*FDocument->text(), QStringLiteral("Dear"))),
             QStringLiteral("bold italic underline"));
    QTest::keyClick(FView.get(), Qt::Key_B, Qt::ControlModifier);
    QCOMPARE(describeCharFormat(charFormatAt(*FDocument->text(), QStringLiteral("Dear"))),
             QStringLiteral("italic underline"));
    QTest::keyClick(FView.get(), Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(describeCharFormat(charFormatAt(*FDocument->text(), QStringLiteral("Dear"))),
             QStringLiteral("bold italic underline"));
}

void TestEditorView::shortcuts_redo_data() {
    QTest::addColumn<QKeyCombination>("redo");
    QTest::newRow("Ctrl+Y") << QKeyCombination(Qt::ControlModifier, Qt::Key_Y);
    QTest::newRow("Ctrl+Shift+Z") << QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier,
                                                     Qt::Key_Z);
}

void TestEditorView::shortcuts_redo() {
    QFETCH(QKeyCombination, redo);
    QTest::keyClick(FView.get(), Qt::Key_End, Qt::ControlModifier);
    QTest::keyClicks(FView.get(), QStringLiteral(" Ja"));
    const QString typed = describeParagraphTexts(*FDocument->text());
    QVERIFY2(typed.endsWith(QStringLiteral("! Ja")), qPrintable(typed));
    QTest::keyClick(FView.get(), Qt::Key_Z, Qt::ControlModifier);
    QVERIFY(!describeParagraphTexts(*FDocument->text()).contains(QStringLiteral("Ja")));
    QTest::keyClick(FView.get(), redo.key(), redo.keyboardModifiers());
    QCOMPARE(describeParagraphTexts(*FDocument->text()), typed);
    // Nothing more to redo: the key changes nothing and types nothing.
    QTest::keyClick(FView.get(), redo.key(), redo.keyboardModifiers());
    QCOMPARE(describeParagraphTexts(*FDocument->text()), typed);
}

namespace {

// The demo letter as the editor shows it: "«Anrede» «Name»," in its second paragraph.
struct TLetterView {
    std::unique_ptr<TDocument> document = loadDocument(dataPath(QStringLiteral("letter.rtf")));
    std::unique_ptr<TEditorView> view = std::make_unique<TEditorView>(document->text());
    int anrede = document->text()->findBlockByNumber(1).position(); // the field's start

    TLetterView() {
        view->setPage(document->page);
        view->resize(900, 500);
        view->show();
    }
    QTextCursor at(int position) const {
        QTextCursor cursor(document->text());
        cursor.setPosition(position);
        return cursor;
    }
    void place(int position) { view->setTextCursor(at(position)); }
    void click(int position) {
        const QRect caret = view->cursorRect(at(position));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                          QPoint(caret.left(), caret.center().y()));
    }
    QString greeting() const { return document->text()->findBlockByNumber(1).text(); }
    // Three records, one after the other, as clicks in the harness's list.
    void fillThreeRecords() {
        for (const char *record :
             {"Anrede=Sehr geehrter Herr\nName=Zorez", "Anrede=Sehr geehrte Frau\nName=Quist",
              "Anrede=Hallo\nName=\u00c4rmel"})
            fillFields(*document, parseFieldValues(QString::fromUtf8(record)));
    }
};

} // namespace

void TestEditorView::typing_insideField_goesBesideIt_data() {
    QTest::addColumn<QString>("how"); // click, right, left or program
    QTest::addColumn<int>("offset");  // from the field's start («Anrede» is 8 long)
    QTest::addColumn<QString>("expected");

    QTest::newRow("click in the middle: after it")
        << "click" << 4 << QStringLiteral("HalloXY \u00c4rmel,");
    QTest::newRow("click near its start: before it")
        << "click" << 2 << QStringLiteral("XYHallo \u00c4rmel,");
    QTest::newRow("click near its end: after it")
        << "click" << 7 << QStringLiteral("HalloXY \u00c4rmel,");
    QTest::newRow("Right from its start: past it")
        << "right" << 0 << QStringLiteral("HalloXY \u00c4rmel,");
    QTest::newRow("Left from its end: before it")
        << "left" << 8 << QStringLiteral("XYHallo \u00c4rmel,");
    QTest::newRow("put inside by a program, coming from before: after it")
        << "program" << 3 << QStringLiteral("HalloXY \u00c4rmel,");
}

// A field is one unit: text typed inside it goes before or after it, so
// every later fill replaces all of the field and keeps what was typed.
void TestEditorView::typing_insideField_goesBesideIt() {
    QFETCH(QString, how);
    QFETCH(int, offset);
    QFETCH(QString, expected);
    TLetterView letter;
    QVERIFY(QTest::qWaitForWindowExposed(letter.view.get()));
    const int position = letter.anrede + offset;
    if (how == QLatin1String("click")) {
        letter.click(position);
    } else if (how == QLatin1String("program")) {
        letter.place(0);
        letter.place(position);
    } else {
        letter.place(position);
        QTest::keyClick(letter.view.get(),
                        how == QLatin1String("right") ? Qt::Key_Right : Qt::Key_Left);
    }
    const int caret = letter.view->textCursor().position();
    QVERIFY2(caret == letter.anrede || caret == letter.anrede + 8,
             qPrintable(QString::number(caret)));
    QTest::keyClicks(letter.view.get(), QStringLiteral("XY"));
    QCOMPARE(collectFields(*letter.document->text()).size(), 2);
    letter.fillThreeRecords();
    QCOMPARE(letter.greeting(), expected);
    const QList<TFieldRange> fields = collectFields(*letter.document->text());
    QCOMPARE(fields.size(), 2);
    QCOMPARE(fieldText(*letter.document->text(), fields[0]), QStringLiteral("Hallo"));
    QCOMPARE(letter.view->extraSelections().size(), 2);
}

void TestEditorView::deleting_takesWholeFields_data() {
    QTest::addColumn<QString>("keys"); // backspace, delete, type, input method, paste, enter
    QTest::addColumn<int>("from");     // offsets from the field «Anrede»'s start
    QTest::addColumn<int>("to");       // a selection's other end; -1: none
    QTest::addColumn<QString>("edited");
    QTest::addColumn<QString>("filled"); // the letter's text after three records

    QTest::newRow("Backspace right after it")
        << "backspace" << 8 << -1 << QStringLiteral(" \u00abName\u00bb,")
        << QStringLiteral(" \u00c4rmel,");
    QTest::newRow("Delete right before it")
        << "delete" << 0 << -1 << QStringLiteral(" \u00abName\u00bb,")
        << QStringLiteral(" \u00c4rmel,");
    QTest::newRow("a selection from inside it to the next field's middle, typed over")
        << "type" << 3 << 12 << QStringLiteral("Du,") << QStringLiteral("Du,");
    QTest::newRow("a selection made leftwards from the next field into its middle, typed over")
        << "type" << 12 << 3 << QStringLiteral("Du,") << QStringLiteral("Du,");
    QTest::newRow("a selection from its start into its middle, typed over")
        << "type" << 0 << 4 << QStringLiteral("Du \u00abName\u00bb,")
        << QStringLiteral("Du \u00c4rmel,");
    QTest::newRow("a paste over a selection from inside it into the next field")
        << "paste" << 3 << 12 << QStringLiteral("Du,") << QStringLiteral("Du,");
    QTest::newRow("an input method's text over a selection from inside it into the next field")
        << "input method" << 3 << 12 << QStringLiteral("Du,") << QStringLiteral("Du,");
    QTest::newRow("Enter put inside by a program: after it")
        << "enter" << 5 << -1 << QStringLiteral("\u00abAnrede\u00bb\n \u00abName\u00bb,")
        << QStringLiteral("Hallo\n \u00c4rmel,");
}

void TestEditorView::deleting_takesWholeFields() {
    QFETCH(QString, keys);
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(QString, edited);
    QFETCH(QString, filled);
    TLetterView letter;
    QVERIFY(QTest::qWaitForWindowExposed(letter.view.get()));
    if (to >= 0) {
        QTextCursor cursor = letter.at(letter.anrede + from);
        cursor.setPosition(letter.anrede + to, QTextCursor::KeepAnchor);
        letter.view->setTextCursor(cursor);
    } else {
        letter.place(0);
        letter.place(letter.anrede + from);
    }
    if (keys == QLatin1String("backspace"))
        QTest::keyClick(letter.view.get(), Qt::Key_Backspace);
    else if (keys == QLatin1String("delete"))
        QTest::keyClick(letter.view.get(), Qt::Key_Delete);
    else if (keys == QLatin1String("enter"))
        QTest::keyClick(letter.view.get(), Qt::Key_Return);
    else if (keys == QLatin1String("input method")) {
        QInputMethodEvent committed;
        committed.setCommitString(QStringLiteral("Du"));
        QCoreApplication::sendEvent(letter.view.get(), &committed);
    } else if (keys == QLatin1String("paste")) {
        QGuiApplication::clipboard()->setText(QStringLiteral("Du"));
        QTest::keyClick(letter.view.get(), Qt::Key_V, Qt::ControlModifier);
    } else
        QTest::keyClicks(letter.view.get(), QStringLiteral("Du"));
    const auto twoParagraphs = [&letter] {
        const QTextBlock block = letter.document->text()->findBlockByNumber(1);
        return block.text() + (block.next().text().startsWith(QLatin1Char(' '))
                                   ? QLatin1Char('\n') + block.next().text()
                                   : QString());
    };
    QCOMPARE(twoParagraphs(), edited);
    letter.fillThreeRecords();
    QCOMPARE(twoParagraphs(), filled);
    // One undo step per edit: the field comes back whole, and fills again.
    if (keys != QLatin1String("enter")) {
        while (letter.document->text()->isUndoAvailable() &&
               !letter.greeting().startsWith(QStringLiteral("\u00abAnrede\u00bb")))
            letter.document->text()->undo();
        QCOMPARE(letter.greeting(), QStringLiteral("\u00abAnrede\u00bb \u00abName\u00bb,"));
        letter.fillThreeRecords();
        QCOMPARE(letter.greeting(), QStringLiteral("Hallo \u00c4rmel,"));
    }
}

void TestEditorView::typing_atParagraphStart_takesFollowingFormat_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("expected"); // the typed letters' format

    QTest::newRow("at once, where the view starts") << "start"
                                                    << "7pt grey";
    QTest::newRow("at once, after another document was shown") << "again"
                                                               << "7pt grey";
    QTest::newRow("Ctrl+Home from further down") << "home"
                                                 << "7pt grey";
    QTest::newRow("Up and Home from the title") << "up"
                                                << "7pt grey";
    QTest::newRow("a click left of the sender line") << "click"
                                                     << "7pt grey";
    QTest::newRow("Enter inside it: the new paragraph's start") << "enter"
                                                                << "7pt grey";
    QTest::newRow("Ctrl+B there first") << "bold"
                                        << "7pt grey bold";
    QTest::newRow("before a field: its look, not the field") << "field"
                                                             << "11pt not-field";
}

void TestEditorView::typing_atParagraphStart_takesFollowingFormat() {
    QFETCH(QString, how);
    QFETCH(QString, expected);
    // A small grey sender line, a large title, then "«Name» wohnt hier".
    const auto document =
        readRtf("{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}{\\colortbl;\\red128\\green128"
                "\\blue128;}\\pard\\f0\\fs14\\cf1 Quorvane GmbH, Weg 1\\par\\pard\\fs36\\cf0 "
                "Titel\\par\\pard\\fs22 {\\field{\\*\\fldinst MERGEFIELD Name}{\\fldrslt "
                "\\'abName\\'bb}} wohnt hier\\par}",
                QStringLiteral("sender.rtf"));
    QTextDocument &text = *document->text();
    QTextDocument other;
    QTextCursor(&other).insertText(QStringLiteral("Anderes"));
    TEditorView view(how == QLatin1String("again") ? &other : &text);
    view.setPage(document->page);
    view.resize(900, 500);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    const auto place = [&](int position) {
        QTextCursor at(&text);
        at.setPosition(position);
        view.setTextCursor(at);
    };
    const int title = text.findBlockByNumber(1).position();
    const int field = text.findBlockByNumber(2).position();
    if (how == QLatin1String("again")) {
        QTest::keyClick(&view, Qt::Key_End);
        QTest::keyClicks(&view, QStringLiteral("x"));
        view.showDocument(&text);
    } else if (how == QLatin1String("home") || how == QLatin1String("bold")) {
        place(field + 3);
        QTest::keyClick(&view, Qt::Key_Home, Qt::ControlModifier);
        if (how == QLatin1String("bold"))
            QTest::keyClick(&view, Qt::Key_B, Qt::ControlModifier);
    } else if (how == QLatin1String("up")) {
        place(title + 2);
        QTest::keyClick(&view, Qt::Key_Up);
        QTest::keyClick(&view, Qt::Key_Home);
    } else if (how == QLatin1String("click")) {
        place(field + 3);
        QTextCursor at(&text);
        const QRect caret = view.cursorRect(at);
        QTest::mouseClick(view.viewport(), Qt::LeftButton, {},
                          QPoint(std::max(caret.left() - 20, 1), caret.center().y()));
    } else if (how == QLatin1String("enter")) {
        place(9); // before "GmbH"
        QTest::keyClick(&view, Qt::Key_Return);
    } else if (how == QLatin1String("field")) {
        place(field);
    }
    const int start = view.textCursor().position();
    QVERIFY(view.textCursor().atBlockStart());
    QTest::keyClicks(&view, QStringLiteral("Ab"));
    QCOMPARE(text.toPlainText().mid(start, 2), QStringLiteral("Ab"));
    QTextCursor typed(&text);
    typed.setPosition(start + 2);
    const QTextCharFormat format = typed.charFormat();
    QStringList described{QString::number(format.fontPointSize()) + QStringLiteral("pt")};
    if (format.foreground().color() == QColor(128, 128, 128))
        described << QStringLiteral("grey");
    if (format.fontWeight() > QFont::Normal)
        described << QStringLiteral("bold");
    if (how == QLatin1String("field"))
        described << (isField(format) ? QStringLiteral("field") : QStringLiteral("not-field"));
    QCOMPARE(described.join(QLatin1Char(' ')), expected);
}

namespace {

const QByteArray cSentence = "Wir bedanken uns herzlich f\\'fcr Ihre Anfrage vom vergangenen "
                             "Dienstag und senden Ihnen anbei unser ausf\\'fchrliches Angebot. ";

} // namespace

void TestEditorView::lines_breakWhereThePdfBreaks_data() {
    const QByteArray sentenceTwice = cSentence.repeated(2);
    QTest::addColumn<QByteArray>("setup");
    QTest::addColumn<QByteArray>("body"); // empty: a long German sentence six times
    QTest::addColumn<int>("panelWidth");

    // A4 with Word's margins in a panel narrower than the page; Letter with
    // wide margins in a wide panel; a page without setup. Screen fonts come
    // in whole pixels: 10 and 11 pt are 13.33 and 14.67 px at 96 dpi.
    QTest::newRow("A4, narrow panel, 12 pt")
        << QByteArray("\\paperw11906\\paperh16838\\margl1417\\margr1417\\f0\\fs24") << QByteArray()
        << 500;
    QTest::newRow("Letter, wide panel, 12 pt")
        << QByteArray("\\paperw12240\\paperh15840\\margl2160\\margr2880\\f1\\fs24") << QByteArray()
        << 1000;
    QTest::newRow("no page setup, 9 pt") << QByteArray("\\f0\\fs18") << QByteArray() << 700;
    QTest::newRow("no page setup, 10 pt") << QByteArray("\\f0\\fs20") << QByteArray() << 700;
    QTest::newRow("A4, 10.5 pt") << QByteArray("\\paperw11906\\paperh16838\\f0\\fs21")
                                 << QByteArray() << 900;
    QTest::newRow("A4, 11 pt, serif")
        << QByteArray("\\paperw11906\\paperh16838\\f1\\fs22") << QByteArray() << 900;
    QTest::newRow("mixed sizes and faces in one paragraph")
        << QByteArray("\\f0\\fs22")
        << QByteArray(
               "Sehr geehrte Frau Quorvane, {\\fs21 wir bedanken uns herzlich f\\'fcr Ihre "
               "Anfrage vom vergangenen Dienstag} {\\b\\fs20 und senden Ihnen anbei} unser "
               "ausf\\'fchrliches Angebot. {\\f1\\fs23 Die Preise gelten bis zum Ende des "
               "kommenden Monats,} {\\i\\fs19 alle Angaben ohne Gew\\'e4hr.} {\\fs26 Bei "
               "Fragen erreichen Sie uns} jederzeit unter der bekannten Nummer. {\\f1\\fs21 "
               "Wir freuen uns auf Ihre Antwort und verbleiben mit freundlichen Gr\\'fc\\'dfen "
               "aus dem Nachbarort, Ihr Team der Quorvane GmbH}, {\\fs20 Abteilung Vertrieb "
               "und Kundendienst, zweites Obergeschoss, Zimmer zwei.}")
        << 900;
    QTest::newRow("table cell, 10 pt") << QByteArray("\\f0\\fs20")
                                       << "\\trowd\\trgaph108\\cellx4300\\cellx9000\\intbl " +
                                              sentenceTwice + "\\cell\\cell\\row\\pard "
                                       << 900;
    // Indents at sizes of no whole number of screen pixels: Qt takes them in
    // layout units as they are, in the editor as in the PDF.
    QTest::newRow("indented, 12 pt")
        << QByteArray("\\f0\\fs24\\li720\\ri360\\fi-360") << QByteArray() << 900;
    QTest::newRow("left indent, 10 pt") << QByteArray("\\f0\\fs20\\li1440") << QByteArray() << 900;
    QTest::newRow("right indent, 11 pt, serif")
        << QByteArray("\\f1\\fs22\\ri2160") << QByteArray() << 900;
    QTest::newRow("first-line indent, 10 pt")
        << QByteArray("\\f0\\fs20\\fi1080") << QByteArray() << 900;
    QTest::newRow("hanging indent, 9.5 pt")
        << QByteArray("\\f0\\fs19\\li1440\\fi-1080") << QByteArray() << 900;
    QTest::newRow("indented in a table cell, 10 pt")
        << QByteArray("\\f0\\fs20")
        << "\\trowd\\trgaph108\\cellx4300\\cellx9000\\intbl\\li567\\ri283\\fi-283 " +
               sentenceTwice + "\\cell\\cell\\row\\pard "
        << 900;
}

void TestEditorView::lines_breakWhereThePdfBreaks() {
    QFETCH(QByteArray, setup);
    QFETCH(QByteArray, body);
    QFETCH(int, panelWidth);
    const auto document =
        readRtf("{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}{\\f1 Times New "
                "Roman;}}" +
                    setup + ' ' + (body.isEmpty() ? cSentence.repeated(6) : body) + "\\par}",
                QStringLiteral("letter.rtf"));
    TEditorView view(document->text());
    view.setPage(document->page);
    view.resize(panelWidth, 400);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    // The page's margins and the paragraph's indents are white space left
    // of the text, in screen pixels (a cell's text starts at the cell's).
    QTextBlock block = document->text()->begin();
    while (block.text().isEmpty())
        block = block.next();
    const QRectF first = view.cursorRect(QTextCursor(block)).toRectF();
    const QTextBlockFormat indents = block.blockFormat();
    const qreal screenDpi = view.viewport()->logicalDpiX();
    if (!QTextCursor(block).currentTable())
        QCOMPARE(
            qRound(first.left() + view.horizontalScrollBar()->value()),
            qRound(document->page.marginsPt.left() * screenDpi / 72 +
                   (indents.leftMargin() + indents.textIndent()) * screenDpi / units::cLayoutDpi));
    QCOMPARE(view.horizontalScrollBar()->maximum() > 0,
             panelWidth < document->page.sizePt.width() * view.viewport()->logicalDpiX() / 72);

    QStringList viewLines;
    const QTextLayout *layout = block.layout();
    for (int i = 0; i < layout->lineCount(); ++i)
        viewLines
            << block.text().mid(layout->lineAt(i).textStart()).section(QLatin1Char(' '), 0, 0);

    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("letter.pdf"));
    QFile file(pdf);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(writePdf(*document));
    file.close();
    // Words come in reading order; one whose middle lies below the line so
    // far starts the next (words of other sizes on a line have other tops).
    QStringList pdfLines;
    qreal lineBottom = -1;
    for (const TPdfWord &word : pdfWords(pdf)) {
        if (word.box.center().y() > lineBottom)
            pdfLines << word.text;
        lineBottom = word.box.center().y() > lineBottom ? word.box.bottom()
                                                        : std::max(lineBottom, word.box.bottom());
    }
    QVERIFY2(viewLines.size() >= 3, qPrintable(viewLines.join(QLatin1Char('|'))));
    QCOMPARE(viewLines, pdfLines);
}

void TestEditorView::tabs_placeTextWhereThePdfPlacesIt_data() {
    QTest::addColumn<QByteArray>("paragraph");
    QTest::addColumn<QString>("word");       // the text after the tab
    QTest::addColumn<bool>("rightEdge");     // which of its edges the stop places
    QTest::addColumn<qreal>("fromMarginPt"); // where the file puts that edge; -1: not checked

    // RTF counts stops from the page's margin, whatever the paragraph's indents.
    QTest::newRow("left indent, set stop") << QByteArray("\\li1440\\tx2880 Nr.:\\tab Quorvane")
                                           << QStringLiteral("Quorvane") << false << 144.0;
    QTest::newRow("hanging indent, number and tab")
        << QByteArray("\\li540\\fi-540 1.\\tab Quorvane") << QStringLiteral("Quorvane") << false
        << 27.0;
    QTest::newRow("first-line indent, default stop")
        << QByteArray("\\fi360 Summe\\tab Quorvane") << QStringLiteral("Quorvane") << false << 72.0;
    QTest::newRow("left indent, right stop")
        << QByteArray("\\li720\\tqr\\tx7200 Summe\\tab 1.234,56") << QStringLiteral("1.234,56")
        << true << 360.0;
    QTest::newRow("left indent, decimal stop")
        << QByteArray("\\li720\\tqdec\\tx6480 Summe\\tab 1234.56 EUR") << QStringLiteral("EUR")
        << true << -1.0;
}

void TestEditorView::tabs_placeTextWhereThePdfPlacesIt() {
    QFETCH(QByteArray, paragraph);
    QFETCH(QString, word);
    QFETCH(bool, rightEdge);
    QFETCH(qreal, fromMarginPt);
    const QByteArray rtf = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}"
                           "\\paperw11906\\paperh16838\\margl1417\\margr1417\\f0\\fs20" +
                           paragraph + "\\par}";
    const auto document = readRtf(rtf, QStringLiteral("tabs.rtf"));
    TEditorView view(document->text());
    view.setPage(document->page);
    view.resize(1000, 400);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QTextBlock block = document->text()->begin();
    while (block.isValid() && !block.text().contains(word))
        block = block.next();
    const qsizetype at = block.text().indexOf(word);
    QVERIFY2(at > 0, qPrintable(block.text()));
    QTextCursor cursor(block);
    cursor.setPosition(block.position() + int(at + (rightEdge ? word.size() : 0)));
    const qreal viewPt = (view.cursorRect(cursor).left() + view.horizontalScrollBar()->value()) *
                         72 / view.viewport()->logicalDpiX();

    QTemporaryDir dir;
    const QString pdf = rtfAsPdf(rtf, dir.path(), QStringLiteral("tabs"));
    QVERIFY(!pdf.isEmpty());
    const QList<TPdfWord> words = pdfWords(pdf);
    const auto found = std::find_if(words.cbegin(), words.cend(),
                                    [&](const TPdfWord &w) { return w.text == word; });
    QVERIFY(found != words.cend());
    const qreal pdfPt = rightEdge ? found->box.right() : found->box.left();
    // A screen pixel is 0.75 pt; a misplaced stop is off by an indent.
    const qreal margin = document->page.marginsPt.left();
    if (fromMarginPt >= 0)
        QVERIFY2(std::abs(pdfPt - margin - fromMarginPt) < 1,
                 qPrintable(QStringLiteral("PDF %1 pt").arg(pdfPt - margin)));
    QVERIFY2(std::abs(viewPt - pdfPt) < 1.5,
             qPrintable(QStringLiteral("editor %1 pt, PDF %2 pt from the margin")
                            .arg(viewPt - margin)
                            .arg(pdfPt - margin)));
}

namespace {

// A letter at 10 pt, which is no whole number of screen pixels, a dozen
// paragraphs long.
std::unique_ptr<TDocument> longLetter() {
    QByteArray paragraphs;
    for (int i = 0; i < 12; ++i)
        paragraphs += "Absatz " + QByteArray::number(i) + ": " + cSentence + "\\par ";
    return readRtf("{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\f0\\fs20 " + paragraphs + "}",
                   QStringLiteral("long.rtf"));
}

bool shows(const TEditorView &view, const QRect &rect) {
    return view.viewport()->rect().contains(rect.center());
}

} // namespace

void TestEditorView::mouse_placesTheCursorAndSelects() {
    const auto document = longLetter();
    TEditorView view(document->text());
    view.setPage(document->page);
    view.resize(900, 300);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    const QTextBlock second = document->text()->begin().next();
    QTextCursor cursor(document->text());
    const auto pointAt = [&](int position) {
        cursor.setPosition(position);
        return view.cursorRect(cursor).center();
    };
    // A click between two letters of the second paragraph's second line.
    const int inLine = second.position() + second.layout()->lineAt(1).textStart() + 3;
    QCOMPARE(view.cursorForPosition(pointAt(inLine)).position(), inLine);
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, pointAt(inLine));
    QCOMPARE(view.textCursor().position(), inLine);
    // A drag from there to the paragraph's end selects what lies between.
    const int end = second.position() + second.length() - 1;
    QTest::mousePress(view.viewport(), Qt::LeftButton, {}, pointAt(inLine));
    QTest::mouseMove(view.viewport(), pointAt(end));
    QTest::mouseRelease(view.viewport(), Qt::LeftButton, {}, pointAt(end));
    QCOMPARE(view.textCursor().selectedText(), second.text().mid(inLine - second.position()));
}

void TestEditorView::keys_keepTheCursorInView_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("times");
    QTest::newRow("line by line down") << int(Qt::Key_Down) << 0 << 14;
    QTest::newRow("page down") << int(Qt::Key_PageDown) << 0 << 2;
    QTest::newRow("to the end") << int(Qt::Key_End) << int(Qt::ControlModifier) << 1;
}

void TestEditorView::keys_keepTheCursorInView() {
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(int, times);
    const auto document = longLetter();
    TEditorView view(document->text());
    view.setPage(document->page);
    view.resize(500, 200);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QScrollBar &bar = *view.verticalScrollBar();
    QVERIFY(bar.maximum() > 0);
    for (int i = 0; i < times; ++i)
        QTest::keyClick(&view, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    // The text scrolled as far as the cursor went, and not past it.
    QVERIFY2(shows(view, view.cursorRect()),
             qPrintable(QStringLiteral("cursor at %1, scrolled to %2 of %3")
                            .arg(view.cursorRect().top())
                            .arg(bar.value())
                            .arg(bar.maximum())));
    QVERIFY(bar.value() > 0);
    QVERIFY(view.textCursor().position() > 0);
    const int scrolled = bar.value();
    QTest::keyClick(&view, Qt::Key_Home, Qt::ControlModifier);
    QVERIFY(bar.value() < scrolled);
    QVERIFY(shows(view, view.cursorRect()));
}

// HTML on the clipboard counts indents in pixels of 96 dpi, the document in
// layout units: copied text keeps its indents in another program, and HTML
// pasted without text gets them where it had them.
void TestEditorView::clipboard_carriesIndentsInPixels() {
    const auto document =
        readRtf("{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\f0\\fs20\\li1440\\ri720\\fi-360 "
                "Einger\\'fcckt\\par\\pard Danach}",
                QStringLiteral("indents.rtf"));
    TEditorView view(document->text());
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    view.selectAll();
    view.copy();
    const QString html = QGuiApplication::clipboard()->mimeData()->html();
    for (const char *length : {"margin-left:96px", "margin-right:48px", "text-indent:-24px"})
        QVERIFY2(html.contains(QLatin1String(length)), qPrintable(html));
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("Einger\u00fcckt\nDanach"));

    auto *pasted = new QMimeData; // the clipboard takes it
    pasted->setHtml(
        QStringLiteral("<p>Neu</p><p style=\"margin-top:0px; margin-bottom:0px; margin-left:48px; "
                       "text-indent:12px\">Zwei</p>"));
    QGuiApplication::clipboard()->setMimeData(pasted);
    QTextCursor end = view.textCursor();
    end.movePosition(QTextCursor::End);
    view.setTextCursor(end);
    view.paste();
    const QTextBlock last = document->text()->lastBlock();
    QCOMPARE(last.text(), QStringLiteral("Zwei"));
    QCOMPARE(describeBlockFormat(last.blockFormat()),
             QStringLiteral("align=left left=48 right=0 first=12 before=0 after=0"));
    // Its tab stops count from the margin, as in a paragraph read from a file:
    // the first lies on the document's grid of default stops.
    const qreal distance = document->text()->defaultTextOption().tabStopDistance();
    const QList<QTextOption::Tab> stops = last.blockFormat().tabPositions();
    QVERIFY(!stops.isEmpty());
    QCOMPARE(stops.first().position + 60, (std::floor(60 / distance) + 1) * distance);
}

void TestEditorView::decor_isPaintedOverTheText() {
    // A dotted leader to a right stop, then a bottom border, in a view wide
    // enough for the page.
    const auto document = readRtf(
        "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\f0\\fs24\\pard\\tqr\\tldot\\tx6000 "
        "Name\\tab 12\\par\\pard\\brdrb\\brdrs\\brdrw20\\brsp40 Sender\\par\\pard After\\par}",
        QStringLiteral("decor.rtf"));
    TEditorView view(document->text());
    view.setPage(document->page);
    view.resize(900, 300);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    const QImage shot = view.viewport()->grab().toImage();
    const auto inkedShare = [&](int y, int left, int right) {
        int inked = 0;
        for (int x = left; x < right; ++x)
            inked += qGray(shot.pixel(x, y)) < 160 ? 1 : 0;
        return qreal(inked) / (right - left);
    };
    QTextCursor cursor(document->text());
    const auto rectAt = [&](int position) {
        cursor.setPosition(position);
        return view.cursorRect(cursor);
    };
    // Between "Name" and "12": dots along the baseline.
    const QTextBlock first = document->text()->begin();
    const QRect tabStart = rectAt(first.position() + 5);
    const QRect twelve = rectAt(first.position() + 6);
    qreal dots = 0;
    for (int y = tabStart.top(); y < tabStart.bottom(); ++y)
        dots = std::max(dots, inkedShare(y, tabStart.left() + 4, twelve.left() - 4));
    QVERIFY2(dots > 0.2, qPrintable(QString::number(dots)));
    // Below "Sender": a line across the text width. The editor keeps the
    // model's spacing, so the line lies in the top of the next line's space.
    const QRect sender = rectAt(first.next().position());
    const QRect after = rectAt(first.next().next().position());
    const int textRight =
        sender.left() + qRound(document->page.sizePt.width() * 96 / 72) -
        qRound((document->page.marginsPt.left() + document->page.marginsPt.right()) * 96 / 72);
    qreal line = 0;
    for (int y = sender.bottom() + 1; y < after.top() + 6; ++y)
        line = std::max(line, inkedShare(y, sender.left() + 10, textRight - 10));
    QVERIFY2(line > 0.95, qPrintable(QString::number(line)));
}

namespace {

// Where a band of the picture has ink: its box, empty when it has none.
QRect inkIn(const QImage &shot, int top, int bottom) {
    QRect box;
    for (int y = std::max(top, 0); y < std::min(bottom, shot.height()); ++y)
        for (int x = 0; x < shot.width(); ++x)
            if (qGray(shot.pixel(x, y)) < 160)
                box |= QRect(x, y, 1, 1);
    return box;
}

// How wide a one-line header or footer's text is on the screen.
qreal textAdvance(const QTextDocument &frame, const QWidget &on) {
    const QTextCharFormat format = frame.begin().begin().fragment().charFormat();
    return QFontMetricsF(format.font(), &on).horizontalAdvance(frame.begin().text());
}

} // namespace

void TestEditorView::pageFrames_showAroundTheTextReadOnly_data() {
    QTest::addColumn<QByteArray>("frames");
    QTest::addColumn<QString>("header"); // shown above the text; empty: none
    QTest::addColumn<QString>("footer");
    QTest::newRow("title page: the first page's own")
        << QByteArray(R"(\titlepg{\headerf\pard Briefkopf Quorvane GmbH\par})"
                      R"({\header\pard Folgeseite\par}{\footerf\pard Erste Fusszeile\par})"
                      R"({\footer\pard Fuss\par})")
        << "Briefkopf Quorvane GmbH"
        << "Erste Fusszeile";
    QTest::newRow("no title page: those of all pages")
        << QByteArray(R"({\headerf\pard Briefkopf Quorvane GmbH\par})"
                      R"({\header\pard Folgeseite\par}{\footer\pard Fuss\par})")
        << "Folgeseite"
        << "Fuss";
    QTest::newRow("none") << QByteArray() << ""
                          << "";
}

void TestEditorView::pageFrames_showAroundTheTextReadOnly() {
    QFETCH(QByteArray, frames);
    QFETCH(QString, header);
    QFETCH(QString, footer);
    const auto document =
        readRtf("{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\f0\\fs24" + frames +
                    R"(\pard Anrede {\field{\*\fldinst MERGEFIELD Name}{\fldrslt Name}}\par})",
                QStringLiteral("frames.rtf"));
    const QTextDocument *shownHeader = pageFrame(*document, 0, false, true, false);
    const QTextDocument *shownFooter = pageFrame(*document, 0, true, true, false);
    QCOMPARE(shownHeader ? shownHeader->toPlainText() : QString(), header);
    QCOMPARE(shownFooter ? shownFooter->toPlainText() : QString(), footer);
    TEditorView view(document->text());
    view.setPage(document->page);
    view.setFrames(shownHeader, shownFooter);
    view.resize(900, 600);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));

    // Above the first line: the header's text, at its distance from the top.
    const QRect firstLine = view.cursorRect(QTextCursor(document->text()));
    const QTextBlock last = document->text()->lastBlock();
    const QRect lastLine = view.cursorRect(QTextCursor(last));
    const auto shoot = [&] {
        return view.viewport()->grab().toImage();
    };
    QImage shot = shoot();
    const QRect above = inkIn(shot, 0, firstLine.top());
    const QRect below = inkIn(shot, lastLine.bottom() + 1, shot.height());
    QCOMPARE(above.isEmpty(), header.isEmpty());
    QCOMPARE(below.isEmpty(), footer.isEmpty());
    if (!header.isEmpty()) {
        const qreal width = textAdvance(*shownHeader, *view.viewport());
        QVERIFY2(qAbs(above.width() - width) < 4,
                 qPrintable(QStringLiteral("ink %1, text %2").arg(above.width()).arg(width)));
        QVERIFY2(above.top() >= qRound(document->page.headerPt * 96 / 72) - 1,
                 qPrintable(QString::number(above.top())));
        // In the text's column.
        QVERIFY2(qAbs(above.left() - firstLine.left()) < 4,
                 qPrintable(QStringLiteral("%1, %2").arg(above.left()).arg(firstLine.left())));
    }
    if (!footer.isEmpty()) {
        const qreal width = textAdvance(*shownFooter, *view.viewport());
        QVERIFY2(qAbs(below.width() - width) < 4,
                 qPrintable(QStringLiteral("ink %1, text %2").arg(below.width()).arg(width)));
    }

    // A click on the header puts the cursor in the text: typing edits the
    // body, the header stays as it was and still shows.
    const QString headerBefore = shownHeader ? shownHeader->toPlainText() : QString();
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {},
                      QPoint(firstLine.left() + 1, std::max(above.top(), 2) + 2));
    QTest::keyClicks(&view, QStringLiteral("xy"));
    QCOMPARE(describeParagraphTexts(*document->text()), QStringLiteral("xyAnrede [Name=Name]"));
    QCOMPARE(shownHeader ? shownHeader->toPlainText() : QString(), headerBefore);
    // A record's values fill the field; the header and footer stay in place.
    fillFields(*document->text(), parseFieldValues(QStringLiteral("Name=Zorez")));
    QCOMPARE(view.extraSelections().value(0).cursor.selectedText(), QStringLiteral("Zorez"));
    QTest::qWait(20);
    shot = shoot();
    QCOMPARE(inkIn(shot, 0, firstLine.top()), above);
    QCOMPARE(inkIn(shot, lastLine.bottom() + 1, shot.height()), below);
}

// The header and footer drawn are copies: every record's values reach them,
// each replacing the last; a field emptied shows nothing, as in the text.
void TestEditorView::pageFrames_showEachRecordsValues() {
    const auto document = loadDocument(dataPath(QStringLiteral("fields/header_fields_facing.rtf")));
    TEditorView view(document->text());
    view.setPage(document->page);
    view.setFrames(pageFrame(*document, 0, false, true, false),
                   pageFrame(*document, 0, true, true, false));
    view.resize(900, 600);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    const auto shown = [&view](bool isFooter) {
        QString text = view.shownFrame(isFooter)->toPlainText();
        return text.remove(QChar(cEmptyFieldMarker));
    };
    QCOMPARE(shown(false), QStringLiteral("Erste Seite f\u00fcr \u00abName\u00bb"));

    const struct {
        const char *values, *header, *footer;
    } records[] = {
        {"Name=Zorez\nKundennummer=K-1001", "Erste Seite f\u00fcr Zorez",
         "Kundennummer K-1001 Seite 1"},
        {"Name=Quist\nKundennummer=", "Erste Seite f\u00fcr Quist", "Kundennummer  Seite 1"},
        {"Name=\u00c4rmel", "Erste Seite f\u00fcr \u00c4rmel", "Kundennummer  Seite 1"},
    };
    for (const auto &record : records) {
        fillFields(*document, parseFieldValues(QString::fromUtf8(record.values)));
        QCOMPARE(shown(false), QString::fromUtf8(record.header));
        QCOMPARE(shown(true), QString::fromUtf8(record.footer));
    }
}

QTEST_MAIN(TestEditorView)
#include "tst_zirur_view.moc"
