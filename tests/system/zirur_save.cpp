// Loads a document and saves it as the harness does for one record (load,
// field values, title, save; the format told by the output's extension),
// through the real library's boundary. The system tests run it to get the
// files a mailing writes without driving the window.
//
//   zirur_save INPUT OUTPUT [FIELDS [TITLE]]   FIELDS: key=value lines
//
// Exits 3 when the library refuses to load INPUT (a test may skip such a
// file, with the reason printed), 1 on any other failure.
#include "QvSysUtils.h"
#include "uQV_Calls.h"

#include <QGuiApplication>

#include <cstdio>

int main(int argc, char *argv[]) {
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3 || args.size() > 5) {
        std::fprintf(stderr, "usage: zirur_save INPUT OUTPUT [FIELDS [TITLE]]\n");
        return 2;
    }
    try {
        const TEditorRef editor = TEditorRef::Create();
        try {
            editor.RVE_Load(args[1]);
        } catch (const Exception &error) {
            std::fprintf(stderr, "zirur_save: %s\n", qPrintable(error.message()));
            return 3;
        }
        if (args.size() > 3)
            editor.RVE_FieldValues(args[3]);
        if (args.size() > 4)
            editor.RVE_SetTitle(args[4]);
        editor.RVE_Save(args[2]);
    } catch (const Exception &error) {
        std::fprintf(stderr, "zirur_save: %s\n", qPrintable(error.message()));
        return 1;
    }
    return 0;
}
