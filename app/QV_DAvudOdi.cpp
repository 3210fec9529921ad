// Program start: the application, the one main window and its message loop,
// and at the very end the leak report.
#include "QvLeakReport.h"
#include "uApplication.h"
#include "uProgram.h"

int main(int argc, char *argv[]) {
    int code = 0;
    {
        TApplication app(argc, argv);
        code = RunApplication(app);
        QvShowLeakReport();
    }
    return code;
}
