// The editing widget: shows a document it does not own, tints merge fields
// (a view-only mark, never stored in the document) and keeps text typed next
// to a field out of that field.
#pragma once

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

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;
    void insertFromMimeData(const QMimeData *source) override;

private:
    void markFields();
    void leaveFieldFormat();
    void toggleBold();
    void toggleItalic();
    void toggleUnderline();

    QMetaObject::Connection FChanged;
};

} // namespace qv::zirur
