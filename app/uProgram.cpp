/*
 * Creates the window, shows it, runs the event loop and deletes the window before returning, while
 * the application object still exists.
 */
#include "uProgram.h"
#include "QvSysUtils.h"
#include "uApplication.h"
#include "uQV_ZIrurMainform.h"

int RunApplication(TApplication &app) {
    try {
        Mainform = new TMainform;
    } catch (const Exception &e) {
        Mainform = nullptr;
        app.ShowException(e.message());
        return 1;
    } catch (const std::exception &e) {
        Mainform = nullptr;
        app.ShowException(QString::fromUtf8(e.what()));
        return 1;
    }
    Mainform->show();
    const int code = TApplication::exec();
    delete Mainform;
    Mainform = nullptr;
    return code;
}
