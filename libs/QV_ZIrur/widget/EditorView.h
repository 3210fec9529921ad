// The editing widget: shows a document it does not own, tints merge fields
// (a view-only mark, never stored in the document) and keeps text typed next
// to a field out of that field. It lays the text out as wide as the page's
// text, with the page's margins as white space around it, so its lines
// break where the PDF's do; a panel narrower than the page scrolls sideways.
// Tab leaders and paragraph borders are painted over Qt's drawing, and so
// are the page's header and footer: a QTextEdit edits one document, so they
// are copies drawn in the top and bottom margins, which no click or key
// reaches.
#pragma once

#include "model/ZDocument.h"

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

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;
    void insertFromMimeData(const QMimeData *source) override;

private:
    void markFields();
    void leaveFieldFormat();
    void toggleBold();
    void toggleItalic();
    void toggleUnderline();
    void applyPage();

    // A copy of a header or footer, laid out as wide as the text.
    struct TFrameCopy {
        std::unique_ptr<QTextDocument> text;
        QMetaObject::Connection changed;
    };
    void copyFrame(TFrameCopy &slot, const QTextDocument *source);
    qreal layOutFrame(TFrameCopy &slot, const QMarginsF &margins, int width);
    void paintFrame(QPainter &painter, const TFrameCopy &slot, qreal top, const QRectF &clip);

    QMetaObject::Connection FChanged, FResized;
    TPageSetup FPage;
    TFrameCopy FHeader, FFooter;
    qreal FFooterHeight = 0;
};

} // namespace qv::zirur
