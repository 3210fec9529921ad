// The main window: hosts one editor of the editor library, lists the sample
// merge records and runs the mailing and the test mail runs.
#pragma once

#include "uMailSettings.h"
#include "uOpenDialog.h"
#include "uQV_Calls.h"

#include <QWidget>

#include <memory>

namespace Ui {
class TMainform;
}
class QPlainTextEdit;
class QPushButton;
class TListBox;
class TPanel;

class TMainform : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TMainform)

public:
    explicit TMainform(QWidget *AOwner = nullptr);

    // The settings of the test mail run; read from the environment at start.
    TMailSettings &MailSettings() { return FMailSettings; }
    ~TMainform() override;

    // The controls, filled from the layout by name.
    TPanel *Panel1 = nullptr;
    QPlainTextEdit *Memo1 = nullptr;
    TListBox *ListBox1 = nullptr;
    QPushButton *btnUpdate = nullptr;
    QPushButton *btnLoad = nullptr;
    TOpenDialog OpenDialog1;
    TPanel *Panel2 = nullptr;
    QPushButton *btnClose = nullptr;
    QPushButton *btnMailing = nullptr;
    QPushButton *btnMail = nullptr;

    // The event handlers; each does one action.
    void btnCloseClick();
    void Panel1Resize();
    void btnUpdateClick();
    void btnLoadClick();
    void ListBox1Click();
    void btnMailingClick();
    void btnMailClick();

private:
    // Runs a handler for an event; an exception ends the handler and goes to
    // the default handler, before it could unwind through Qt.
    void Dispatch(void (TMainform::*handler)());

    TEditorRef Editor();
    void DoSizeClient();
    void ClearListbox();
    void DoUpdateListbox();
    void DoCloseEditor();
    void DoMailing();
    void DoSendMail();

    std::unique_ptr<Ui::TMainform> ui;
    TEditorRef FEditor;
    TMailSettings FMailSettings;
};

// The sender name of every test mail.
inline const QString cFromName = QStringLiteral("Quorvane");

// "Testmail an " and the record name; "Testmail" alone for an empty name.
QString TestMailSubject(const QString &name);

// The one main window of the program.
extern TMainform *Mainform;

// A window handle as the signed 32-bit value the editor library takes;
// throws ERangeError when it does not fit.
std::int32_t WindowHandleToInt32(quintptr handle);
