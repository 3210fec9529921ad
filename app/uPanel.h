// A panel as the form designs it: a raised frame that shows its caption
// centred and reports a resize only when its size really changed.
#pragma once

#include <QFrame>
#include <QSize>
#include <QString>

class TPanel : public QFrame {
    Q_OBJECT
    Q_PROPERTY(QString caption READ caption WRITE setCaption)

public:
    explicit TPanel(QWidget *parent = nullptr);

    QString caption() const { return FCaption; }
    void setCaption(const QString &caption);

    // Resize events are reported from here on, measured against the current
    // size; the form calls it once it is built, so neither the build nor the
    // first show (which delivers an unchanged size) counts as a resize.
    void startResizeEvents();

signals:
    void Resize();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QString FCaption;
    QSize FLastSize;
    bool FReportResize = false;
};
