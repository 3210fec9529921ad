/*
 * Draws the caption over the frame and passes on a resize only once startResizeEvents has run and
 * the size differs from FLastSize.
 */
#include "uPanel.h"

#include <QPainter>
#include <QResizeEvent>

TPanel::TPanel(QWidget *parent)
    : QFrame(parent) {
    setFrameStyle(QFrame::Panel | QFrame::Raised);
    setLineWidth(1);
}

void TPanel::setCaption(const QString &caption) {
    FCaption = caption;
    update();
}

void TPanel::startResizeEvents() {
    FLastSize = size();
    FReportResize = true;
}

void TPanel::paintEvent(QPaintEvent *event) {
    QFrame::paintEvent(event);
    QPainter painter(this);
    painter.drawText(contentsRect(), Qt::AlignCenter, FCaption);
}

void TPanel::resizeEvent(QResizeEvent *event) {
    QFrame::resizeEvent(event);
    if (!FReportResize || event->size() == FLastSize)
        return;
    // Stored before the signal, so a handler that causes another event of this size raises
    // nothing.
    FLastSize = event->size();
    emit Resize();
}
