#include "widget/EditorView.h"

#include "model/DecorPainter.h"
#include "model/ZDocument.h"

#include <QAbstractTextDocumentLayout>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>

namespace qv::zirur {

namespace {

const QColor cFieldTint(255, 236, 160);

} // namespace

TEditorView::TEditorView(QTextDocument *document, QWidget *parent)
    : QTextEdit(parent) {
    setAcceptRichText(true);
    setLineWrapMode(QTextEdit::FixedPixelWidth);
    showDocument(document);
}

TEditorView::~TEditorView() {
    // The document outlives this view; its layout must not keep measuring
    // with a viewport that is about to go.
    disconnect(FChanged);
    if (QTextDocument *shown = document();
        shown && shown->documentLayout()->paintDevice() == viewport())
        shown->documentLayout()->setPaintDevice(nullptr);
}

void TEditorView::showDocument(QTextDocument *document) {
    disconnect(FChanged);
    setDocument(document);
    FChanged = connect(document, &QTextDocument::contentsChanged, this, &TEditorView::markFields);
    applyPage();
    markFields();
}

void TEditorView::setPage(const TPageSetup &page) {
    FPage = page;
    applyPage();
}

void TEditorView::applyPage() {
    QTextDocument *shown = document();
    // The margins are the root frame's, in the model's pixels; Qt scales
    // them to the screen as it does the text.
    constexpr qreal cPixelsPerPoint = 96.0 / 72.0;
    QTextFrameFormat root = shown->rootFrame()->frameFormat();
    const QMarginsF margins = FPage.marginsPt * cPixelsPerPoint;
    if (root.leftMargin() != margins.left() || root.rightMargin() != margins.right() ||
        root.topMargin() != margins.top() || root.bottomMargin() != margins.bottom()) {
        // A layout setting, not an edit: it is neither undone nor counted as a change.
        const bool modified = shown->isModified();
        const bool fresh = shown->availableUndoSteps() == 0;
        root.setLeftMargin(margins.left());
        root.setRightMargin(margins.right());
        root.setTopMargin(margins.top());
        root.setBottomMargin(margins.bottom());
        shown->rootFrame()->setFrameFormat(root);
        if (fresh)
            shown->clearUndoRedoStacks();
        shown->setModified(modified);
    }
    setLineWrapColumnOrWidth(qRound(FPage.sizePt.width() * viewport()->logicalDpiX() / 72.0));
}

void TEditorView::paintEvent(QPaintEvent *event) {
    QTextEdit::paintEvent(event);
    QPainter painter(viewport());
    const QPointF offset(horizontalScrollBar()->value(), verticalScrollBar()->value());
    painter.translate(-offset);
    paintParagraphDecor(painter, *document(), QRectF(event->rect()).translated(offset));
}

void TEditorView::markFields() {
    QList<ExtraSelection> marks;
    for (const TFieldRange &field : collectFields(*document())) {
        ExtraSelection mark;
        mark.cursor = QTextCursor(document());
        mark.cursor.setPosition(field.position);
        mark.cursor.setPosition(field.position + field.length, QTextCursor::KeepAnchor);
        mark.format.setBackground(cFieldTint);
        marks.append(mark);
    }
    setExtraSelections(marks);
}

void TEditorView::leaveFieldFormat() {
    // Text typed right after a field would take on the field's format and
    // become part of it; it gets the same look without the field.
    QTextCursor cursor = textCursor();
    if (cursor.hasSelection() || !isField(cursor.charFormat()))
        return;
    cursor.setCharFormat(withoutField(cursor.charFormat()));
    setTextCursor(cursor);
}

void TEditorView::keyPressEvent(QKeyEvent *event) {
    if (event->matches(QKeySequence::Bold)) {
        toggleBold();
        return;
    }
    if (event->matches(QKeySequence::Italic)) {
        toggleItalic();
        return;
    }
    if (event->matches(QKeySequence::Underline)) {
        toggleUnderline();
        return;
    }
    if (!event->text().isEmpty())
        leaveFieldFormat();
    QTextEdit::keyPressEvent(event);
}

void TEditorView::inputMethodEvent(QInputMethodEvent *event) {
    if (!event->commitString().isEmpty())
        leaveFieldFormat();
    QTextEdit::inputMethodEvent(event);
}

void TEditorView::insertFromMimeData(const QMimeData *source) {
    // Pasted text is ordinary text: a copied field would otherwise share the
    // original's identity.
    if (source && source->hasText()) {
        QTextCursor cursor = textCursor();
        cursor.insertText(source->text(), withoutField(cursor.charFormat()));
        setTextCursor(cursor);
        return;
    }
    QTextEdit::insertFromMimeData(source);
}

void TEditorView::toggleBold() {
    QTextCharFormat format;
    format.setFontWeight(fontWeight() > QFont::Normal ? QFont::Normal : QFont::Bold);
    mergeCurrentCharFormat(format);
}

void TEditorView::toggleItalic() {
    QTextCharFormat format;
    format.setFontItalic(!fontItalic());
    mergeCurrentCharFormat(format);
}

void TEditorView::toggleUnderline() {
    QTextCharFormat format;
    format.setFontUnderline(!fontUnderline());
    mergeCurrentCharFormat(format);
}

} // namespace qv::zirur
