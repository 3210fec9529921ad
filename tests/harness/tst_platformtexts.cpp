// Qt's own texts in German: what the application brings at start, and the
// catalogue's loading when it is there and when it is missing.
#include "uApplication.h"
#include "uPlatformTexts.h"

#include <QTemporaryDir>
#include <QTest>
#include <QTranslator>

// Checks German texts at two levels: through the running application, whose constructor must
// already have set them up, and through a separate translator loaded from a given folder. The
// second test installs into the same application and removes its translator again, so each row
// leaves the application as it found it.
class TestPlatformTexts : public QObject {
    Q_OBJECT

private slots:
    void application_showsQtsTextsInGerman_data();
    void application_showsQtsTextsInGerman();
    void install_data();
    void install();

private:
    QTemporaryDir FEmptyFolder;
};

void TestPlatformTexts::application_showsQtsTextsInGerman_data() {
    QTest::addColumn<QString>("context");
    QTest::addColumn<QString>("english");
    QTest::addColumn<QString>("german");

    QTest::newRow("open dialog title") << "QFileDialog"
                                       << "Open"
                                       << "Öffnen";
    QTest::newRow("cancel button") << "QPlatformTheme"
                                   << "Cancel"
                                   << "Abbrechen";
    // The ampersand marks the shortcut key and is part of the lookup text; without it the entry
    // would not be found.
    QTest::newRow("yes button") << "QPlatformTheme"
                                << "&Yes"
                                << "&Ja";
    QTest::newRow("close button") << "QPlatformTheme"
                                  << "Close"
                                  << "Schließen";
}

void TestPlatformTexts::application_showsQtsTextsInGerman() {
    QFETCH(QString, context);
    QFETCH(QString, english);
    QFETCH(QString, german);
    // translate() returns the source text when nothing matches, so a missing catalogue shows up as
    // Open instead of Öffnen.
    QCOMPARE(QCoreApplication::translate(qPrintable(context), qPrintable(english)), german);
}

void TestPlatformTexts::install_data() {
    QTest::addColumn<QString>("folder");
    QTest::addColumn<bool>("installed");
    QTest::addColumn<QString>("openTitle");

    QTest::newRow("Qt's catalogues") << QtTranslationsFolder() << true << "Öffnen";
    // The translator then has no text of its own: Qt's English ones show.
    QTest::newRow("catalogue missing") << FEmptyFolder.path() << false << "";
}

void TestPlatformTexts::install() {
    QFETCH(QString, folder);
    QFETCH(bool, installed);
    QFETCH(QString, openTitle);
    // The row data already took its path from this folder, so a folder that could not be created
    // must fail here.
    QVERIFY(FEmptyFolder.isValid());

    QTranslator translator;
    QCOMPARE(InstallGermanPlatformTexts(translator, folder), installed);
    // Asks the translator directly, since the application's own German texts would hide a missing
    // catalogue. A null result compares equal to the empty string.
    QCOMPARE(translator.translate("QFileDialog", "Open"), openTitle);
    // Removing succeeds only for an installed translator.
    QCOMPARE(QCoreApplication::removeTranslator(&translator), installed);
}

// The application must exist before the tests run, because its construction brings the texts they
// look up.
int main(int argc, char **argv) {
    TApplication app(argc, argv);
    TestPlatformTexts test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_platformtexts.moc"
