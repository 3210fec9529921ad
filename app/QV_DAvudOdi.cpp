// Program start: the application, the one main window, the message loop, and
// at the very end the leak report.
#include "QvLeakReport.h"
#include "QvSysUtils.h"
#include "uApplication.h"
#include "uQV_ZIrurMainform.h"

#include <QMessageBox>

namespace {
int RunApplication(TApplication &app) {
    try {
        Mainform = new TMainform;
    } catch (const std::exception &e) {
        Mainform = nullptr;
        const QString message = dynamic_cast<const Exception *>(&e)
                                    ? static_cast<const Exception &>(e).message()
                                    : QString::fromUtf8(e.what());
        app.ShowException(message);
        return 1;
    }
    Mainform->show();
    const int code = TApplication::exec();
    delete Mainform;
    Mainform = nullptr;
    return code;
}
} // namespace

int main(int argc, char *argv[]) {
    int code = 0;
    {
        TApplication app(argc, argv);
        code = RunApplication(app);
        QvShowLeakReport();
    }
    return code;
}
