/*
 * Raises Click from the two input handlers after the base class has moved the selection, so
 * filling or clearing the rows in code stays silent.
 */
#include "uListBox.h"

#include <QMouseEvent>
#include <QStyledItemDelegate>

namespace {
// Rows keep the designed item height of 15 pixels.
class TItemHeightDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        size.setHeight(15);
        return size;
    }
};
} // namespace

TListBox::TListBox(QWidget *parent)
    : QListWidget(parent) {
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSortingEnabled(false);
    setUniformItemSizes(true);
    setItemDelegate(new TItemHeightDelegate(this));
}

void TListBox::mousePressEvent(QMouseEvent *event) {
    QListWidget::mousePressEvent(event);
    // A press on the row already selected raises Click again; a press below the last row raises
    // nothing.
    if (event->button() == Qt::LeftButton && itemAt(event->position().toPoint()))
        emit Click();
}

void TListBox::keyPressEvent(QKeyEvent *event) {
    const int before = currentRow();
    QListWidget::keyPressEvent(event);
    // A key that leaves the current row where it was, such as Up on row 0, raises nothing.
    if (currentRow() != before && currentRow() >= 0)
        emit Click();
}
