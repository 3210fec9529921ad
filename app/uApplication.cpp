#include "uApplication.h"
#include "QvSysUtils.h"
#include "uPlatformTexts.h"

#include <QMessageBox>

TApplication::TApplication(int &argc, char **argv)
    : QApplication(argc, argv) {
    setApplicationName(QStringLiteral("QV_DAvudOdi"));
    setApplicationVersion(QStringLiteral("1.0.0.0"));
    // Only Panel1 needs a native window (its handle goes to the editor library).
    setAttribute(Qt::AA_DontCreateNativeWidgetSiblings);
    // Before any window exists, so every dialog and message box gets them.
    InstallGermanPlatformTexts(FPlatformTexts);
}

namespace {
QString CurrentExceptionMessage() {
    try {
        throw;
    } catch (const Exception &e) {
        return e.message();
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("Unknown exception");
    }
}
} // namespace

void ShowCurrentException() {
    const QString message = CurrentExceptionMessage();
    if (auto *app = qobject_cast<TApplication *>(QCoreApplication::instance()))
        app->ShowException(message);
    else
        QMessageBox::critical(nullptr, QCoreApplication::applicationName(), message);
}

// The last resort: handlers catch their own exceptions (Qt's code between
// here and them is not exception safe), so this only sees what slipped past.
bool TApplication::notify(QObject *receiver, QEvent *event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        ShowCurrentException();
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
