// The editing widget (see EditorView.h).
#include "widget/EditorView.h"

#include "model/DecorPainter.h"
#include "model/TabStops.h"
#include "model/Units.h"
#include "model/ZDocument.h"

#include <QAbstractTextDocumentLayout>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QStyleHints>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextFrame>

#include <QtMath>

#include <algorithm>

namespace qv::zirur {

namespace {

const QColor cFieldTint(255, 236, 160);
// Header and footer are drawn paler than the text: they are not edited here.
constexpr qreal cFrameOpacity = 0.6;
// The model's lengths are in pixels of 96 dpi.
constexpr qreal cPixelsPerPoint = 96.0 / 72.0;
// Scroll step of the arrows and the wheel, in screen pixels.
constexpr int cScrollStep = 20;
// Rounds of scroll bar fitting at most: showing a bar narrows the viewport.
constexpr int cMaxFits = 4;

// Multiplies each paragraph's indents by factor: HTML counts them in pixels
// of 96 dpi, the model in layout units.
void scaleIndents(QTextDocument &document, qreal factor) {
    QTextCursor cursor(&document);
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        QTextBlockFormat format = block.blockFormat();
        if (format.leftMargin() == 0 && format.rightMargin() == 0 && format.textIndent() == 0)
            continue;
        format.setLeftMargin(format.leftMargin() * factor);
        format.setRightMargin(format.rightMargin() * factor);
        format.setTextIndent(format.textIndent() * factor);
        cursor.setPosition(block.position());
        cursor.setBlockFormat(format);
    }
}

// Whether the key changes the text: what it types (Enter and Tab
// included), or a deletion, cut or paste.
bool editsText(const QKeyEvent &event) {
    static const QKeySequence::StandardKey cEdits[] = {
        QKeySequence::Delete,
        QKeySequence::Cut,
        QKeySequence::Paste,
        QKeySequence::DeleteStartOfWord,
        QKeySequence::DeleteEndOfWord,
        QKeySequence::DeleteEndOfLine,
        QKeySequence::DeleteCompleteLine,
        QKeySequence::InsertParagraphSeparator,
        QKeySequence::InsertLineSeparator,
    };
    if (event.key() == Qt::Key_Backspace)
        return true;
    if (std::any_of(std::begin(cEdits), std::end(cEdits),
                    [&event](QKeySequence::StandardKey key) { return event.matches(key); }))
        return true;
    const QString text = event.text();
    return !text.isEmpty() &&
           (text.at(0).isPrint() || text == QLatin1String("\t") || text == QLatin1String("\r"));
}

// Hands Qt's text control a copy of a mouse event at another position.
template <typename THandler>
void forwardMouse(QMouseEvent *event, const QPointF &position, THandler handler) {
    QMouseEvent moved(event->type(), position, event->scenePosition(), event->globalPosition(),
                      event->button(), event->buttons(), event->modifiers(),
                      event->pointingDevice());
    moved.setTimestamp(event->timestamp());
    handler(&moved);
    event->setAccepted(moved.isAccepted());
}

} // namespace

TEditorView::TEditorView(QTextDocument *document, QWidget *parent)
    : QTextEdit(parent)
    , FDevice(units::cLayoutDpi) {
    setAcceptRichText(true);
    setLineWrapMode(QTextEdit::FixedPixelWidth);
    takeOverControl();
    connect(horizontalScrollBar(), &QScrollBar::rangeChanged, this, &TEditorView::adjustScrollbars);
    connect(verticalScrollBar(), &QScrollBar::rangeChanged, this, &TEditorView::adjustScrollbars);
    connect(this, &QTextEdit::cursorPositionChanged, this, &TEditorView::restartBlink);
    connect(this, &QTextEdit::cursorPositionChanged, this, &TEditorView::followCursor);
    connect(this, &QTextEdit::selectionChanged, viewport(), qOverload<>(&QWidget::update));
    showDocument(document);
}

TEditorView::~TEditorView() {
    // The document outlives this view; its layout must not keep measuring
    // with a device that is about to go.
    disconnect(FChanged);
    disconnect(FResized);
    disconnect(FHeader.changed);
    disconnect(FFooter.changed);
    if (QTextDocument *shown = document();
        shown && shown->documentLayout()->paintDevice() == &FDevice)
        shown->documentLayout()->setPaintDevice(nullptr);
}

// QTextEdit's text control reports repaints, scroll requests and its size
// in the document's layout units; those go through the view's scale instead.
void TEditorView::takeOverControl() {
    QObject *control = nullptr;
    for (QObject *child : children())
        if (child->inherits("QWidgetTextControl"))
            control = child;
    if (!control) {
        qWarning("TEditorView: no text control found; the view is not scaled");
        return;
    }
    disconnect(control, SIGNAL(updateRequest(QRectF)), this, nullptr);
    disconnect(control, SIGNAL(visibilityRequest(QRectF)), this, nullptr);
    disconnect(control, SIGNAL(documentSizeChanged(QSizeF)), this, nullptr);
    connect(control, SIGNAL(updateRequest(QRectF)), this, SLOT(repaintLayoutRect(QRectF)));
    connect(control, SIGNAL(visibilityRequest(QRectF)), this, SLOT(showLayoutRect(QRectF)));
    connect(control, SIGNAL(documentSizeChanged(QSizeF)), this, SLOT(adjustScrollbars()));
}

void TEditorView::showDocument(QTextDocument *document) {
    disconnect(FChanged);
    disconnect(FResized);
    if (QTextDocument *previous = this->document();
        previous && previous != document && previous->documentLayout()->paintDevice() == &FDevice)
        previous->documentLayout()->setPaintDevice(nullptr);
    FScale = viewport()->logicalDpiY() / qreal(FDevice.dpi());
    document->documentLayout()->setPaintDevice(&FDevice);
    setDocument(document);
    // One screen pixel wide, whatever the layout unit.
    setCursorWidth(std::max(1, qRound(1 / FScale)));
    FChanged = connect(document, &QTextDocument::contentsChanged, this, &TEditorView::markFields);
    // The footer follows the text's end, which Qt's own update leaves behind.
    FResized =
        connect(document->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged,
                viewport(), qOverload<>(&QWidget::update));
    applyPage();
    markFields();
    adjustScrollbars();
    FCursorAt = 0;
    followCursor();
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
    slot.text->documentLayout()->setPaintDevice(&FDevice);
    // A header's merge fields filled from a record show at once.
    slot.changed = connect(source, &QTextDocument::contentsChanged, this, [this, &slot, source] {
        copyFrame(slot, source);
        applyPage();
        viewport()->update();
    });
}

// Lays the copy out in the text's column; returns its height (0 for none).
qreal TEditorView::layOutFrame(TFrameCopy &slot, const QMarginsF &margins, qreal width) {
    if (!slot.text)
        return 0;
    QTextFrameFormat root = slot.text->rootFrame()->frameFormat();
    root.setLeftMargin(margins.left());
    root.setRightMargin(margins.right());
    root.setTopMargin(0);
    root.setBottomMargin(0);
    slot.text->rootFrame()->setFrameFormat(root);
    const qreal units = unitsPerPixel();
    slot.text->setTextWidth(width * units);
    return slot.text->documentLayout()->documentSize().height() / units;
}

void TEditorView::applyPage() {
    QTextDocument *shown = document();
    // The margins are the root frame's, in the model's pixels; Qt scales
    // them to the layout device as it does the text.
    QTextFrameFormat root = shown->rootFrame()->frameFormat();
    QMarginsF margins = FPage.marginsPt * cPixelsPerPoint;
    const qreal pageWidth = FPage.sizePt.width() * cPixelsPerPoint;
    // The wrap width is whole layout units; the right margin takes the
    // difference, so that the text is exactly as wide as on the page.
    const qreal units = unitsPerPixel();
    const int width = qCeil(pageWidth * units - 1e-6);
    margins.setRight(margins.right() + width / units - pageWidth);
    // A header or footer taller than its margin pushes the text away, as on paper.
    const qreal headerHeight = layOutFrame(FHeader, margins, width / units);
    FFooterHeight = layOutFrame(FFooter, margins, width / units);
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

// ---- the scale between layout units and screen pixels ----------------------------

QPointF TEditorView::scrollOffset() const {
    return {qreal(horizontalScrollBar()->value()), qreal(verticalScrollBar()->value())};
}

// A viewport position as QTextEdit must see it to find the layout position
// under it: QTextEdit adds the scroll offset to what it is given.
QPointF TEditorView::toControl(const QPointF &viewportPosition) const {
    const QPointF offset = scrollOffset();
    return (viewportPosition + offset) / FScale - offset;
}

QRectF TEditorView::toViewport(const QRectF &layoutRect) const {
    return {layoutRect.topLeft() * FScale - scrollOffset(), layoutRect.size() * FScale};
}

QRect TEditorView::cursorRect(const QTextCursor &cursor) const {
    if (cursor.isNull())
        return {};
    return toViewport(QRectF(QTextEdit::cursorRect(cursor)).translated(scrollOffset())).toRect();
}

QRect TEditorView::cursorRect() const {
    return cursorRect(textCursor());
}

QTextCursor TEditorView::cursorForPosition(const QPoint &position) const {
    return QTextEdit::cursorForPosition(toControl(position).toPoint());
}

void TEditorView::repaintLayoutRect(const QRectF &rect) {
    if (rect.isNull()) {
        viewport()->update();
        return;
    }
    viewport()->update(toViewport(rect).toAlignedRect().adjusted(-1, -1, 1, 1));
}

// Scrolls as little as shows the rectangle, as QTextEdit does.
void TEditorView::showLayoutRect(const QRectF &rect) {
    const QRectF shown = toViewport(rect);
    const auto reach = [](QScrollBar *bar, qreal low, qreal high, int length) {
        if (low < 0)
            bar->setValue(bar->value() + qFloor(low));
        else if (high > length)
            bar->setValue(bar->value() + std::min(qCeil(high - length), qFloor(low)));
    };
    reach(horizontalScrollBar(), shown.left(), shown.right(), viewport()->width());
    reach(verticalScrollBar(), shown.top(), shown.bottom(), viewport()->height());
}

void TEditorView::adjustScrollbars() {
    if (FAdjusting) {
        FAdjustAgain = true;
        return;
    }
    FAdjusting = true;
    const auto fit = [](QScrollBar *bar, qreal length, int page) {
        bar->setRange(0, std::max(0, qCeil(length) - page));
        bar->setPageStep(page);
        bar->setSingleStep(cScrollStep);
    };
    for (int round = 0; round < cMaxFits; ++round) {
        FAdjustAgain = false;
        const QSizeF size = document()->documentLayout()->documentSize() * FScale;
        fit(horizontalScrollBar(), size.width(), viewport()->width());
        fit(verticalScrollBar(), size.height(), viewport()->height());
        if (!FAdjustAgain)
            break;
    }
    FAdjusting = false;
}

void TEditorView::resizeEvent(QResizeEvent *event) {
    QTextEdit::resizeEvent(event);
    adjustScrollbars();
}

void TEditorView::mousePressEvent(QMouseEvent *event) {
    FPressing = true;
    forwardMouse(event, toControl(event->position()),
                 [this](QMouseEvent *moved) { QTextEdit::mousePressEvent(moved); });
    FPressing = false;
}

void TEditorView::mouseMoveEvent(QMouseEvent *event) {
    forwardMouse(event, toControl(event->position()),
                 [this](QMouseEvent *moved) { QTextEdit::mouseMoveEvent(moved); });
}

void TEditorView::mouseReleaseEvent(QMouseEvent *event) {
    forwardMouse(event, toControl(event->position()),
                 [this](QMouseEvent *moved) { QTextEdit::mouseReleaseEvent(moved); });
}

void TEditorView::mouseDoubleClickEvent(QMouseEvent *event) {
    forwardMouse(event, toControl(event->position()),
                 [this](QMouseEvent *moved) { QTextEdit::mouseDoubleClickEvent(moved); });
}

void TEditorView::dragMoveEvent(QDragMoveEvent *event) {
    QDragMoveEvent moved(toControl(event->position()).toPoint(), event->possibleActions(),
                         event->mimeData(), event->buttons(), event->modifiers());
    QTextEdit::dragMoveEvent(&moved);
    event->setDropAction(moved.dropAction());
    event->setAccepted(moved.isAccepted());
}

void TEditorView::dropEvent(QDropEvent *event) {
    QDropEvent moved(toControl(event->position()), event->possibleActions(), event->mimeData(),
                     event->buttons(), event->modifiers());
    QTextEdit::dropEvent(&moved);
    event->setDropAction(moved.dropAction());
    event->setAccepted(moved.isAccepted());
}

// The menu opens where it was asked for; the position tells a link under it.
void TEditorView::contextMenuEvent(QContextMenuEvent *event) {
    QContextMenuEvent moved(event->reason(), toControl(event->pos()).toPoint(), event->globalPos(),
                            event->modifiers());
    QTextEdit::contextMenuEvent(&moved);
    event->setAccepted(moved.isAccepted());
}

QVariant TEditorView::inputMethodQuery(Qt::InputMethodQuery query) const {
    const QVariant answer = QTextEdit::inputMethodQuery(query);
    if (query != Qt::ImCursorRectangle && query != Qt::ImAnchorRectangle)
        return answer;
    const QRectF shown = toViewport(answer.toRectF().translated(scrollOffset()));
    return answer.userType() == QMetaType::QRect ? QVariant(shown.toAlignedRect())
                                                 : QVariant(shown);
}

// ---- the cursor's blinking (Qt's text control blinks one it no longer draws) ----

void TEditorView::restartBlink() {
    FCursorOn = true;
    const int flash = QGuiApplication::styleHints()->cursorFlashTime();
    if (flash > 0 && hasFocus())
        FBlink.start(flash / 2, this);
    else
        FBlink.stop();
    viewport()->update();
}

void TEditorView::timerEvent(QTimerEvent *event) {
    if (event->timerId() != FBlink.timerId()) {
        QTextEdit::timerEvent(event);
        return;
    }
    FCursorOn = !FCursorOn;
    viewport()->update(cursorRect().adjusted(-1, -1, 1, 1));
}

void TEditorView::focusInEvent(QFocusEvent *event) {
    QTextEdit::focusInEvent(event);
    restartBlink();
}

void TEditorView::focusOutEvent(QFocusEvent *event) {
    QTextEdit::focusOutEvent(event);
    FBlink.stop();
    viewport()->update();
}

// ---- painting ----------------------------------------------------------------------

void TEditorView::paintEvent(QPaintEvent *event) {
    QPainter painter(viewport());
    const QPointF offset = scrollOffset();
    painter.translate(-offset);
    painter.scale(FScale, FScale);
    const QRectF area = QRectF(event->rect()).translated(offset);
    const QRectF clip(area.topLeft() / FScale, area.size() / FScale);

    QAbstractTextDocumentLayout::PaintContext context;
    context.clip = clip;
    context.palette = palette();
    const QTextCursor cursor = textCursor();
    if (FCursorOn && hasFocus() && !isReadOnly())
        context.cursorPosition = cursor.position();
    for (const ExtraSelection &mark : extraSelections())
        context.selections.append({mark.cursor, mark.format});
    if (cursor.hasSelection()) {
        const QPalette::ColorGroup group = hasFocus() ? QPalette::Active : QPalette::Inactive;
        QAbstractTextDocumentLayout::Selection selection{cursor, {}};
        selection.format.setBackground(palette().brush(group, QPalette::Highlight));
        selection.format.setForeground(palette().brush(group, QPalette::HighlightedText));
        context.selections.append(selection);
    }
    QAbstractTextDocumentLayout *layout = document()->documentLayout();
    layout->draw(&painter, context);
    paintParagraphDecor(painter, *document(), clip);
    // The header from its distance below the page's top; the footer above
    // its distance from the text's end, which stands for the page's foot.
    const qreal units = unitsPerPixel();
    paintFrame(painter, FHeader, FPage.headerPt * cPixelsPerPoint * units, clip);
    paintFrame(painter, FFooter,
               layout->documentSize().height() -
                   (FPage.footerPt * cPixelsPerPoint + FFooterHeight) * units,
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

// A merge field is one unit, as LibreOffice keeps it: what is typed inside
// one goes before or after it, never into it. Word lets the result be edited
// instead, but its next update throws the edit away; here every record
// click fills the fields again, so an edit inside one would be lost on the
// next click. Kept out, the typed text stays and the field's next fill
// replaces all of it. A click inside a field puts the cursor at its nearer
// edge (the end when both are as near); a key or a program that moves the
// cursor into one carries it on through to the edge it moves towards.
void TEditorView::followCursor() {
    QTextCursor cursor = textCursor();
    if (!cursor.hasSelection()) {
        if (const auto field = fieldInside(cursor.position())) {
            const int start = field->position, end = field->position + field->length;
            const int at = cursor.position();
            const bool toEnd = FPressing ? end - at <= at - start : FCursorAt <= start;
            cursor.setPosition(toEnd ? end : start);
            setTextCursor(cursor); // comes back here at the edge
            return;
        }
        takeFollowingFormat();
    }
    FCursorAt = textCursor().position();
}

// At a paragraph's start word processors type in the format of the text
// that follows. Qt does so once its cursor has moved, but the cursor of a
// document just shown types in the default format: a letter's 7-pt grey
// first line got large black letters. A format chosen there (Ctrl+B) lasts
// until the cursor moves.
void TEditorView::takeFollowingFormat() {
    const QTextCursor cursor = textCursor();
    if (!cursor.atBlockStart() || cursor.block().length() <= 1)
        return;
    QTextCursor next(cursor);
    next.movePosition(QTextCursor::NextCharacter);
    const QTextCharFormat following = withoutField(next.charFormat());
    if (cursor.charFormat() != following)
        setCurrentCharFormat(following);
}

// Before an edit: a selection that cuts into a field takes all of it, and a
// cursor a program left inside one goes to its end.
void TEditorView::keepFieldsWhole() {
    QTextCursor cursor = textCursor();
    if (!cursor.hasSelection()) {
        if (const auto field = fieldInside(cursor.position())) {
            cursor.setPosition(field->position + field->length);
            setTextCursor(cursor);
        }
        return;
    }
    int start = cursor.selectionStart(), end = cursor.selectionEnd();
    if (const auto field = fieldInside(start))
        start = field->position;
    if (const auto field = fieldInside(end))
        end = field->position + field->length;
    if (start == cursor.selectionStart() && end == cursor.selectionEnd())
        return;
    const bool forward = cursor.position() >= cursor.anchor();
    cursor.setPosition(forward ? start : end);
    cursor.setPosition(forward ? end : start, QTextCursor::KeepAnchor);
    setTextCursor(cursor);
}

// Backspace right after a field or Delete right before one selects the
// whole field for Qt to delete (one undo step brings it back), not one
// character of its value.
void TEditorView::deleteWholeField(bool backward) {
    QTextCursor cursor = textCursor();
    const int position = cursor.position();
    if (cursor.hasSelection() || (backward && cursor.atBlockStart()) ||
        (!backward && cursor.atBlockEnd()))
        return;
    const auto field = fieldHolding(*document(), backward ? position - 1 : position);
    if (!field)
        return;
    const int start = field->position, end = field->position + field->length;
    cursor.setPosition(backward ? end : start);
    cursor.setPosition(backward ? start : end, QTextCursor::KeepAnchor);
    setTextCursor(cursor);
}

// The field with text on both sides of the position, if any.
std::optional<TFieldRange> TEditorView::fieldInside(int position) const {
    auto field = fieldHolding(*document(), position);
    if (field && field->position < position)
        return field;
    return std::nullopt;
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
    // QTextEdit pages by the viewport's height taken as layout units.
    if (event->matches(QKeySequence::MoveToNextPage) ||
        event->matches(QKeySequence::MoveToPreviousPage) ||
        event->matches(QKeySequence::SelectNextPage) ||
        event->matches(QKeySequence::SelectPreviousPage)) {
        const bool down = event->matches(QKeySequence::MoveToNextPage) ||
                          event->matches(QKeySequence::SelectNextPage);
        const bool select = event->matches(QKeySequence::SelectNextPage) ||
                            event->matches(QKeySequence::SelectPreviousPage);
        pageBy(down ? 1 : -1, select ? QTextCursor::KeepAnchor : QTextCursor::MoveAnchor);
        return;
    }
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
    // Redo by both usual keys, whatever the platform's key scheme names.
    if (!isReadOnly() &&
        (event->keyCombination() == QKeyCombination(Qt::ControlModifier, Qt::Key_Y) ||
         event->keyCombination() ==
             QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_Z))) {
        redo();
        return;
    }
    if (!isReadOnly() && editsText(*event)) {
        keepFieldsWhole();
        if (event->key() == Qt::Key_Backspace && event->modifiers() == Qt::NoModifier)
            deleteWholeField(true);
        else if (event->matches(QKeySequence::Delete))
            deleteWholeField(false);
    }
    const bool typing = !event->text().isEmpty() &&
                        !(event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier));
    if (typing && typeOverField(event->text()))
        return;
    if (!event->text().isEmpty())
        leaveFieldFormat();
    QTextEdit::keyPressEvent(event);
}

// Qt types over a selection in the format before the cursor; when that is a
// field's, the typed text would become the field. It gets the look without
// the field instead, in one undo step with the removal.
bool TEditorView::typeOverField(const QString &text) {
    QTextCursor cursor = textCursor();
    if (!cursor.hasSelection() || !isField(cursor.charFormat()) || !text.at(0).isPrint())
        return false;
    const QTextCharFormat look = withoutField(cursor.charFormat());
    cursor.beginEditBlock();
    cursor.removeSelectedText();
    cursor.insertText(text, look);
    cursor.endEditBlock();
    setTextCursor(cursor);
    return true;
}

// Scrolls a page and moves the cursor as far, to where it showed before.
void TEditorView::pageBy(int direction, QTextCursor::MoveMode mode) {
    const QPoint at = cursorRect().center();
    QScrollBar *bar = verticalScrollBar();
    const int before = bar->value();
    bar->setValue(before + direction * bar->pageStep());
    const int scrolled = bar->value() - before;
    const QPointF target(at.x(), at.y() + direction * viewport()->height() - scrolled);
    QTextCursor cursor = textCursor();
    cursor.setPosition(cursorForPosition(target.toPoint()).position(), mode);
    setTextCursor(cursor);
}

void TEditorView::inputMethodEvent(QInputMethodEvent *event) {
    if (!event->commitString().isEmpty()) {
        keepFieldsWhole();
        leaveFieldFormat();
    }
    QTextEdit::inputMethodEvent(event);
}

void TEditorView::insertFromMimeData(const QMimeData *source) {
    keepFieldsWhole(); // a paste or a drop lands beside a field, never inside
    // Pasted text is ordinary text: a copied field would otherwise share the
    // original's identity.
    if (source && source->hasText()) {
        QTextCursor cursor = textCursor();
        cursor.insertText(source->text(), withoutField(cursor.charFormat()));
        setTextCursor(cursor);
        return;
    }
    if (source && source->hasHtml() && acceptRichText()) {
        QTextDocument pasted;
        QTextCursor(&pasted).insertFragment(
            QTextDocumentFragment::fromHtml(source->html(), document()));
        scaleIndents(pasted, units::cLayoutUnitsPerPixel);
        // HTML brings no tab stops: an indented paragraph gets the document's
        // default stops counted from the margin, as a read one does.
        pasted.setDefaultTextOption(document()->defaultTextOption());
        placeTabStops(pasted, true);
        QTextCursor cursor = textCursor();
        cursor.insertFragment(QTextDocumentFragment(&pasted));
        setTextCursor(cursor);
        return;
    }
    QTextEdit::insertFromMimeData(source);
}

// What is copied or dragged goes as text and as HTML, with the indents in
// HTML's pixels, so that another program (or this view) places them again.
QMimeData *TEditorView::createMimeDataFromSelection() const {
    const QTextCursor cursor = textCursor();
    if (!cursor.hasSelection())
        return QTextEdit::createMimeDataFromSelection();
    QTextDocument copied;
    copied.setDefaultFont(document()->defaultFont());
    QTextCursor(&copied).insertFragment(cursor.selection());
    scaleIndents(copied, 1 / units::cLayoutUnitsPerPixel);
    auto *mime = new QMimeData;
    mime->setText(cursor.selection().toPlainText());
    mime->setHtml(QTextDocumentFragment(&copied).toHtml());
    return mime;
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
