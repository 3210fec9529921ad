// The main window against recording doubles of both libraries: call
// sequences, failure paths and what the window shows.
#include "QvLeakTracker.h"
#include "QvSysUtils.h"
#include "RecordingLibraries.h"
#include "uApplication.h"
#include "uListBox.h"
#include "uMailSettings.h"
#include "uMemoLines.h"
#include "uOpenDialog.h"
#include "uOutputFiles.h"
#include "uPanel.h"
#include "uProgram.h"
#include "uQV_ZIrurMainform.h"

#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <QTimer>

#include <memory>

namespace {
QStringList Rows(const TListBox &list) {
    QStringList rows;
    for (int i = 0; i < list.count(); ++i)
        rows.append(list.item(i)->text());
    return rows;
}

QString Handle(const TMainform &form) {
    return QString::number(form.Panel1->winId());
}

QString SetParent(const TMainform &form, int editor, int width, int height) {
    return QStringLiteral("#%1.RVE_SetParent(%2,0,0,%3,%4)")
        .arg(editor)
        .arg(Handle(form))
        .arg(width)
        .arg(height);
}

QString LiveBlocks() {
    QStringList kinds;
    for (const auto &block : QvLiveAllocations())
        kinds.append(QString::fromStdString(block.kind));
    return kinds.join(QLatin1Char(','));
}

// Answers the next file-open dialog: records what it proposed, then confirms
// `file` (or cancels when it is empty).
struct TDialogAnswer {
    QString proposed;
    QString filter;
    QString refusal;
    // What the dialog shows, mnemonics removed.
    QString title;
    QStringList buttons;
    QStringList labels;
    bool seen = false;
};

QString WithoutMnemonic(QString text) {
    return text.remove(QLatin1Char('&'));
}

void ReadShownTexts(const QFileDialog &dialog, TDialogAnswer *answer) {
    answer->title = dialog.windowTitle();
    for (const QDialogButtonBox *box : dialog.findChildren<QDialogButtonBox *>())
        for (const QAbstractButton *button : box->buttons())
            answer->buttons.append(WithoutMnemonic(button->text()));
    for (const QLabel *label : dialog.findChildren<QLabel *>())
        answer->labels.append(WithoutMnemonic(label->text()));
}

void AnswerNextDialog(TDialogAnswer *answer, const QString &file) {
    *answer = TDialogAnswer();
    auto *timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, answer, file] {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        timer->stop();
        timer->deleteLater();
        answer->seen = true;
        answer->proposed = dialog->selectedFiles().value(0);
        answer->filter = dialog->selectedNameFilter();
        ReadShownTexts(*dialog, answer);
        if (file.isEmpty()) {
            dialog->reject();
            return;
        }
        // selectFile leaves a focused name field alone, so take the focus away.
        if (QWidget *focused = dialog->focusWidget())
            focused->clearFocus();
        dialog->setDirectory(QFileInfo(file).absolutePath());
        dialog->selectFile(file);
        // Should the dialog refuse the file, it says so in a message box.
        QTimer refusalWatch;
        refusalWatch.setInterval(20);
        QObject::connect(&refusalWatch, &QTimer::timeout, [answer] {
            if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
                answer->refusal = box->text();
                box->reject();
            }
        });
        refusalWatch.start();
        QMetaObject::invokeMethod(dialog, "accept");
        if (dialog->isVisible())
            dialog->reject();
    });
    timer->start();
}
} // namespace

class TestMainform : public QObject {
    Q_OBJECT

public slots:
    void openFolder(const QUrl &url) { FOpened.append(url.toLocalFile()); }

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void startup_placesEditorOnceAndListsSampleRecords();
    void startup_controlsHaveDesignedLayout_data();
    void startup_controlsHaveDesignedLayout();
    void startup_tabOrderFollowsDesign();
    void startup_editorFailure_endsConstructionWithoutLeak();
    void program_formFailure_showsMessageAndEndsWithExitCode1();
    void destroy_dropsEditorWithoutClose();

    void resize_height_placesEditorTwice();
    void resize_width_placesEditorOnce();
    void close_thenResize_createsAndPlacesNewEditor();
    void close_twice_secondDoesNothing();
    void close_failing_keepsEditor();
    void load_confirmed_loadsIntoEditor();
    void load_afterClose_newEditorStaysUnplacedUntilResize();
    void load_cancelled_makesNoCall();
    void load_dialogRemembersFileAndFilter();
    void load_dialogShowsQtsGermanTexts_data();
    void load_dialogShowsQtsGermanTexts();

    void update_rebuildsRowsWithoutDuplicatesOrEditorCalls();
    void listClick_passesDirectFormOfCurrentMemoLine_data();
    void listClick_passesDirectFormOfCurrentMemoLine();
    void listClick_afterClose_createsEditor();
    void listClick_keyboardSelectionAppliesEachRow();
    void memoLines_wrappedLinesAreRecords();
    void memoLines_matchTheMemosOwnLayout();
    void memoLines_linesOutOfViewCount();

    void mailing_sampleRecords_makesSixCallsPerRecordInOrder();
    void mailing_emptyMemo_closesEditorAndOpensFolder();
    void mailing_failingSave_stopsAndDoesNotOpenFolder_data();
    void mailing_failingSave_stopsAndDoesNotOpenFolder();
    void mailing_nameWithPathSeparator_failsLikeASave();
    void mailing_afterRun_resizePlacesRunsEditor();
    void defaultHandler_showsMessageAndWindowStaysUsable();
    void runs_showBusyCursorUntilTheyEnd_data();
    void runs_showBusyCursorUntilTheyEnd();

    void sendMail_sampleRecords_chainsEveryRecordFromTheMailObject();
    void sendMail_emptyMemo_setsUpServerAndOpensFolder();
    void sendMail_settingsComeFromTheEnvironmentAtStart();
    void sendMail_failureAtSecondRecord_keepsWhatWasDone();
    void sendMail_badPort_failsNamingTheValueBeforeAnyMail();
    void sendMail_passwordFile_isReadWithoutItsLineBreak();
    void sendMail_passwordFileMissing_namesTheFile();
    void mailSettings_passwordLeavesTheEnvironment_data();
    void mailSettings_passwordLeavesTheEnvironment();
    void testMailSubject_data();
    void testMailSubject();

    void windowHandle_mustFitSigned32_data();
    void windowHandle_mustFitSigned32();

private:
    QTemporaryDir FRoot;
    std::unique_ptr<TMainform> FForm;
    QStringList FOpened;
    QStringList FShown;
};

void TestMainform::initTestCase() {
    QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "openFolder");
    // A fresh home and temp folder for every run: nothing left from the last.
    QVERIFY(FRoot.isValid());
    QVERIFY(QDir(FRoot.path()).mkpath(QStringLiteral("home")));
    QVERIFY(QDir(FRoot.path()).mkpath(QStringLiteral("tmp")));
    qputenv("HOME", FRoot.filePath(QStringLiteral("home")).toUtf8());
    qputenv("TMPDIR", FRoot.filePath(QStringLiteral("tmp")).toUtf8());
    static_cast<TApplication *>(qApp)->setExceptionSink(
        [this](const QString &message) { FShown.append(message); });
}

void TestMainform::cleanupTestCase() {
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
}

void TestMainform::init() {
    rec::Reset();
    FOpened.clear();
    FShown.clear();
    // Every test starts with an empty output folder.
    QDir(cOutputDir()).removeRecursively();
    QVERIFY(QDir().mkpath(cOutputDir()));
    FForm = std::make_unique<TMainform>();
}

void TestMainform::cleanup() {
    FForm.reset();
    QCoreApplication::processEvents();
    QVERIFY2(QvLiveAllocations().empty(), qPrintable(LiveBlocks()));
}

void TestMainform::startup_placesEditorOnceAndListsSampleRecords() {
    QCOMPARE(rec::Calls(),
             QStringList({"QV_ZIrurIntf", "IQV_ZIrur.Editor", SetParent(*FForm, 1, 878, 701)}));
    QCOMPARE(Rows(*FForm->ListBox1), QStringList({"Zorez", "", "Musterfrau"}));
    QCOMPARE(FForm->windowTitle(), QStringLiteral("Test ZIrur.dll "));

    // Showing the window delivers a resize event to each panel without any
    // change of size; that is not a resize.
    FForm->show();
    QVERIFY(QTest::qWaitForWindowExposed(FForm.get()));
    QCoreApplication::processEvents();
    QCOMPARE(rec::CallsOf("RVE_SetParent").size(), 1);
    QCOMPARE(FForm->Panel1->size(), QSize(878, 701));
}

void TestMainform::startup_controlsHaveDesignedLayout_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<QString>("caption");

    QTest::newRow("Panel1") << "Panel1" << QRect(0, 0, 878, 701) << "Editor";
    QTest::newRow("Panel2") << "Panel2" << QRect(878, 0, 386, 701) << " ";
    QTest::newRow("btnLoad") << "btnLoad" << QRect(23, 11, 75, 25) << "Lade...";
    QTest::newRow("btnUpdate") << "btnUpdate" << QRect(23, 217, 75, 25) << "Update";
    QTest::newRow("ListBox1") << "ListBox1" << QRect(23, 42, 354, 169) << "";
    QTest::newRow("Memo1") << "Memo1" << QRect(23, 248, 354, 172) << "";
    QTest::newRow("btnClose") << "btnClose" << QRect(305, 11, 75, 25) << "Editor aus";
    QTest::newRow("btnMailing") << "btnMailing" << QRect(144, 11, 75, 25) << "Mailing...";
    QTest::newRow("btnMail") << "btnMail" << QRect(152, 217, 75, 25) << "Mail...";
}

void TestMainform::startup_controlsHaveDesignedLayout() {
    QFETCH(QString, name);
    QFETCH(QRect, geometry);
    QFETCH(QString, caption);

    auto *control = FForm->findChild<QWidget *>(name);
    QVERIFY(control);
    QCOMPARE(control->geometry(), geometry);
    if (auto *button = qobject_cast<QPushButton *>(control)) {
        QCOMPARE(button->text(), caption);
        QVERIFY(!button->isDefault() && !button->autoDefault());
    }
    if (auto *panel = qobject_cast<TPanel *>(control))
        QCOMPARE(panel->caption(), caption);
    QCOMPARE(control->font().family(), FForm->font().family());
    QCOMPARE(FForm->font().pointSize(), 9);
}

void TestMainform::startup_tabOrderFollowsDesign() {
    const QList<QWidget *> expected = {FForm->btnLoad, FForm->btnUpdate, FForm->ListBox1,
                                       FForm->Memo1,   FForm->btnClose,  FForm->btnMailing,
                                       FForm->btnMail};
    // Tab skips what takes no focus by Tab (such as a scroll area's viewport).
    for (qsizetype i = 0; i + 1 < expected.size(); ++i) {
        QWidget *next = expected.at(i)->nextInFocusChain();
        while (!expected.contains(next) && !(next->focusPolicy() & Qt::TabFocus))
            next = next->nextInFocusChain();
        QCOMPARE(next, expected.at(i + 1));
    }
}

void TestMainform::startup_editorFailure_endsConstructionWithoutLeak() {
    FForm.reset();
    rec::Reset();
    rec::FailAt("IQV_ZIrur.Editor", 1, "no editor today");
    try {
        TMainform form;
        QFAIL("construction succeeded although the editor could not be created");
    } catch (const ELibraryError &e) {
        QCOMPARE(e.message(), QStringLiteral("no editor today"));
    }
    QVERIFY2(QvLiveAllocations().empty(), qPrintable(LiveBlocks()));
}

void TestMainform::program_formFailure_showsMessageAndEndsWithExitCode1() {
    FForm.reset();
    rec::Reset();
    rec::FailAt("QV_ZIrurIntf", 1, "QV_ZIrur cannot create an editor");
    const int code = RunApplication(*static_cast<TApplication *>(qApp));
    QCOMPARE(code, 1);
    QCOMPARE(FShown, QStringList({"QV_ZIrur cannot create an editor"}));
    QVERIFY(Mainform == nullptr);
    QVERIFY2(QvLiveAllocations().empty(), qPrintable(LiveBlocks()));
}

void TestMainform::destroy_dropsEditorWithoutClose() {
    rec::Calls().clear();
    FForm.reset();
    QCOMPARE(rec::Calls(), QStringList({"#1.destroyed"}));
}

void TestMainform::resize_height_placesEditorTwice() {
    FForm->show();
    QVERIFY(QTest::qWaitForWindowExposed(FForm.get()));
    rec::Calls().clear();

    FForm->resize(1264, 600);
    QTRY_COMPARE(rec::Calls().size(), 2);
    QCOMPARE(rec::Calls(),
             QStringList({SetParent(*FForm, 1, 878, 600), SetParent(*FForm, 1, 878, 600)}));
    QCOMPARE(FForm->Panel2->width(), 386);
}

void TestMainform::resize_width_placesEditorOnce() {
    FForm->show();
    QVERIFY(QTest::qWaitForWindowExposed(FForm.get()));
    rec::Calls().clear();

    FForm->resize(1400, 701);
    QTRY_COMPARE(rec::Calls().size(), 1);
    QCoreApplication::processEvents();
    QCOMPARE(rec::Calls(), QStringList({SetParent(*FForm, 1, 1014, 701)}));
    QCOMPARE(FForm->Panel2->width(), 386);
}

void TestMainform::close_thenResize_createsAndPlacesNewEditor() {
    FForm->show();
    QVERIFY(QTest::qWaitForWindowExposed(FForm.get()));
    rec::Calls().clear();

    QTest::mouseClick(FForm->btnClose, Qt::LeftButton);
    QCOMPARE(rec::Calls(), QStringList({"#1.RVE_Close", "#1.destroyed"}));

    rec::Calls().clear();
    FForm->resize(1400, 701);
    QTRY_COMPARE(rec::Calls().size(), 3);
    QCOMPARE(rec::Calls(),
             QStringList({"QV_ZIrurIntf", "IQV_ZIrur.Editor", SetParent(*FForm, 2, 1014, 701)}));
}

void TestMainform::close_twice_secondDoesNothing() {
    rec::Calls().clear();
    FForm->btnCloseClick();
    FForm->btnCloseClick();
    QCOMPARE(rec::Calls(), QStringList({"#1.RVE_Close", "#1.destroyed"}));
}

void TestMainform::close_failing_keepsEditor() {
    rec::FailAt("RVE_Close", 1, "cannot close");
    rec::Calls().clear();
    QVERIFY_THROWS_EXCEPTION(ELibraryError, FForm->btnCloseClick());
    FForm->btnCloseClick();
    QCOMPARE(rec::Calls(), QStringList({"#1.RVE_Close", "#1.RVE_Close", "#1.destroyed"}));
}

void TestMainform::load_confirmed_loadsIntoEditor() {
    const QString file = QDir::temp().filePath(QStringLiteral("brief.rtf"));
    QFile(file).open(QIODevice::WriteOnly);
    rec::Calls().clear();

    TDialogAnswer answer;
    AnswerNextDialog(&answer, file);
    FForm->btnLoadClick();
    QVERIFY(answer.seen);
    QCOMPARE(answer.refusal, QString());
    QCOMPARE(rec::Calls(), QStringList({QStringLiteral("#1.RVE_Load(%1)").arg(file)}));

    // The harness does not compare paths: the same file loads again.
    AnswerNextDialog(&answer, file);
    FForm->btnLoadClick();
    QCOMPARE(rec::CallsOf("RVE_Load").size(), 2);
}

void TestMainform::load_afterClose_newEditorStaysUnplacedUntilResize() {
    const QString file = QDir::temp().filePath(QStringLiteral("brief.rtf"));
    QFile(file).open(QIODevice::WriteOnly);
    FForm->show();
    QVERIFY(QTest::qWaitForWindowExposed(FForm.get()));
    FForm->btnCloseClick();
    rec::Calls().clear();

    TDialogAnswer answer;
    AnswerNextDialog(&answer, file);
    FForm->btnLoadClick();
    QCOMPARE(answer.refusal, QString());
    QCOMPARE(rec::Calls(), QStringList({"QV_ZIrurIntf", "IQV_ZIrur.Editor",
                                        QStringLiteral("#2.RVE_Load(%1)").arg(file)}));

    rec::Calls().clear();
    FForm->resize(1264, 650);
    QTRY_COMPARE(rec::Calls().size(), 2);
    QCOMPARE(rec::Calls(),
             QStringList({SetParent(*FForm, 2, 878, 650), SetParent(*FForm, 2, 878, 650)}));
}

void TestMainform::load_cancelled_makesNoCall() {
    FForm->btnCloseClick();
    rec::Calls().clear();
    const QString before = FForm->OpenDialog1.FileName;

    TDialogAnswer answer;
    AnswerNextDialog(&answer, QString());
    FForm->btnLoadClick();
    QVERIFY(answer.seen);
    QCOMPARE(answer.refusal, QString());
    QVERIFY2(rec::Calls().isEmpty(), qPrintable(rec::Calls().join(QLatin1Char(' '))));
    QCOMPARE(FForm->OpenDialog1.FileName, before);
    QCOMPARE(FForm->OpenDialog1.FilterIndex, 1);
}

void TestMainform::load_dialogRemembersFileAndFilter() {
    QCOMPARE(FForm->OpenDialog1.FileName,
             QDir::tempPath() + QStringLiteral("/Quorvane/alt/!!ReleaseNotes.rtf"));
    QVERIFY(QDir().mkpath(QDir::tempPath() + QStringLiteral("/Quorvane/alt")));
    const QString first = QDir::tempPath() + QStringLiteral("/Quorvane/alt/!!ReleaseNotes.rtf");
    QFile(first).open(QIODevice::WriteOnly);
    const QString second = QDir::temp().filePath(QStringLiteral("native.rvf"));
    QFile(second).open(QIODevice::WriteOnly);

    TDialogAnswer answer;
    AnswerNextDialog(&answer, QString());
    FForm->btnLoadClick();
    QCOMPARE(answer.proposed, first);
    QCOMPARE(answer.filter, QStringLiteral("Rich Text Format files (*.rtf)"));

    AnswerNextDialog(&answer, second);
    FForm->btnLoadClick();
    QCOMPARE(FForm->OpenDialog1.FileName, second);

    AnswerNextDialog(&answer, QString());
    FForm->btnLoadClick();
    QCOMPARE(answer.proposed, second);
}

void TestMainform::load_dialogShowsQtsGermanTexts_data() {
    QTest::addColumn<QString>("part");
    QTest::addColumn<QString>("text");
    QTest::newRow("title") << "title"
                           << "Öffnen";
    QTest::newRow("open button") << "button"
                                 << "Öffnen";
    QTest::newRow("cancel button") << "button"
                                   << "Abbrechen";
    QTest::newRow("folder label") << "label"
                                  << "Suchen in:";
    QTest::newRow("file name label") << "label"
                                     << "Dateiname:";
}

void TestMainform::load_dialogShowsQtsGermanTexts() {
    QFETCH(QString, part);
    QFETCH(QString, text);

    TDialogAnswer answer;
    AnswerNextDialog(&answer, QString());
    FForm->btnLoadClick();
    QVERIFY(answer.seen);
    const QStringList shown = part == QLatin1String("title")    ? QStringList{answer.title}
                              : part == QLatin1String("button") ? answer.buttons
                                                                : answer.labels;
    QVERIFY2(shown.contains(text), qPrintable(shown.join(QLatin1Char('|'))));
}

void TestMainform::update_rebuildsRowsWithoutDuplicatesOrEditorCalls() {
    rec::Calls().clear();
    FForm->Memo1->setPlainText(QStringLiteral("Name=A\n\nNAME=C|x=1\nkein Name\n"));
    // Editing the memo changes no row until the next rebuild.
    QCOMPARE(Rows(*FForm->ListBox1), QStringList({"Zorez", "", "Musterfrau"}));
    FForm->ListBox1->setCurrentRow(1);

    QTest::mouseClick(FForm->btnUpdate, Qt::LeftButton);
    FForm->btnUpdateClick();
    QCOMPARE(Rows(*FForm->ListBox1), QStringList({"A", "", "C", ""}));
    QCOMPARE(FForm->ListBox1->currentRow(), -1);
    QVERIFY(rec::Calls().isEmpty());

    FForm->Memo1->clear();
    FForm->btnUpdateClick();
    QVERIFY(Rows(*FForm->ListBox1).isEmpty());
}

void TestMainform::listClick_passesDirectFormOfCurrentMemoLine_data() {
    QTest::addColumn<QString>("memoNow");
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("fields");

    const QString sample = FForm ? FForm->Memo1->toPlainText() : QString();
    QTest::newRow("first sample row")
        << QString() << 0 << "Anrede=Sehr geehrter Herr\r\nName=Zorez";
    QTest::newRow("row with empty name")
        << QString() << 1 << "Anrede=Sehr geehrte Damen und Herren\r\nName=";
    QTest::newRow("memo edited after rebuild") << "X=1|Name=Neu\nY=2" << 0 << "X=1\r\nName=Neu";
    QTest::newRow("memo line gone") << "only one" << 2 << "<null>";
    QTest::newRow("empty memo line") << "A=1\n\nB=2" << 1 << "<null>";
    QTest::newRow("trailing bar") << "Name=X|" << 0 << "Name=X\r\n";
}

void TestMainform::listClick_passesDirectFormOfCurrentMemoLine() {
    QFETCH(QString, memoNow);
    QFETCH(int, row);
    QFETCH(QString, fields);

    if (!memoNow.isEmpty())
        FForm->Memo1->setPlainText(memoNow);
    rec::Calls().clear();
    FForm->ListBox1->setCurrentRow(row);
    QVERIFY(rec::Calls().isEmpty()); // a selection by the program is no click
    FForm->ListBox1Click();
    QCOMPARE(rec::Calls(), QStringList({QStringLiteral("#1.RVE_FieldValues(%1)").arg(fields)}));
}

void TestMainform::listClick_afterClose_createsEditor() {
    FForm->show();
    QVERIFY(QTest::qWaitForWindowExposed(FForm.get()));
    FForm->btnCloseClick();
    rec::Calls().clear();

    auto *list = FForm->ListBox1;
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualItemRect(list->item(2)).center());
    QCOMPARE(rec::Calls(),
             QStringList({"QV_ZIrurIntf", "IQV_ZIrur.Editor",
                          "#2.RVE_FieldValues(Anrede=Hallo Frau\r\nName=Musterfrau)"}));
}

void TestMainform::listClick_keyboardSelectionAppliesEachRow() {
    FForm->show();
    QVERIFY(QTest::qWaitForWindowExposed(FForm.get()));
    auto *list = FForm->ListBox1;
    list->setFocus();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualItemRect(list->item(0)).center());
    rec::Calls().clear();

    QTest::keyClick(list, Qt::Key_Down);
    QTest::keyClick(list, Qt::Key_Down);
    QTest::keyClick(list, Qt::Key_Down); // already on the last row: no change, no click
    QCOMPARE(rec::CallsOf("RVE_FieldValues"),
             QStringList({"#1.RVE_FieldValues(Anrede=Sehr geehrte Damen und Herren\r\nName=)",
                          "#1.RVE_FieldValues(Anrede=Hallo Frau\r\nName=Musterfrau)"}));
}

void TestMainform::memoLines_wrappedLinesAreRecords() {
    // Too long for one displayed line: each displayed part is a record, so a
    // Name that lands in a later part names only that part.
    QString longLine = QStringLiteral("Anrede=");
    for (int i = 0; i < 12; ++i)
        longLine += QStringLiteral("Sehr geehrte ");
    longLine += QStringLiteral("|Name=Ende");
    FForm->Memo1->setPlainText(longLine + QStringLiteral("\nName=Zwei"));
    FForm->btnUpdateClick();

    const QStringList rows = Rows(*FForm->ListBox1);
    QVERIFY2(rows.size() >= 3, qPrintable(rows.join(QLatin1Char('/'))));
    QCOMPARE(rows.constLast(), QStringLiteral("Zwei"));
    QCOMPARE(rows.first(), QString());

    const QStringList lines = MemoLines(*FForm->Memo1);
    QCOMPARE(lines.join(QString()), longLine + QStringLiteral("Name=Zwei"));
}

void TestMainform::memoLines_matchTheMemosOwnLayout() {
    QString text;
    for (int i = 0; i < 3; ++i)
        text += QStringLiteral("Anrede=Sehr geehrte Damen und Herren der Firma Muster|Name=N%1\n")
                    .arg(i);
    FForm->Memo1->setPlainText(text.trimmed());
    const QStringList computedBeforeShow = MemoLines(*FForm->Memo1);

    FForm->show();
    QVERIFY(QTest::qWaitForWindowExposed(FForm.get()));
    QCoreApplication::processEvents();

    QStringList shown;
    for (QTextBlock block = FForm->Memo1->document()->begin(); block.isValid();
         block = block.next()) {
        const QTextLayout *layout = block.layout();
        QVERIFY(layout && layout->lineCount() > 0);
        for (int i = 0; i < layout->lineCount(); ++i)
            shown.append(
                block.text().mid(layout->lineAt(i).textStart(), layout->lineAt(i).textLength()));
    }
    QVERIFY(shown.size() > 3);
    QCOMPARE(computedBeforeShow, shown);
    QCOMPARE(MemoLines(*FForm->Memo1), shown);
}

void TestMainform::memoLines_linesOutOfViewCount() {
    QStringList records;
    for (int i = 0; i < 40; ++i)
        records.append(QStringLiteral("Name=R%1").arg(i));
    FForm->Memo1->setPlainText(records.join(QLatin1Char('\n')) + QLatin1Char('\n'));
    FForm->show();
    QVERIFY(QTest::qWaitForWindowExposed(FForm.get()));
    FForm->btnUpdateClick();
    const QStringList rows = Rows(*FForm->ListBox1);
    QCOMPARE(rows.size(), 40);
    QCOMPARE(rows.constLast(), QStringLiteral("R39"));
}

void TestMainform::mailing_sampleRecords_makesSixCallsPerRecordInOrder() {
    rec::Calls().clear();
    FForm->btnMailingClick();

    const QString out = cOutputDir();
    const QString tpl = cTemplateDir();
    QStringList expected = {"#1.RVE_Close", "#1.destroyed", "QV_ZIrurIntf", "IQV_ZIrur.Editor"};
    const QStringList fields = {"Anrede=Sehr geehrter Herr\r\nName=Zorez\r\n",
                                "Anrede=Sehr geehrte Damen und Herren\r\nName=\r\n",
                                "Anrede=Hallo Frau\r\nName=Musterfrau\r\n"};
    const QStringList names = {"Zorez", "", "Musterfrau"};
    for (int i = 0; i < 3; ++i) {
        expected
            << QStringLiteral("#2.RVE_Load(%1)").arg(tpl)
            << QStringLiteral("#2.RVE_FieldValues(%1)").arg(fields.at(i))
            << QStringLiteral("#2.RVE_SetTitle(%1)")
                   .arg(names.at(i).isEmpty() ? QStringLiteral("<null>") : names.at(i))
            << QStringLiteral("#2.RVE_SetAuthor(<null>)")
            << QStringLiteral("#2.RVE_Save(%1/Mailing_%2_%3.pdf)").arg(out).arg(i).arg(names.at(i))
            << QStringLiteral("#2.RVE_Save(%1/Mailing_%2_%3.html)")
                   .arg(out)
                   .arg(i)
                   .arg(names.at(i));
    }
    QCOMPARE(rec::Calls(), expected);
    QCOMPARE(FOpened, QStringList({out}));
    // The run changed neither the memo nor the list.
    QCOMPARE(Rows(*FForm->ListBox1), QStringList({"Zorez", "", "Musterfrau"}));
}

void TestMainform::mailing_emptyMemo_closesEditorAndOpensFolder() {
    FForm->Memo1->clear();
    rec::Calls().clear();
    FForm->btnMailingClick();
    QCOMPARE(rec::Calls(), QStringList({"#1.RVE_Close", "#1.destroyed"}));
    QCOMPARE(FOpened, QStringList({cOutputDir()}));

    // No editor is left: the next use creates one.
    rec::Calls().clear();
    FForm->btnMailingClick();
    QVERIFY(rec::Calls().isEmpty());
}

void TestMainform::mailing_failingSave_stopsAndDoesNotOpenFolder_data() {
    QTest::addColumn<int>("failingSave");
    QTest::addColumn<int>("savesMade");
    QTest::newRow("first pdf") << 1 << 1;
    QTest::newRow("html of record 1") << 4 << 4;
    QTest::newRow("last html") << 6 << 6;
}

void TestMainform::mailing_failingSave_stopsAndDoesNotOpenFolder() {
    QFETCH(int, failingSave);
    QFETCH(int, savesMade);
    rec::FailAt("RVE_Save", failingSave, "disk full while writing");
    rec::Calls().clear();

    try {
        FForm->btnMailingClick();
        QFAIL("a failing save did not end the run");
    } catch (const ELibraryError &e) {
        QCOMPARE(e.message(), QStringLiteral("disk full while writing"));
    }
    QCOMPARE(rec::CallsOf("RVE_Save").size(), savesMade);
    QCOMPARE(rec::Calls().constLast(), rec::CallsOf("RVE_Save").constLast());
    QVERIFY(FOpened.isEmpty());

    // The run's editor stays and the window goes on working: a new run works.
    rec::Calls().clear();
    FForm->btnMailingClick();
    QCOMPARE(rec::Calls().first(), QStringLiteral("#2.RVE_Close"));
    QCOMPARE(FOpened, QStringList({cOutputDir()}));
}

void TestMainform::mailing_nameWithPathSeparator_failsLikeASave() {
    FForm->Memo1->setPlainText(QStringLiteral("Name=ok\nName=../../escape\nName=never"));
    rec::Calls().clear();
    try {
        FForm->btnMailingClick();
        QFAIL("a name with a path separator was saved");
    } catch (const Exception &e) {
        QVERIFY2(e.message().contains(QStringLiteral("Record 1 (\"../../escape\")")),
                 qPrintable(e.message()));
    }
    QCOMPARE(rec::CallsOf("RVE_Save").size(), 2);
    QCOMPARE(rec::CallsOf("RVE_Load").size(), 2);
    QVERIFY(FOpened.isEmpty());
}

void TestMainform::mailing_afterRun_resizePlacesRunsEditor() {
    FForm->show();
    QVERIFY(QTest::qWaitForWindowExposed(FForm.get()));
    FForm->btnMailingClick();
    QVERIFY(rec::CallsOf("RVE_SetParent").size() == 1);

    rec::Calls().clear();
    FForm->resize(1300, 701);
    QTRY_COMPARE(rec::Calls(), QStringList({SetParent(*FForm, 2, 914, 701)}));
}

void TestMainform::defaultHandler_showsMessageAndWindowStaysUsable() {
    FForm->show();
    QVERIFY(QTest::qWaitForWindowExposed(FForm.get()));
    rec::FailAt("RVE_Load", 1, "template \"Mailing_Template\" is not a document");

    QTest::mouseClick(FForm->btnMailing, Qt::LeftButton);
    QCOMPARE(FShown, QStringList({"template \"Mailing_Template\" is not a document"}));
    QVERIFY(FOpened.isEmpty());

    QTest::mouseClick(FForm->btnMailing, Qt::LeftButton);
    QCOMPARE(FShown.size(), 1);
    QCOMPARE(FOpened, QStringList({cOutputDir()}));
}

namespace {
void UseMailSettings(TMainform &form) {
    TMailSettings &settings = form.MailSettings();
    settings.SMTPServer = QStringLiteral("smtp.example.org");
    settings.SMTPPortText = QStringLiteral("587");
    settings.SMTPUserName = QStringLiteral("harness");
    settings.setPassword(QStringLiteral("s3cret"));
    settings.PasswordFile.clear();
    settings.FromAddress = QStringLiteral("from@example.org");
    settings.ToAddress = QStringLiteral("to@example.org");
}

QStringList ServerSetup() {
    return {"QV_SendMailIntf", "SetSMTPServer(smtp.example.org)", "SetSMTPPort(587)",
            "SetSMTPUserName(harness)", "SetSMTPPassword(s3cret)"};
}
} // namespace

void TestMainform::runs_showBusyCursorUntilTheyEnd_data() {
    QTest::addColumn<bool>("mail");
    QTest::addColumn<QString>("failingCall");

    QTest::newRow("Mailing...") << false << "";
    QTest::newRow("Mailing..., second save fails") << false << "RVE_Save";
    QTest::newRow("Mail...") << true << "";
    QTest::newRow("Mail..., second mail fails") << true << "Exec";
}

void TestMainform::runs_showBusyCursorUntilTheyEnd() {
    QFETCH(bool, mail);
    QFETCH(QString, failingCall);
    UseMailSettings(*FForm);
    if (!failingCall.isEmpty())
        rec::FailAt(failingCall, 2, QStringLiteral("fails on purpose"));
    QStringList during;
    rec::AfterSave([&during](const QString &) {
        const QCursor *cursor = QGuiApplication::overrideCursor();
        during.append(cursor ? QString::number(cursor->shape()) : QStringLiteral("none"));
    });
    QVERIFY(!QGuiApplication::overrideCursor());

    bool failed = false;
    try {
        if (mail)
            FForm->btnMailClick();
        else
            FForm->btnMailingClick();
    } catch (const Exception &) {
        failed = true;
    }
    rec::AfterSave({});
    QCOMPARE(failed, !failingCall.isEmpty());
    QVERIFY(!during.isEmpty());
    QCOMPARE(during, QStringList(during.size(), QString::number(Qt::WaitCursor)));
    QVERIFY(!QGuiApplication::overrideCursor());
}

void TestMainform::sendMail_sampleRecords_chainsEveryRecordFromTheMailObject() {
    UseMailSettings(*FForm);
    rec::Calls().clear();
    FForm->btnMailClick();

    const QString out = cOutputDir();
    const QStringList names = {"Zorez", "", "Musterfrau"};
    const QStringList fields = {"Anrede=Sehr geehrter Herr\r\nName=Zorez\r\n",
                                "Anrede=Sehr geehrte Damen und Herren\r\nName=\r\n",
                                "Anrede=Hallo Frau\r\nName=Musterfrau\r\n"};
    const QStringList subjects = {"Testmail an Zorez", "Testmail", "Testmail an Musterfrau"};
    QStringList expected = {"#1.RVE_Close", "#1.destroyed"};
    expected << ServerSetup() << "QV_ZIrurIntf"
             << "IQV_ZIrur.Editor";
    for (int i = 0; i < 3; ++i) {
        const QString base = QStringLiteral("%1/Mailing_%2_%3").arg(out).arg(i).arg(names.at(i));
        const QString title = names.at(i).isEmpty() ? QStringLiteral("<null>") : names.at(i);
        // The body is the HTML file read back: lone LF became CR LF, and a
        // CR LF follows the last line.
        const QString body =
            QStringLiteral("<html><body><p>%1</p>\r\n<p>zweite Zeile</p></body></html>\r\n")
                .arg(QFileInfo(base + ".html").fileName());
        expected << "#2.RVE_Load(" + cTemplateDir() + ")"
                 << "#2.RVE_FieldValues(" + fields.at(i) + ")"
                 << "#2.RVE_SetTitle(" + title + ")"
                 << "#2.RVE_SetAuthor(<null>)"
                 << "#2.RVE_Save(" + base + ".html)"
                 << "#2.RVE_Save(" + base + ".pdf)"
                 << "SetFromName(Quorvane)"
                 << "SetFromAddress(from@example.org)"
                 << "SetToAddresses(to@example.org)"
                 << "SetSubject(" + subjects.at(i) + ")"
                 << "SetEmailBody(" + body + ")"
                 << "SetAttachments(" + base + ".pdf\r\n)"
                 << "Exec(true,false)";
    }
    expected << "mail.destroyed";
    QCOMPARE(rec::Calls(), expected);
    QVERIFY(rec::CallsOf("SetReplyAddress").isEmpty() && rec::CallsOf("SetCCAddresses").isEmpty() &&
            rec::CallsOf("SetBCCAddresses").isEmpty());
    QCOMPARE(FOpened, QStringList({out}));
}

void TestMainform::sendMail_emptyMemo_setsUpServerAndOpensFolder() {
    UseMailSettings(*FForm);
    FForm->Memo1->clear();
    rec::Calls().clear();
    FForm->btnMailClick();
    QCOMPARE(rec::Calls(), QStringList({"#1.RVE_Close", "#1.destroyed"}) + ServerSetup() +
                               QStringList{"mail.destroyed"});
    QCOMPARE(FOpened, QStringList({cOutputDir()}));
}

void TestMainform::sendMail_settingsComeFromTheEnvironmentAtStart() {
    const QList<QPair<const char *, QByteArray>> environment = {
        {"QV_SMTP_SERVER", "mail.example.net"}, {"QV_SMTP_PORT", "2525"},
        {"QV_SMTP_USERNAME", "user"},           {"QV_SMTP_PASSWORD", "pw"},
        {"QV_FROM_ADDRESS", "a@example.net"},   {"QV_TO_ADDRESS", "b@example.net"}};
    for (const auto &[name, value] : environment)
        qputenv(name, value);
    FForm = std::make_unique<TMainform>();
    // Changes after the start do not count.
    qputenv("QV_TO_ADDRESS", "late@example.net");
    FForm->Memo1->setPlainText(QStringLiteral("Name=X"));
    rec::Calls().clear();
    FForm->btnMailClick();
    for (const auto &[name, value] : environment)
        qunsetenv(name);

    QCOMPARE(rec::CallsOf("SetSMTPServer"), QStringList({"SetSMTPServer(mail.example.net)"}));
    QCOMPARE(rec::CallsOf("SetSMTPPort"), QStringList({"SetSMTPPort(2525)"}));
    QCOMPARE(rec::CallsOf("SetSMTPUserName"), QStringList({"SetSMTPUserName(user)"}));
    QCOMPARE(rec::CallsOf("SetSMTPPassword"), QStringList({"SetSMTPPassword(pw)"}));
    QCOMPARE(rec::CallsOf("SetFromAddress"), QStringList({"SetFromAddress(a@example.net)"}));
    QCOMPARE(rec::CallsOf("SetToAddresses"), QStringList({"SetToAddresses(b@example.net)"}));
}

void TestMainform::sendMail_failureAtSecondRecord_keepsWhatWasDone() {
    UseMailSettings(*FForm);
    rec::FailAt("Exec", 2, "550 5.1.1 mailbox unavailable");
    rec::Calls().clear();
    try {
        FForm->btnMailClick();
        QFAIL("a failing mail did not end the run");
    } catch (const Exception &e) {
        QVERIFY2(e.message().contains(QStringLiteral("record 1 (\"\")")), qPrintable(e.message()));
        QVERIFY2(e.message().contains(QStringLiteral("550 5.1.1 mailbox unavailable")),
                 qPrintable(e.message()));
        QVERIFY2(e.message().contains(QStringLiteral("1 of 3 mails")), qPrintable(e.message()));
    }
    QCOMPARE(rec::CallsOf("Exec").size(), 2);
    QCOMPARE(rec::CallsOf("RVE_Load").size(), 2);
    for (const char *file :
         {"Mailing_0_Zorez.html", "Mailing_0_Zorez.pdf", "Mailing_1_.html", "Mailing_1_.pdf"})
        QVERIFY2(QFile::exists(cOutputDir() + "/" + file), file);
    QVERIFY(!QFile::exists(cOutputDir() + "/Mailing_2_Musterfrau.html"));
    QVERIFY(FOpened.isEmpty());
    QCOMPARE(rec::Calls().constLast(), QStringLiteral("mail.destroyed"));
}

void TestMainform::sendMail_badPort_failsNamingTheValueBeforeAnyMail() {
    UseMailSettings(*FForm);
    FForm->MailSettings().SMTPPortText = QStringLiteral("25x");
    rec::Calls().clear();
    try {
        FForm->btnMailClick();
        QFAIL("a port that is no number was accepted");
    } catch (const Exception &e) {
        QVERIFY2(e.message().contains(QStringLiteral("\"25x\"")), qPrintable(e.message()));
    }
    QVERIFY(rec::CallsOf("Exec").isEmpty());
    QVERIFY(FOpened.isEmpty());
}

void TestMainform::sendMail_passwordFile_isReadWithoutItsLineBreak() {
    UseMailSettings(*FForm);
    const QString file = QDir::temp().filePath(QStringLiteral("password.txt"));
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("pa ss=word\n");
    f.close();
    FForm->MailSettings().setPassword(QString());
    FForm->MailSettings().PasswordFile = file;
    FForm->Memo1->clear();
    rec::Calls().clear();
    FForm->btnMailClick();
    QCOMPARE(rec::CallsOf("SetSMTPPassword"), QStringList({"SetSMTPPassword(pa ss=word)"}));
}

void TestMainform::sendMail_passwordFileMissing_namesTheFile() {
    UseMailSettings(*FForm);
    const QString file = QDir::temp().filePath(QStringLiteral("no-such-password"));
    FForm->MailSettings().setPassword(QString());
    FForm->MailSettings().PasswordFile = file;
    try {
        FForm->btnMailClick();
        QFAIL("a missing password file was accepted");
    } catch (const Exception &e) {
        QVERIFY2(e.message().contains(file), qPrintable(e.message()));
    }
    QVERIFY(rec::CallsOf("Exec").isEmpty());
}

void TestMainform::mailSettings_passwordLeavesTheEnvironment_data() {
    QTest::addColumn<QByteArray>("password");
    QTest::newRow("plain") << QByteArray("pw");
    QTest::newRow("blanks and equals sign") << QByteArray("a b=c");
    QTest::newRow("set but empty") << QByteArray("");
}

void TestMainform::mailSettings_passwordLeavesTheEnvironment() {
    QFETCH(QByteArray, password);
    qputenv("QV_SMTP_SERVER", "mail.example.net");
    qputenv("QV_SMTP_PASSWORD", password);
    const TMailSettings settings = TMailSettings::FromEnvironment();
    const bool passwordLeft = qEnvironmentVariableIsSet("QV_SMTP_PASSWORD");
    QProcess child;
    child.start(QStringLiteral("env"), {});
    const bool ran = child.waitForFinished(-1) && child.exitCode() == 0; // ctest guards a hang
    const QByteArray childEnvironment = child.readAllStandardOutput();
    qunsetenv("QV_SMTP_SERVER");
    qunsetenv("QV_SMTP_PASSWORD");

    QVERIFY(!passwordLeft);
    QCOMPARE(settings.SMTPPassword(), QString::fromUtf8(password));
    QVERIFY2(ran, qPrintable(child.errorString()));
    // The child saw the other settings, so it did inherit this environment.
    QVERIFY(childEnvironment.contains("\nQV_SMTP_SERVER=mail.example.net\n") ||
            childEnvironment.startsWith("QV_SMTP_SERVER=mail.example.net\n"));
    QVERIFY(!childEnvironment.contains("QV_SMTP_PASSWORD"));
}

void TestMainform::testMailSubject_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("subject");
    QTest::newRow("name") << "Zorez"
                          << "Testmail an Zorez";
    QTest::newRow("empty name, no blank") << ""
                                          << "Testmail";
    QTest::newRow("blanks kept") << " a b "
                                 << "Testmail an  a b ";
}

void TestMainform::testMailSubject() {
    QFETCH(QString, name);
    QFETCH(QString, subject);
    QCOMPARE(TestMailSubject(name), subject);
}

void TestMainform::windowHandle_mustFitSigned32_data() {
    QTest::addColumn<quint64>("handle");
    QTest::addColumn<bool>("fits");
    QTest::newRow("zero") << quint64(0) << true;
    QTest::newRow("largest") << quint64(2147483647) << true;
    QTest::newRow("one too many") << quint64(2147483648u) << false;
    QTest::newRow("64-bit") << quint64(0x100000000ull) << false;
}

void TestMainform::windowHandle_mustFitSigned32() {
    QFETCH(quint64, handle);
    QFETCH(bool, fits);
    if (fits) {
        QCOMPARE(quint64(WindowHandleToInt32(quintptr(handle))), handle);
    } else {
        QVERIFY_THROWS_EXCEPTION(ERangeError, WindowHandleToInt32(quintptr(handle)));
    }
}

int main(int argc, char **argv) {
    TApplication app(argc, argv);
    TestMainform test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_mainform.moc"
