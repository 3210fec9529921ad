// The editing widget: shows a document it does not own, tints merge fields
// (a view-only mark, never stored in the document) and keeps text typed next
// to a field out of that field. It lays the text out as wide as the page's
// text, with the page's margins as white space around it, so its lines
// break where the PDF's do; a panel narrower than the page scrolls sideways.
// Tab leaders and paragraph borders are painted over Qt's drawing.
#pragma once

#include "model/ZDocument.h"

#include <QTextEdit>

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

    QMetaObject::Connection FChanged;
    TPageSetup FPage;
};

} // namespace qv::zirur
