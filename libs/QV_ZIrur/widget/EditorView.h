// The editing widget: shows a document it does not own, tints merge fields
// (a view-only mark, never stored in the document) and keeps each field one
// unit: the cursor never rests inside one, text typed or pasted goes before
// or after it, and a deletion takes all of it or none. Text typed at a
// paragraph's start takes the format of the text that follows.
// It lays the text out as wide as the page's text, with the page's margins
// as white space around it, so its lines break where the PDF's do; a panel
// narrower than the page scrolls sideways. Qt sets screen fonts in whole
// pixels, so the text is laid out in the PDF's units (1/720 inch) and the
// viewport is painted through a scale to screen pixels; mouse positions,
// repaints, scrolling and cursor rectangles are mapped through the same
// scale. Qt takes paragraph indents in layout units unscaled; the model
// keeps them in these units (model/Units.h), so they land where the PDF has
// them, and the clipboard's HTML gets them in pixels. Tab leaders and
// paragraph borders are painted over Qt's drawing, and so are the page's
// header and footer: a QTextEdit edits one document, so they are copies
// drawn in the top and bottom margins, which no click or key reaches.
#pragma once

#include "model/ZDocument.h"
#include "model/LayoutDevice.h"

#include <QBasicTimer>
#include <QTextCursor>
#include <QTextEdit>

#include <memory>

namespace qv::zirur {

class TEditorView : public QTextEdit {
    Q_OBJECT
public:
    explicit TEditorView(QTextDocument *document, QWidget *parent = nullptr);
    ~TEditorView() override;
    Q_DISABLE_COPY_MOVE(TEditorView)

    // Shows another document; the view never owns what it shows.
    void showDocument(QTextDocument *document);
    // The page the shown document is laid out for.
    void setPage(const TPageSetup &page);
    // The header and footer shown above and below the text (null: none),
    // read-only; a change of either shows. The view keeps copies.
    void setFrames(const QTextDocument *header, const QTextDocument *footer);
    // The copy of the header (or footer) the view draws; null: none.
    const QTextDocument *shownFrame(bool isFooter) const {
        return (isFooter ? FFooter : FHeader).text.get();
    }
    // Where a cursor shows in the viewport, in screen pixels (QTextEdit's
    // own answer is in layout units).
    QRect cursorRect(const QTextCursor &cursor) const;
    QRect cursorRect() const;
    // The cursor at a viewport position in screen pixels.
    QTextCursor cursorForPosition(const QPoint &position) const;
    // Screen pixels per layout unit (the text is laid out in the PDF's units).
    qreal layoutScale() const { return FScale; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void timerEvent(QTimerEvent *event) override;
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
    void keyPressEvent(QKeyEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;
    void insertFromMimeData(const QMimeData *source) override;
    QMimeData *createMimeDataFromSelection() const override;

private slots:
    // Qt's text control asks in layout units; these answer in screen pixels.
    void repaintLayoutRect(const QRectF &rect);
    void showLayoutRect(const QRectF &rect);
    void adjustScrollbars();
    // After every move of the cursor: out of a field, and at a paragraph's
    // start with the format of what follows.
    void followCursor();

private:
    void takeOverControl();
    QPointF scrollOffset() const;
    QPointF toControl(const QPointF &viewportPosition) const;
    QRectF toViewport(const QRectF &layoutRect) const;
    void pageBy(int direction, QTextCursor::MoveMode mode);
    void restartBlink();
    qreal unitsPerPixel() const { return FDevice.dpi() / 96.0; }
    void markFields();
    void leaveFieldFormat();
    void keepFieldsWhole();
    void deleteWholeField(bool backward);
    bool typeOverField(const QString &text);
    std::optional<TFieldRange> fieldInside(int position) const;
    void takeFollowingFormat();
    void toggleBold();
    void toggleItalic();
    void toggleUnderline();
    void applyPage();

    // A copy of a header or footer, laid out as wide as the text, on the
    // text's device.
    struct TFrameCopy {
        std::unique_ptr<QTextDocument> text;
        QMetaObject::Connection changed;
    };
    void copyFrame(TFrameCopy &slot, const QTextDocument *source);
    // Lengths in the model's pixels.
    qreal layOutFrame(TFrameCopy &slot, const QMarginsF &margins, qreal width);
    void paintFrame(QPainter &painter, const TFrameCopy &slot, qreal top, const QRectF &clip);

    QMetaObject::Connection FChanged, FResized;
    // The PDF's resolution.
    TLayoutDevice FDevice;
    qreal FScale = 1;
    bool FAdjusting = false, FAdjustAgain = false;
    QBasicTimer FBlink;
    bool FCursorOn = true;
    TPageSetup FPage;
    TFrameCopy FHeader, FFooter;
    qreal FFooterHeight = 0; // model pixels
    // The cursor's last position, to tell which way it moved into a field.
    int FCursorAt = 0;
    bool FPressing = false; // a mouse button is being pressed
};

} // namespace qv::zirur
