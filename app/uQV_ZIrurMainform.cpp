/*
 * Connects the controls to their handlers and drives one editor, which Editor creates on demand
 * and DoCloseEditor closes and drops. Signals pass through Dispatch, which reports an exception
 * instead of letting it reach Qt. The list rows, the field preview and both runs read the memo
 * through MemoLines, so row i stands for line i as long as the memo is unchanged since the last
 * update. Both runs close the editor, then load the template for each record, fill it, save its
 * files and at the end open the output folder.
 */
#include "uQV_ZIrurMainform.h"
#include "ui_uQV_ZIrurMainform.h"

#include "QvShell.h"
#include "QvStringList.h"
#include "QvSysUtils.h"
#include "uApplication.h"
#include "uBusyCursor.h"
#include "uMemoLines.h"
#include "uMergeRecord.h"
#include "uOutputFiles.h"

#include <QDir>
#include <QLayout>

#include <limits>

TMainform *Mainform = nullptr;

std::int32_t WindowHandleToInt32(quintptr handle) {
    // A handle of 2147483647 still passes and 2147483648 throws, so the cast below cannot change
    // the value.
    if (handle > quintptr(std::numeric_limits<std::int32_t>::max()))
        throw ERangeError(QStringLiteral("Range check error: window handle %1 does not fit into "
                                         "a signed 32-bit integer")
                              .arg(handle));
    return static_cast<std::int32_t>(handle);
}

TMainform::TMainform(QWidget *AOwner)
    : QWidget(AOwner)
    , OpenDialog1(this)
    , ui(std::make_unique<Ui::TMainform>())
    , FMailSettings(TMailSettings::FromEnvironment()) {
    ui->setupUi(this);
    Panel1 = ui->Panel1;
    Memo1 = ui->Memo1;
    ListBox1 = ui->ListBox1;
    btnUpdate = ui->btnUpdate;
    btnLoad = ui->btnLoad;
    Panel2 = ui->Panel2;
    btnClose = ui->btnClose;
    btnMailing = ui->btnMailing;
    btnMail = ui->btnMail;
    // The layout format drops a caption that is only a blank.
    Panel2->setCaption(QStringLiteral(" "));

    OpenDialog1.DefaultExt = QStringLiteral("rtf");
    OpenDialog1.FileName = QDir::tempPath() + QStringLiteral("/Quorvane/alt/!!ReleaseNotes.rtf");
    OpenDialog1.Filter =
        QStringLiteral("Rich Text Format files (*.rtf)|*.rtf|Editor Format files (*.rvf)|*.rvf");

    // Wraps a handler so that its signal reaches it through Dispatch; the lambda takes no
    // arguments, so Qt drops the checked flag of clicked.
    const auto on = [this](void (TMainform::*handler)()) {
        return [this, handler] {
            Dispatch(handler);
        };
    };
    connect(btnLoad, &QPushButton::clicked, this, on(&TMainform::btnLoadClick));
    connect(btnUpdate, &QPushButton::clicked, this, on(&TMainform::btnUpdateClick));
    connect(ListBox1, &TListBox::Click, this, on(&TMainform::ListBox1Click));
    connect(btnClose, &QPushButton::clicked, this, on(&TMainform::btnCloseClick));
    connect(btnMailing, &QPushButton::clicked, this, on(&TMainform::btnMailingClick));
    connect(btnMail, &QPushButton::clicked, this, on(&TMainform::btnMailClick));
    connect(Panel1, &TPanel::Resize, this, on(&TMainform::Panel1Resize));
    connect(Panel2, &TPanel::Resize, this, on(&TMainform::Panel1Resize));

    // The layout is applied only when the window is shown; the start-up
    // placement needs the panels at their designed sizes now.
    layout()->activate();

    // Called directly, not through Dispatch, so an exception here leaves the constructor and is
    // reported by the code that creates the window.
    DoSizeClient();
    DoUpdateListbox();

    Panel1->startResizeEvents();
    Panel2->startResizeEvents();
}

TMainform::~TMainform() {
    ClearListbox();
    // The controls and their windows go first; the editor reference is
    // dropped after Panel1's window is gone, without RVE_Close.
    const auto controls = findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
    qDeleteAll(controls);
    FEditor.reset();
}

void TMainform::Dispatch(void (TMainform::*handler)()) {
    try {
        (this->*handler)();
    } catch (...) {
        ShowCurrentException();
    }
}

void TMainform::btnCloseClick() {
    DoCloseEditor();
}
void TMainform::Panel1Resize() {
    DoSizeClient();
}
void TMainform::btnUpdateClick() {
    DoUpdateListbox();
}
void TMainform::btnMailingClick() {
    DoMailing();
}
void TMainform::btnMailClick() {
    DoSendMail();
}

TEditorRef TMainform::Editor() {
    // Creates an editor when there is none, so the first call after DoCloseEditor starts a new
    // one.
    if (!FEditor)
        FEditor = TEditorRef::Create();
    return FEditor;
}

void TMainform::DoSizeClient() {
    const int width = Panel1->width();
    const int height = Panel1->height();
    const TEditorRef editor = Editor();
    // winId makes Qt create Panel1's native window if it has none yet, which lets the constructor
    // place the editor before the first show.
    const std::int32_t handle = WindowHandleToInt32(Panel1->winId());
    editor.RVE_SetParent(handle, 0, 0, width, height);
}

void TMainform::DoCloseEditor() {
    if (!FEditor)
        return;
    FEditor.RVE_Close();
    FEditor.reset();
}

void TMainform::btnLoadClick() {
    if (!OpenDialog1.Execute())
        return;
    const QString path = OpenDialog1.FileName;
    Editor().RVE_Load(path);
}

void TMainform::ClearListbox() {
    ListBox1->clear();
}

void TMainform::DoUpdateListbox() {
    TStringList aSet;
    ClearListbox();
    const QStringList lines = MemoLines(*Memo1);
    // Each line adds one row, even when its name is empty, because ListBox1Click uses the row
    // number as the line number.
    for (const QString &aLine : lines)
        ListBox1->addItem(ParseMergeRecord(aLine, aSet));
}

void TMainform::ListBox1Click() {
    const int row = ListBox1->currentRow();
    if (row < 0)
        return;
    const QStringList lines = MemoLines(*Memo1);
    // The memo may have been edited since the list was filled: with 3 lines left, a click on row 4
    // sends an empty field list.
    QString aList = row < lines.size() ? lines.at(row) : QString();
    aList = DirectForm(aList);
    Editor().RVE_FieldValues(aList);
}

void TMainform::DoMailing() {
    const TBusyCursor busy;
    TStringList aSet;
    // Drops the editor in use; the first Editor call in the loop creates a new one, and the later
    // records reuse it.
    DoCloseEditor();
    const QStringList lines = MemoLines(*Memo1);
    const int count = static_cast<int>(lines.size());
    for (int i = 0; i < count; ++i) {
        const QString aName = ParseMergeRecord(lines.at(i), aSet);
        Editor().RVE_Load(cTemplateDir());
        Editor().RVE_FieldValues(aSet.text());
        Editor().RVE_SetTitle(aName);
        Editor().RVE_SetAuthor(QString());
        // Record 0 named N0 is saved as Mailing_0_N0.pdf and then as Mailing_0_N0.html.
        for (const QString &aType : cTypes)
            Editor().RVE_Save(OutputFileName(i, aName, aType));
    }
    // An exception in any record skips this line, so the folder opens only after a complete run.
    QvShellExplore(cOutputDir());
}

QString TestMailSubject(const QString &name) {
    return name.isEmpty() ? QStringLiteral("Testmail") : QStringLiteral("Testmail an ") + name;
}

void TMainform::DoSendMail() {
    const TBusyCursor busy;
    TStringList aSet;
    TStringList aBody;
    TStringList aAttachments;
    DoCloseEditor();
    const TSendMailRef aMail = TSendMailRef::Create();
    // Port and password are fetched here, so a port that is no number or an unreadable password
    // file throws before the first record is handled.
    aMail.SetSMTPServer(FMailSettings.SMTPServer)
        .SetSMTPPort(FMailSettings.SMTPPort())
        .SetSMTPUserName(FMailSettings.SMTPUserName)
        .SetSMTPPassword(FMailSettings.SMTPPassword());

    const QStringList lines = MemoLines(*Memo1);
    const int count = static_cast<int>(lines.size());
    for (int i = 0; i < count; ++i) {
        const QString aName = ParseMergeRecord(lines.at(i), aSet);
        // A failure ends the run. Mails go out in record order, one for each record, so i is also
        // the number already sent: at i = 2 of 5, records 0 and 1 are out.
        try {
            const QString aBodyFileName = OutputFileName(i, aName, QStringLiteral("html"));
            const QString aAttachFileName = OutputFileName(i, aName, QStringLiteral("pdf"));
            Editor().RVE_Load(cTemplateDir());
            Editor().RVE_FieldValues(aSet.text());
            Editor().RVE_SetTitle(aName);
            Editor().RVE_SetAuthor(QString());
            Editor().RVE_Save(aBodyFileName);
            Editor().RVE_Save(aAttachFileName);
            // The mail body is the HTML file read back from disk, so it must be saved before this
            // line; the PDF goes along by its path.
            aBody.loadFromFile(aBodyFileName);
            aAttachments.setText(aAttachFileName);
            aMail.SetFromName(cFromName)
                .SetFromAddress(FMailSettings.FromAddress)
                .SetToAddresses(FMailSettings.ToAddress)
                .SetSubject(TestMailSubject(aName))
                .SetEmailBody(aBody.text())
                .SetAttachments(aAttachments.text())
                .Exec(true, false);
        } catch (const Exception &e) {
            // Say which record failed and what of the run is already out.
            throw Exception(QStringLiteral("Test mail of record %1 (\"%2\") failed: %3\n"
                                           "%4 of %5 mails of this run were sent before.")
                                .arg(QString::number(i), aName, e.message(), QString::number(i),
                                     QString::number(count)));
        }
    }
    QvShellExplore(cOutputDir());
}
