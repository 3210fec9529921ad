// The busy mouse pointer of a run: shown from the run's start to its end,
// also when the run ends by an exception. It only changes the pointer; no
// event is handled while the run goes on.
#pragma once

#include <QCursor>
#include <QGuiApplication>

class TBusyCursor {
public:
    TBusyCursor() { QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor)); }
    ~TBusyCursor() { QGuiApplication::restoreOverrideCursor(); }
    Q_DISABLE_COPY_MOVE(TBusyCursor)
};
