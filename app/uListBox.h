// A list box that raises Click when the user selects a row with the mouse or
// the keyboard, never when the program fills or empties it.
#pragma once

#include <QListWidget>

class TListBox : public QListWidget {
    Q_OBJECT

public:
    explicit TListBox(QWidget *parent = nullptr);

signals:
    void Click();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
};
