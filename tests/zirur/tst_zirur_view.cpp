// The editing widget: fields are tinted by the view only, typing next to a
// field stays outside it, the usual shortcuts and undo work.
#include "DocumentDescribe.h"
#include "model/ZDocument.h"
#include "widget/EditorView.h"

#include <QTest>
#include <QTextCursor>
#include <QTextDocument>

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

QTEST_MAIN(TestEditorView)
#include "tst_zirur_view.moc"
