// The application object: its notify is the default exception handler, so no
// exception unwinds through Qt's event loop and the window stays usable. It
// also brings Qt's own texts in German.
#pragma once

#include <QApplication>
#include <QTranslator>

#include <functional>

// Shows the exception being handled through the application's default
// handler. Call it only inside a catch block.
void ShowCurrentException();

class TApplication : public QApplication {
    Q_OBJECT

public:
    TApplication(int &argc, char **argv);

    bool notify(QObject *receiver, QEvent *event) override;

    // Shows an exception's message; a message box unless replaced (tests).
    void ShowException(const QString &message);
    void setExceptionSink(std::function<void(const QString &)> sink);

private:
    std::function<void(const QString &)> FExceptionSink;
    QTranslator FPlatformTexts;
};
