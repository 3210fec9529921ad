#include "uApplication.h"
#include "QvSysUtils.h"

#include <QMessageBox>

TApplication::TApplication(int &argc, char **argv)
    : QApplication(argc, argv) {
    setApplicationName(QStringLiteral("QV_DAvudOdi"));
    setApplicationVersion(QStringLiteral("1.0.0.0"));
    // Only Panel1 needs a native window (its handle goes to the editor library).
    setAttribute(Qt::AA_DontCreateNativeWidgetSiblings);
}

bool TApplication::notify(QObject *receiver, QEvent *event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const Exception &e) {
        ShowException(e.message());
    } catch (const std::exception &e) {
        ShowException(QString::fromUtf8(e.what()));
    } catch (...) {
        ShowException(QStringLiteral("Unknown exception"));
    }
    return true;
}

void TApplication::ShowException(const QString &message) {
    if (FExceptionSink) {
        FExceptionSink(message);
        return;
    }
    QMessageBox::critical(activeWindow(), applicationName(), message);
}

void TApplication::setExceptionSink(std::function<void(const QString &)> sink) {
    FExceptionSink = std::move(sink);
}
