// The editor library through its one exported entry function, as a program
// that binds libQV_ZIrur.so uses it.
#include "EntryCalls.h"
#include "QvLeakTracker.h"
#include "ZirurTestSupport.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>

using namespace zirurtest;

namespace {

using namespace zirurentry;

// One boundary call: the error message when it failed, an empty text when not.
template <class TCall> QString failureOf(TCall &&call) {
    return messageOf(call());
}

int liveLibraryObjects() {
    int count = 0;
    for (const TLiveBlock &block : QvLiveAllocations())
        if (block.kind == "TZirurEditor" || block.kind == "TZirurFactory")
            ++count;
    return count;
}

} // namespace

class TestZirurBoundary : public QObject {
    Q_OBJECT

private slots:
    void cleanup();

    void editor_eachCallHandsOutANewEditor();
    void mergeLetter_savesFilledPdfAndHtml_data();
    void mergeLetter_savesFilledPdfAndHtml();
    void fieldValues_refillByLaterCall();
    void fieldValues_fillHeadersAndFootersOfEveryPage_data();
    void fieldValues_fillHeadersAndFootersOfEveryPage();
    void save_replacesExistingFile();
    void badFiles_failNamingTheFile_data();
    void badFiles_failNamingTheFile();
    void nulInPath_refusedWritingNothing_data();
    void nulInPath_refusedWritingNothing();
    void setParent_placesViewAtRectangle();
    void setParent_unknownHandle_failsNamingHandle();
    void neverPlaced_showsNoWindow();
    void close_detachesAndDeletesView();
    void release_afterParentDeleted_doesNotCrash();
    void release_whileParentLives_removesView();

private:
    QTemporaryDir FDir;
};

void TestZirurBoundary::cleanup() {
    // Every editor and factory a test made is gone when its references are.
    QCOMPARE(liveLibraryObjects(), 0);
}

void TestZirurBoundary::editor_eachCallHandsOutANewEditor() {
    TComPtr<IQV_ZIrur> factory;
    QCOMPARE(QV_ZIrurIntf(factory.put()), S_OK);
    TComPtr<IRVEditor> first, second;
    QCOMPARE(factory->Editor(first.put()), S_OK);
    QCOMPARE(factory->Editor(second.put()), S_OK);
    QVERIFY(first && second);
    QVERIFY(first.get() != second.get());
    QCOMPARE(QV_ZIrurIntf(nullptr), E_POINTER);
    QVERIFY(!fromU16(QvTakeErrorMessage()).isEmpty());

    void *asEditor = nullptr;
    QCOMPARE(first->QueryInterface(IRVEditor::IID, &asEditor), S_OK);
    QCOMPARE(asEditor, static_cast<void *>(first.get()));
    first->Release();
    void *other = nullptr;
    QCOMPARE(first->QueryInterface(IQV_ZIrur::IID, &other), E_NOINTERFACE);
    QVERIFY(!other);
}

void TestZirurBoundary::mergeLetter_savesFilledPdfAndHtml_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("author");

    QTest::newRow("plain values") << QStringLiteral("Zorez") << QStringLiteral("Zorez")
                                  << QStringLiteral("Quorvane Versand");
    QTest::newRow("markup in values and title")
        << QStringLiteral("<b>Zorez & \"S\u00f6hne\"</b>")
        << QStringLiteral("Brief an <Zorez> & 'Co'") << QStringLiteral("Q&A \"Team\"");
    QTest::newRow("empty author") << QStringLiteral("Zorez") << QStringLiteral("Zorez")
                                  << QString();
}

void TestZirurBoundary::mergeLetter_savesFilledPdfAndHtml() {
    QFETCH(QString, name);
    QFETCH(QString, title);
    QFETCH(QString, author);

    TComPtr<IRVEditor> editor = newEditor();
    QVERIFY(editor);
    const QString pdf = FDir.filePath(QStringLiteral("Mailing_0_x.pdf"));
    const QString html = FDir.filePath(QStringLiteral("Mailing_0_x.HTML"));

    QCOMPARE(failureOf([&] { return editor->RVE_Load(TText(dataPath("letter.rtf")).get()); }),
             QString());
    const QString values =
        QStringLiteral("Anrede=Sehr geehrter Herr\r\nName=") + name + QStringLiteral("\r\n");
    QCOMPARE(failureOf([&] { return editor->RVE_FieldValues(TText(values).get()); }), QString());
    QCOMPARE(failureOf([&] { return editor->RVE_SetTitle(TText(title).get()); }), QString());
    QCOMPARE(failureOf([&] { return editor->RVE_SetAuthor(TText(author).get()); }), QString());
    QCOMPARE(failureOf([&] { return editor->RVE_Save(TText(pdf).get()); }), QString());
    QCOMPARE(failureOf([&] { return editor->RVE_Save(TText(html).get()); }), QString());

    const QString text = pdfText(pdf).simplified();
    QVERIFY2(text.contains(QStringLiteral("Sehr geehrter Herr ") + name + QLatin1Char(',')),
             qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("Gr\u00fc\u00dfe aus K\u00f6ln")), qPrintable(text));
    QVERIFY(!text.contains(QChar(0x00AB)));
    const QJsonObject info = pdfInfo(pdf);
    QCOMPARE(info.value("Title").toString(), title);
    if (author.isEmpty())
        QVERIFY(!info.contains("Author"));
    else
        QCOMPARE(info.value("Author").toString(), author);
    // The letter names no page: US Letter, as LibreOffice sets such a file.
    QCOMPARE(info.value("Page size").toString().contains(QStringLiteral("(letter)")), true);
    QCOMPARE(info.value("Pages").toString(), QStringLiteral("1"));

    const QJsonObject parsed = parseHtml(html);
    QVERIFY(parsed.value("doctype").toBool());
    QCOMPARE(parsed.value("charset").toString(), QStringLiteral("utf-8"));
    QCOMPARE(parsed.value("title").toString(), title);
    QCOMPARE(parsed.value("author").toString(), author);
    const QJsonArray paragraphs = parsed.value("paragraphs").toArray();
    QCOMPARE(paragraphs.size(), 4);
    QCOMPARE(paragraphs[1].toObject().value("text").toString(),
             QStringLiteral("Sehr geehrter Herr ") + name + QLatin1Char(','));
    QVERIFY(paragraphs[0].toObject().value("style").toString().contains("text-align:right"));
    QVERIFY(paragraphs[2].toObject().value("style").toString().contains("text-align:justify"));
}

void TestZirurBoundary::fieldValues_refillByLaterCall() {
    TComPtr<IRVEditor> editor = newEditor();
    QVERIFY(editor);
    const QString html = FDir.filePath(QStringLiteral("refill.html"));
    QCOMPARE(failureOf([&] { return editor->RVE_Load(TText(dataPath("letter.rtf")).get()); }),
             QString());
    QCOMPARE(failureOf([&] { return editor->RVE_FieldValues(TText("name=Erster").get()); }),
             QString());
    QCOMPARE(failureOf([&] { return editor->RVE_FieldValues(TText("NAME=Zweiter").get()); }),
             QString());
    QCOMPARE(failureOf([&] { return editor->RVE_Save(TText(html).get()); }), QString());
    const QJsonArray paragraphs = parseHtml(html).value("paragraphs").toArray();
    QCOMPARE(paragraphs[1].toObject().value("text").toString(),
             QStringLiteral("\u00abAnrede\u00bb Zweiter,"));
}

namespace {

// Three records as the harness's list sends them, one after the other: the
// second empties the customer number, the third does not name it, so it
// keeps the second's (empty) value, as a body field does.
const QStringList cRecords = {
    QStringLiteral("Anrede=Sehr geehrter Herr\r\nName=Zorez\r\nKundennummer=K-1001\r\n"),
    QStringLiteral("Anrede=Sehr geehrte Frau\r\nName=Quist\r\nKundennummer=\r\n"),
    QStringLiteral("Anrede=Hallo\r\nName=\u00c4rmel-\u00d6zdemir\r\n"),
};
const QStringList cNames = {QStringLiteral("Zorez"), QStringLiteral("Quist"),
                            QStringLiteral("\u00c4rmel-\u00d6zdemir")};
const QStringList cNumbers = {QStringLiteral("K-1001"), QString(), QString()};

// A page's expected text with {N} and {K} as the record's name and number.
QString forRecord(QString text, int record) {
    return text.replace(QStringLiteral("{N}"), cNames[record])
        .replace(QStringLiteral("{K}"), cNumbers[record])
        .simplified();
}

} // namespace

void TestZirurBoundary::fieldValues_fillHeadersAndFootersOfEveryPage_data() {
    QTest::addColumn<QString>("fixture");
    // Per page, lines that page shows, header first, footer last.
    QTest::addColumn<QStringList>("pages");
    QTest::addColumn<QString>("htmlHeader"); // the first page's
    QTest::addColumn<QString>("htmlFooter");

    QTest::newRow("title page and facing pages: first, left, right")
        << QStringLiteral("fields/header_fields_facing.rtf")
        << QStringList{QStringLiteral("Erste Seite f\u00fcr {N}\n{N}, Kunde {K}\n"
                                      "Kundennummer {K} Seite 1"),
                       QStringLiteral("Links {N}\nZweite Seite.\nLinks Kunde {K}"),
                       QStringLiteral("Rechts {N}\nDritte Seite.\nRechts Kunde {K}")}
        << QStringLiteral("Erste Seite f\u00fcr {N}") << QStringLiteral("Kundennummer {K} Seite 1");
    QTest::newRow("title page, all pages, a second section's own")
        << QStringLiteral("fields/header_fields_sections.rtf")
        << QStringList{QStringLiteral("Erste Seite f\u00fcr {N}\n{N}, Kunde {K}\n"
                                      "Kundennummer {K}"),
                       QStringLiteral("Folgeseite {N}\nZweite Seite.\nKunde {K} Seite 2"),
                       QStringLiteral("Anlage f\u00fcr {N}\nAnlage.\nKunde {K} Seite 3")}
        << QStringLiteral("Erste Seite f\u00fcr {N}") << QStringLiteral("Kundennummer {K}");
}

void TestZirurBoundary::fieldValues_fillHeadersAndFootersOfEveryPage() {
    QFETCH(QString, fixture);
    QFETCH(QStringList, pages);
    QFETCH(QString, htmlHeader);
    QFETCH(QString, htmlFooter);

    TComPtr<IRVEditor> editor = newEditor();
    QVERIFY(editor);
    QCOMPARE(failureOf([&] { return editor->RVE_Load(TText(dataPath(fixture)).get()); }),
             QString());
    for (int record = 0; record < int(cRecords.size()); ++record) {
        QCOMPARE(failureOf([&] { return editor->RVE_FieldValues(TText(cRecords[record]).get()); }),
                 QString());
        const QString pdf = FDir.filePath(QStringLiteral("record%1.pdf").arg(record));
        const QString html = FDir.filePath(QStringLiteral("record%1.html").arg(record));
        QCOMPARE(failureOf([&] { return editor->RVE_Save(TText(pdf).get()); }), QString());
        QCOMPARE(failureOf([&] { return editor->RVE_Save(TText(html).get()); }), QString());

        const QString text = pdfText(pdf);
        QStringList shown = text.split(QLatin1Char('\f'));
        shown.removeAll(QString());
        QCOMPARE(shown.size(), pages.size());
        for (int page = 0; page < int(pages.size()); ++page) {
            const QString pageText = shown[page].simplified();
            for (const QString &line : pages[page].split(QLatin1Char('\n'))) {
                const QString expected = forRecord(line, record);
                QVERIFY2(pageText.contains(expected),
                         qPrintable(QStringLiteral("record %1, page %2: \"%3\" not in \"%4\"")
                                        .arg(record)
                                        .arg(page + 1)
                                        .arg(expected, pageText)));
            }
        }
        // Nothing of an earlier record, no placeholder, no empty field's marker.
        for (int earlier = 0; earlier < record; ++earlier)
            QVERIFY2(!text.contains(cNames[earlier]), qPrintable(text));
        QVERIFY2(!text.contains(QStringLiteral("K-1001")) || record == 0, qPrintable(text));
        QVERIFY2(!text.contains(QChar(0x00AB)) && !text.contains(QChar(0x200B)), qPrintable(text));

        const QJsonObject parsed = parseHtml(html);
        QCOMPARE(parsed.value("header").toString(), forRecord(htmlHeader, record));
        QCOMPARE(parsed.value("footer").toString(), forRecord(htmlFooter, record));
        const QString body =
            parsed.value("paragraphs").toArray()[0].toObject().value("text").toString();
        QVERIFY2(body.contains(cNames[record]), qPrintable(body));
    }
}

void TestZirurBoundary::save_replacesExistingFile() {
    TComPtr<IRVEditor> editor = newEditor();
    QVERIFY(editor);
    const QString html = FDir.filePath(QStringLiteral("replace.html"));
    {
        QFile old(html);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write(QByteArray(100000, 'x'));
    }
    QCOMPARE(failureOf([&] { return editor->RVE_Save(TText(html).get()); }), QString());
    QFile saved(html);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    const QByteArray bytes = saved.readAll();
    QVERIFY(bytes.startsWith("<!DOCTYPE html>"));
    QVERIFY(!bytes.contains("xxxx"));
}

void TestZirurBoundary::badFiles_failNamingTheFile_data() {
    QTest::addColumn<QString>("call");
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QByteArray>("content"); // written first unless null
    QTest::addColumn<QString>("expected");

    QTest::newRow("save with unknown extension")
        << "save"
        << "out.docx" << QByteArray() << "extension must be pdf, html, rtf or rvf";
    QTest::newRow("save without extension") << "save"
                                            << "out" << QByteArray() << "extension";
    QTest::newRow("save into missing folder")
        << "save"
        << "missing/out.html" << QByteArray() << "does not exist";
    QTest::newRow("load missing file") << "load"
                                       << "nothing.rtf" << QByteArray() << "does not exist";
    QTest::newRow("load empty file") << "load"
                                     << "empty.rtf" << QByteArray("") << "empty";
    QTest::newRow("load unknown format")
        << "load"
        << "Mailing_Template" << QByteArray("PK\x03\x04 not a document") << "unknown format";
    QTest::newRow("load broken rtf")
        << "load"
        << "broken.rtf" << QByteArray("{\\rtf1 {\\b open") << "at byte 15";
}

void TestZirurBoundary::badFiles_failNamingTheFile() {
    QFETCH(QString, call);
    QFETCH(QString, fileName);
    QFETCH(QByteArray, content);
    QFETCH(QString, expected);

    const QString path = FDir.filePath(fileName);
    if (!content.isNull()) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    TComPtr<IRVEditor> editor = newEditor();
    QVERIFY(editor);
    const QString message = failureOf([&] {
        return call == "save" ? editor->RVE_Save(TText(path).get())
                              : editor->RVE_Load(TText(path).get());
    });
    QVERIFY2(message.contains(path), qPrintable(message));
    QVERIFY2(message.contains(expected), qPrintable(message));
    if (call == "save")
        QVERIFY(!QFile::exists(path));
}

void TestZirurBoundary::nulInPath_refusedWritingNothing_data() {
    QTest::addColumn<QString>("call");
    QTest::newRow("save") << "save";
    QTest::newRow("load") << "load";
}

void TestZirurBoundary::nulInPath_refusedWritingNothing() {
    QFETCH(QString, call);
    QTemporaryDir dir;
    TComPtr<IRVEditor> editor = newEditor();
    QVERIFY(editor);
    // Cut at the NUL, the path would name "a" in the folder.
    const QString path = dir.filePath(QStringLiteral("a")) + QStringLiteral("\0b.html");
    const QString message = failureOf([&] {
        return call == "save" ? editor->RVE_Save(TText(path).get())
                              : editor->RVE_Load(TText(path).get());
    });
    QVERIFY2(message.contains(dir.filePath(QStringLiteral("a\u2400b.html"))), qPrintable(message));
    QVERIFY2(message.contains(QStringLiteral("NUL")), qPrintable(message));
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList());
}

void TestZirurBoundary::setParent_placesViewAtRectangle() {
    QWidget host;
    host.resize(640, 480);
    host.show();
    TComPtr<IRVEditor> editor = newEditor();
    QVERIFY(editor);
    const auto handle = static_cast<std::int32_t>(host.winId());
    QCOMPARE(failureOf([&] { return editor->RVE_SetParent(handle, 10, 20, 300, 200); }), QString());
    QList<QTextEdit *> views = host.findChildren<QTextEdit *>();
    QCOMPARE(views.size(), 1);
    QCOMPARE(views[0]->geometry(), QRect(10, 20, 300, 200));
    QVERIFY(views[0]->isVisible());

    // A resize places the same view again.
    QCOMPARE(failureOf([&] { return editor->RVE_SetParent(handle, 0, 0, 500, 400); }), QString());
    views = host.findChildren<QTextEdit *>();
    QCOMPARE(views.size(), 1);
    QCOMPARE(views[0]->geometry(), QRect(0, 0, 500, 400));

    // The view shows the loaded document.
    QCOMPARE(failureOf([&] { return editor->RVE_Load(TText(dataPath("letter.rtf")).get()); }),
             QString());
    QVERIFY(views[0]->toPlainText().contains(QStringLiteral("\u00abName\u00bb")));

    QCOMPARE(failureOf([&] { return editor->RVE_SetParent(handle, 0, 0, -1, 10); }),
             QStringLiteral("RVE_SetParent: the size -1 x 10 is negative"));
}

void TestZirurBoundary::setParent_unknownHandle_failsNamingHandle() {
    TComPtr<IRVEditor> editor = newEditor();
    QVERIFY(editor);
    const QString message = failureOf([&] { return editor->RVE_SetParent(987654, 0, 0, 10, 10); });
    QVERIFY2(message.contains(QStringLiteral("987654")), qPrintable(message));
}

void TestZirurBoundary::neverPlaced_showsNoWindow() {
    const int before = static_cast<int>(QApplication::topLevelWidgets().size());
    TComPtr<IRVEditor> editor = newEditor();
    QVERIFY(editor);
    QCOMPARE(failureOf([&] { return editor->RVE_Load(TText(dataPath("letter.rtf")).get()); }),
             QString());
    for (QWidget *widget : QApplication::topLevelWidgets())
        QVERIFY(!widget->isVisible() || !qobject_cast<QTextEdit *>(widget));
    QCOMPARE(static_cast<int>(QApplication::topLevelWidgets().size()), before);
}

void TestZirurBoundary::close_detachesAndDeletesView() {
    QWidget host;
    host.show();
    TComPtr<IRVEditor> editor = newEditor();
    QVERIFY(editor);
    QCOMPARE(failureOf([&] {
                 return editor->RVE_SetParent(static_cast<std::int32_t>(host.winId()), 0, 0, 50,
                                              50);
             }),
             QString());
    QPointer<QTextEdit> view = host.findChild<QTextEdit *>();
    QVERIFY(view);
    QCOMPARE(failureOf([&] { return editor->RVE_Close(); }), QString());
    QVERIFY(!view);
    QVERIFY(host.findChildren<QTextEdit *>().isEmpty());
    const QString later = failureOf([&] { return editor->RVE_Load(TText("x.rtf").get()); });
    QVERIFY2(later.contains(QStringLiteral("closed")), qPrintable(later));
}

void TestZirurBoundary::release_afterParentDeleted_doesNotCrash() {
    auto *host = new QWidget;
    host->show();
    TComPtr<IRVEditor> editor = newEditor();
    QVERIFY(editor);
    QCOMPARE(failureOf([&] {
                 return editor->RVE_SetParent(static_cast<std::int32_t>(host->winId()), 0, 0, 80,
                                              60);
             }),
             QString());
    QCOMPARE(failureOf([&] { return editor->RVE_Load(TText(dataPath("letter.rtf")).get()); }),
             QString());
    delete host; // the window takes the view with it

    // The editor keeps its document and still works without a view.
    QCOMPARE(failureOf([&] { return editor->RVE_FieldValues(TText("Name=Zorez").get()); }),
             QString());
    const QString html = FDir.filePath(QStringLiteral("after-parent.html"));
    QCOMPARE(failureOf([&] { return editor->RVE_Save(TText(html).get()); }), QString());
    QCOMPARE(parseHtml(html).value("paragraphs").toArray()[1].toObject().value("text").toString(),
             QStringLiteral("\u00abAnrede\u00bb Zorez,"));
    editor.reset(); // last reference, no RVE_Close
}

void TestZirurBoundary::release_whileParentLives_removesView() {
    QWidget host;
    host.show();
    TComPtr<IRVEditor> editor = newEditor();
    QVERIFY(editor);
    QCOMPARE(failureOf([&] {
                 return editor->RVE_SetParent(static_cast<std::int32_t>(host.winId()), 0, 0, 80,
                                              60);
             }),
             QString());
    QCOMPARE(host.findChildren<QTextEdit *>().size(), 1);
    editor.reset();
    QVERIFY(host.findChildren<QTextEdit *>().isEmpty());
}

QTEST_MAIN(TestZirurBoundary)
#include "tst_zirur_boundary.moc"
