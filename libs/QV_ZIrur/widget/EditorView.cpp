// The editing widget (see EditorView.h).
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

#include <algorithm>

namespace qv::zirur {

namespace {

const QColor cFieldTint(255, 236, 160);
// Header and footer are drawn paler than the text: they are not edited here.
constexpr qreal cFrameOpacity = 0.6;
// The model's lengths are in pixels of 96 dpi.
constexpr qreal cPixelsPerPoint = 96.0 / 72.0;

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
    disconnect(FResized);
    disconnect(FHeader.changed);
    disconnect(FFooter.changed);
    if (QTextDocument *shown = document();
        shown && shown->documentLayout()->paintDevice() == viewport())
        shown->documentLayout()->setPaintDevice(nullptr);
}

void TEditorView::showDocument(QTextDocument *document) {
    disconnect(FChanged);
    disconnect(FResized);
    setDocument(document);
    FChanged = connect(document, &QTextDocument::contentsChanged, this, &TEditorView::markFields);
    // The footer follows the text's end, which Qt's own update leaves behind.
    FResized =
        connect(document->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged,
                viewport(), qOverload<>(&QWidget::update));
    applyPage();
    markFields();
}

void TEditorView::setPage(const TPageSetup &page) {
    FPage = page;
    applyPage();
}

void TEditorView::setFrames(const QTextDocument *header, const QTextDocument *footer) {
    copyFrame(FHeader, header);
    copyFrame(FFooter, footer);
    applyPage();
    viewport()->update();
}

void TEditorView::copyFrame(TFrameCopy &slot, const QTextDocument *source) {
    disconnect(slot.changed);
    slot.text.reset();
    if (!source)
        return;
    slot.text.reset(source->clone());
    slot.text->setUndoRedoEnabled(false);
    slot.text->documentLayout()->setPaintDevice(viewport());
    // A header's merge fields filled from a record show at once.
    slot.changed = connect(source, &QTextDocument::contentsChanged, this, [this, &slot, source] {
        copyFrame(slot, source);
        applyPage();
        viewport()->update();
    });
}

// Lays the copy out in the text's column; returns its height (0 for none).
qreal TEditorView::layOutFrame(TFrameCopy &slot, const QMarginsF &margins, int width) {
    if (!slot.text)
        return 0;
    QTextFrameFormat root = slot.text->rootFrame()->frameFormat();
    root.setLeftMargin(margins.left());
    root.setRightMargin(margins.right());
    root.setTopMargin(0);
    root.setBottomMargin(0);
    slot.text->rootFrame()->setFrameFormat(root);
    slot.text->setTextWidth(width);
    return slot.text->documentLayout()->documentSize().height();
}

void TEditorView::applyPage() {
    QTextDocument *shown = document();
    // The margins are the root frame's, in the model's pixels; Qt scales
    // them to the screen as it does the text.
    QTextFrameFormat root = shown->rootFrame()->frameFormat();
    QMarginsF margins = FPage.marginsPt * cPixelsPerPoint;
    const int width = qRound(FPage.sizePt.width() * viewport()->logicalDpiX() / 72.0);
    // A header or footer taller than its margin pushes the text away, as on paper.
    const qreal headerHeight = layOutFrame(FHeader, margins, width);
    FFooterHeight = layOutFrame(FFooter, margins, width);
    if (headerHeight > 0)
        margins.setTop(std::max(margins.top(), FPage.headerPt * cPixelsPerPoint + headerHeight));
    if (FFooterHeight > 0)
        margins.setBottom(
            std::max(margins.bottom(), FPage.footerPt * cPixelsPerPoint + FFooterHeight));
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
    setLineWrapColumnOrWidth(width);
}

void TEditorView::paintEvent(QPaintEvent *event) {
    QTextEdit::paintEvent(event);
    QPainter painter(viewport());
    const QPointF offset(horizontalScrollBar()->value(), verticalScrollBar()->value());
    painter.translate(-offset);
    const QRectF clip = QRectF(event->rect()).translated(offset);
    paintParagraphDecor(painter, *document(), clip);
    // The header from its distance below the page's top; the footer above
    // its distance from the text's end, which stands for the page's foot.
    paintFrame(painter, FHeader, FPage.headerPt * cPixelsPerPoint, clip);
    paintFrame(painter, FFooter,
               document()->documentLayout()->documentSize().height() -
                   FPage.footerPt * cPixelsPerPoint - FFooterHeight,
               clip);
}

void TEditorView::paintFrame(QPainter &painter, const TFrameCopy &slot, qreal top,
                             const QRectF &clip) {
    if (!slot.text)
        return;
    painter.save();
    painter.setOpacity(cFrameOpacity);
    painter.translate(0, top);
    QAbstractTextDocumentLayout::PaintContext context;
    context.clip = clip.translated(0, -top);
    context.palette = palette();
    slot.text->documentLayout()->draw(&painter, context);
    paintParagraphDecor(painter, *slot.text, context.clip);
    painter.restore();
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
