// Saving and loading at the file-system edge: names the folder takes or not,
// what a failed save leaves behind and how it says why, saves onto symbolic
// links, the mode of a new file, and templates that are not regular files.
#include "DocumentDescribe.h"
#include "DocumentIo.h"
#include "FileAccess.h"
#include "WriterFixtures.h"
#include "ZError.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <optional>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace qv::zirur;
using namespace zirurtest;

namespace {

// Everything in the folder, hidden files too: a leftover temporary file shows.
QStringList entriesOf(const QString &folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                  QDir::NoDotAndDotDot);
}

QString reasonOfSave(const QString &path) {
    try {
        saveDocument(*letterTemplate(), path);
    } catch (const EZirurError &e) {
        return e.reason();
    }
    return {};
}

// Lowers the file size limit for one save, so a write fails even for root.
class TFileSizeLimit {
public:
    explicit TFileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &FOld);
        FOldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit lowered = FOld;
        lowered.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &lowered);
    }
    ~TFileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &FOld);
        std::signal(SIGXFSZ, FOldHandler);
    }

private:
    rlimit FOld{};
    void (*FOldHandler)(int) = nullptr;
};

// A listening Unix socket at a path, closed at the end of the test.
class TSocketFile {
public:
    // Bound by its name inside its folder: a socket address holds at most
    // 107 bytes, less than a build folder's test paths may take.
    bool listenAt(const QString &path) {
        const QFileInfo info(path);
        const QByteArray name = QFile::encodeName(info.fileName());
        sockaddr_un address{};
        if (name.size() >= qsizetype(sizeof(address.sun_path)))
            return false;
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, name.constData(), std::size_t(name.size()));
        FFd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        const QString previous = QDir::currentPath();
        if (FFd < 0 || !QDir::setCurrent(info.absolutePath()))
            return false;
        const bool bound =
            ::bind(FFd, reinterpret_cast<const sockaddr *>(&address), sizeof(address)) == 0;
        QDir::setCurrent(previous);
        return bound && ::listen(FFd, 1) == 0;
    }
    ~TSocketFile() {
        if (FFd >= 0)
            ::close(FFd);
    }

private:
    int FFd = -1;
};

} // namespace

class TestDocumentIo : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();

    void save_longestNameSaves_data();
    void save_longestNameSaves();
    void save_unusablePath_refusedWritingNothing_data();
    void save_unusablePath_refusedWritingNothing();
    void save_failure_leavesNoTemporaryFile_data();
    void save_failure_leavesNoTemporaryFile();
    void writeAll_fullDisk_saysWhy();
    void save_ontoSymbolicLink_writesItsTargetKeepsTheLink_data();
    void save_ontoSymbolicLink_writesItsTargetKeepsTheLink();
    void save_ontoLoopOrNonRegularFile_refused_data();
    void save_ontoLoopOrNonRegularFile_refused();
    void save_mode_followsUmaskOrReplacedFile_data();
    void save_mode_followsUmaskOrReplacedFile();
    void load_notARegularFile_refusedAtOnce_data();
    void load_notARegularFile_refusedAtOnce();
    void load_nulInPath_refused();
    void load_sameFileAgain_copiesWhatWasRead_data();
    void load_sameFileAgain_copiesWhatWasRead();
    void load_largeFile_isNotKept();
};

void TestDocumentIo::initTestCase() {
    // Before the first save: the library reads the umask once.
    ::umask(027);
}

void TestDocumentIo::save_longestNameSaves_data() {
    QTest::addColumn<QString>("extension");
    QTest::addColumn<QByteArray>("start");
    QTest::newRow("pdf") << QStringLiteral(".pdf") << QByteArray("%PDF-");
    QTest::newRow("html") << QStringLiteral(".html") << QByteArray("<!DOCTYPE html>");
}

void TestDocumentIo::save_longestNameSaves() {
    QFETCH(QString, extension);
    QFETCH(QByteArray, start);
    QTemporaryDir dir;
    // 255 bytes: the longest name Linux file systems take.
    const QString name = QString(255 - extension.size(), QLatin1Char('n')) + extension;
    saveDocument(*letterTemplate(), dir.filePath(name));
    QCOMPARE(entriesOf(dir.path()), QStringList{name});
    QFile saved(dir.filePath(name));
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QVERIFY(saved.readAll().startsWith(start));
}

void TestDocumentIo::save_unusablePath_refusedWritingNothing_data() {
    QTest::addColumn<QString>("relative");
    QTest::addColumn<QString>("shown"); // the name as the error shows it
    QTest::addColumn<QString>("reason");
    QTest::newRow("NUL in the file name")
        << QStringLiteral("a\0b.pdf") << QStringLiteral("a\u2400b.pdf") << "NUL character";
    QTest::newRow("NUL before the extension")
        << QStringLiteral("letter.html\0.pdf") << QStringLiteral("letter.html\u2400.pdf")
        << "NUL character";
    QTest::newRow("NUL in the folder part")
        << QStringLiteral("sub\0/a.rtf") << QStringLiteral("sub\u2400/a.rtf") << "NUL character";
    QTest::newRow("empty file name")
        << QStringLiteral("out.pdf/") << QStringLiteral("out.pdf/") << "the file name is empty";
}

void TestDocumentIo::save_unusablePath_refusedWritingNothing() {
    QFETCH(QString, relative);
    QFETCH(QString, shown);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    try {
        saveDocument(*letterTemplate(), dir.path() + QLatin1Char('/') + relative);
        QFAIL("the path was accepted");
    } catch (const EZirurError &e) {
        QCOMPARE(e.fileName(), dir.path() + QLatin1Char('/') + shown);
        QVERIFY2(e.reason().contains(reason), qPrintable(e.reason()));
        QVERIFY2(QString::fromUtf8(e.what()).contains(shown), e.what());
    }
    QCOMPARE(entriesOf(dir.path()), QStringList());
}

void TestDocumentIo::save_failure_leavesNoTemporaryFile_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("targetIsFolder"); // a folder with a file in it
    QTest::addColumn<qint64>("sizeLimit");    // 0: none
    QTest::addColumn<QString>("reason");
    QTest::newRow("target is a folder")
        << QStringLiteral("out.pdf") << true << qint64(0) << "is a folder";
    // The temporary file is created; renaming it to the over-long name fails.
    QTest::newRow("name too long for the folder")
        << QString(256 - 5, QLatin1Char('n')) + QStringLiteral(".html") << false << qint64(0)
        << QStringLiteral("writing failed: ") + systemError(ENAMETOOLONG);
    // The system's reason, not Qt's "Unknown error".
    QTest::newRow("write stopped by the file size limit")
        << QStringLiteral("out.pdf") << false << qint64(512)
        << QStringLiteral("writing failed: ") + systemError(EFBIG);
}

void TestDocumentIo::save_failure_leavesNoTemporaryFile() {
    QFETCH(QString, name);
    QFETCH(bool, targetIsFolder);
    QFETCH(qint64, sizeLimit);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    QStringList before;
    if (targetIsFolder) {
        QVERIFY(QDir(dir.path()).mkpath(name));
        QFile inside(dir.filePath(name + QStringLiteral("/kept.txt")));
        QVERIFY(inside.open(QIODevice::WriteOnly));
        before << name;
    }
    const auto document = letterTemplate();
    QString failure;
    {
        std::optional<TFileSizeLimit> limit;
        if (sizeLimit > 0)
            limit.emplace(static_cast<rlim_t>(sizeLimit));
        try {
            saveDocument(*document, dir.filePath(name));
        } catch (const EZirurError &e) {
            failure = e.reason();
        }
    }
    QVERIFY2(failure.contains(reason), qPrintable(failure));
    QCOMPARE(entriesOf(dir.path()), before);
}

void TestDocumentIo::writeAll_fullDisk_saysWhy() {
    // /dev/full takes nothing, as a full disk: every write fails with ENOSPC.
    const int fd = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        QSKIP("this system has no /dev/full");
    const QString path = QStringLiteral("/home/someone/out.pdf");
    QString failure;
    try {
        writeAll(fd, QByteArray(64 * 1024, 'x'), path);
    } catch (const EZirurError &e) {
        QCOMPARE(e.fileName(), path);
        failure = QString::fromUtf8(e.what());
    }
    ::close(fd);
    QCOMPARE(failure, path + QStringLiteral(": writing failed: No space left on device"));
}

// Links made in the test's folder, "name>target" each, made in order; "@" at
// the start of a target stands for the folder's absolute path.
void TestDocumentIo::save_ontoSymbolicLink_writesItsTargetKeepsTheLink_data() {
    QTest::addColumn<QStringList>("links");
    QTest::addColumn<QString>("written");  // the file the save writes
    QTest::addColumn<int>("existingMode"); // of that file before; -1: none yet
    QTest::newRow("absolute link") << QStringList{QStringLiteral("letter.rtf>@/real.rtf")}
                                   << QStringLiteral("real.rtf") << 0600;
    QTest::newRow("relative link into a subfolder")
        << QStringList{QStringLiteral("letter.rtf>sub/real.rtf")} << QStringLiteral("sub/real.rtf")
        << 0664;
    QTest::newRow("dangling link") << QStringList{QStringLiteral("letter.rtf>sub/new.rtf")}
                                   << QStringLiteral("sub/new.rtf") << -1;
    // Each relative link is read from its own folder.
    QTest::newRow("chain of relative links across folders")
        << QStringList{QStringLiteral("letter.rtf>sub/hop.rtf"),
                       QStringLiteral("sub/hop.rtf>../other/real.rtf")}
        << QStringLiteral("other/real.rtf") << 0600;
}

void TestDocumentIo::save_ontoSymbolicLink_writesItsTargetKeepsTheLink() {
    QFETCH(QStringList, links);
    QFETCH(QString, written);
    QFETCH(int, existingMode);
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("sub")));
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("other")));
    QHash<QString, QString> targets;
    for (const QString &link : links) {
        const QString name = link.section(QLatin1Char('>'), 0, 0);
        QString target = link.section(QLatin1Char('>'), 1);
        target.replace(QLatin1Char('@'), dir.path());
        QVERIFY(QFile::link(target, dir.filePath(name)));
        targets.insert(name, target);
    }
    const QString target = dir.filePath(written);
    if (existingMode >= 0) {
        QFile old(target);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("old text");
        old.close();
        QVERIFY(::chmod(QFile::encodeName(target).constData(), mode_t(existingMode)) == 0);
    }
    QCOMPARE(reasonOfSave(dir.filePath(QStringLiteral("letter.rtf"))), QString());
    for (auto it = targets.cbegin(); it != targets.cend(); ++it) {
        const QFileInfo link(dir.filePath(it.key()));
        QVERIFY2(link.isSymLink(), qPrintable(it.key() + QStringLiteral(" is no longer a link")));
        QCOMPARE(QFile::decodeName(QByteArray::fromStdString(
                     std::filesystem::read_symlink(QFile::encodeName(link.filePath()).toStdString())
                         .native())),
                 it.value());
    }
    QFile saved(target);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QVERIFY(saved.readAll().startsWith("{\\rtf"));
    struct stat mode {};
    QCOMPARE(::stat(QFile::encodeName(target).constData(), &mode), 0);
    QCOMPARE(int(mode.st_mode & 0777), existingMode >= 0 ? existingMode : 0640);
    // No temporary file left anywhere.
    for (QDirIterator it(dir.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
         it.hasNext();)
        QVERIFY2(!it.next().contains(QLatin1String("/.qv-")), qPrintable(it.filePath()));
}

void TestDocumentIo::save_ontoLoopOrNonRegularFile_refused_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");
    QTest::newRow("links in a loop") << QStringLiteral("loop") << "loop";
    QTest::newRow("FIFO") << QStringLiteral("fifo") << "not a regular file";
    QTest::newRow("link to a FIFO") << QStringLiteral("link to fifo") << "not a regular file";
    QTest::newRow("link to a folder") << QStringLiteral("link to folder") << "is a folder";
}

void TestDocumentIo::save_ontoLoopOrNonRegularFile_refused() {
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("letter.rtf"));
    const QString other = dir.filePath(QStringLiteral("other"));
    if (kind == QLatin1String("loop")) {
        QVERIFY(QFile::link(other, path));
        QVERIFY(QFile::link(path, other));
    } else if (kind == QLatin1String("fifo")) {
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    } else if (kind == QLatin1String("link to fifo")) {
        QCOMPARE(::mkfifo(QFile::encodeName(other).constData(), 0600), 0);
        QVERIFY(QFile::link(other, path));
    } else {
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("other")));
        QVERIFY(QFile::link(other, path));
    }
    const QStringList before = entriesOf(dir.path());
    const QString failure = reasonOfSave(path);
    QVERIFY2(failure.contains(reason), qPrintable(failure));
    QCOMPARE(entriesOf(dir.path()), before);
    struct stat kept {};
    QCOMPARE(::lstat(QFile::encodeName(path).constData(), &kept), 0);
    QVERIFY2(!S_ISREG(kept.st_mode), "replaced by a regular file");
}

void TestDocumentIo::save_mode_followsUmaskOrReplacedFile_data() {
    QTest::addColumn<int>("existingMode"); // -1: no file there yet
    QTest::addColumn<int>("expectedMode");
    QTest::newRow("new file, umask 027") << -1 << 0640;
    QTest::newRow("replaced file keeps 0600") << 0600 << 0600;
    QTest::newRow("replaced file keeps 0664") << 0664 << 0664;
}

void TestDocumentIo::save_mode_followsUmaskOrReplacedFile() {
    QFETCH(int, existingMode);
    QFETCH(int, expectedMode);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("letter.rtf"));
    if (existingMode >= 0) {
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        QVERIFY(::chmod(QFile::encodeName(path).constData(), mode_t(existingMode)) == 0);
    }
    QCOMPARE(reasonOfSave(path), QString());
    struct stat saved {};
    QCOMPARE(::stat(QFile::encodeName(path).constData(), &saved), 0);
    QCOMPARE(int(saved.st_mode & 0777), expectedMode);
}

void TestDocumentIo::load_notARegularFile_refusedAtOnce_data() {
    QTest::addColumn<QString>("kind");
    QTest::newRow("FIFO") << QStringLiteral("fifo");
    QTest::newRow("device /dev/zero") << QStringLiteral("/dev/zero");
    QTest::newRow("socket") << QStringLiteral("socket");
}

void TestDocumentIo::load_notARegularFile_refusedAtOnce() {
    QFETCH(QString, kind);
    QTemporaryDir dir;
    QString path = kind;
    TSocketFile socket;
    if (kind == QLatin1String("fifo")) {
        path = dir.filePath(QStringLiteral("template.rtf"));
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    } else if (kind == QLatin1String("socket")) {
        path = dir.filePath(QStringLiteral("template.rvf"));
        QVERIFY(socket.listenAt(path));
    }
    // A load that waited for a writer would hang here until ctest's timeout.
    try {
        loadDocument(path);
        QFAIL("a file that is not regular was loaded");
    } catch (const EZirurError &e) {
        QCOMPARE(e.fileName(), path);
        QVERIFY2(e.reason().contains(QStringLiteral("not a regular file")), qPrintable(e.reason()));
    }
}

void TestDocumentIo::load_nulInPath_refused() {
    QTemporaryDir dir;
    // Cut at the NUL the path would name this readable template.
    const QString cut = dir.filePath(QStringLiteral("a"));
    saveDocument(*letterTemplate(), cut + QStringLiteral(".rtf"));
    QVERIFY(QFile::rename(cut + QStringLiteral(".rtf"), cut));
    try {
        loadDocument(cut + QStringLiteral("\0.rtf"));
        QFAIL("the path with a NUL was loaded");
    } catch (const EZirurError &e) {
        QCOMPARE(e.fileName(), cut + QStringLiteral("\u2400.rtf"));
        QVERIFY2(e.reason().contains(QStringLiteral("NUL")), qPrintable(e.reason()));
    }
}

void TestDocumentIo::load_sameFileAgain_copiesWhatWasRead_data() {
    QTest::addColumn<QString>("extension");
    QTest::newRow("rtf") << QStringLiteral(".rtf");
    QTest::newRow("rvf") << QStringLiteral(".rvf");
}

// A mail merge loads its template once per record: from the third load on
// the library copies the document it read. Each copy must be the file as it
// is now, and must not see what a record before filled in.
void TestDocumentIo::load_sameFileAgain_copiesWhatWasRead() {
    QFETCH(QString, extension);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("template") + extension);
    saveDocument(*letterTemplate(), path);
    forgetLoadedDocument();
    const QString expected = describeDocumentInDetail(*loadDocument(path));
    for (int record = 1; record <= 3; ++record) {
        const auto document = loadDocument(path);
        QCOMPARE(describeDocumentInDetail(*document), expected);
        QVERIFY(fillFields(*document->text(),
                           {{QStringLiteral("Name"), QStringLiteral("Filled")}}) > 0);
        QVERIFY(describeParagraphTexts(*document->text()).contains(QStringLiteral("Filled")));
    }
    // Edited on disk to the same size and modification time: read again.
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadWrite));
    const QDateTime modified = file.fileTime(QFileDevice::FileModificationTime);
    QByteArray bytes = file.readAll();
    QVERIFY(bytes.contains("Anfrage"));
    bytes.replace("Anfrage", "Antwort");
    QVERIFY(file.seek(0));
    QCOMPARE(file.write(bytes), bytes.size());
    file.close();
    QVERIFY(file.open(QIODevice::ReadWrite));
    QVERIFY(file.setFileTime(modified, QFileDevice::FileModificationTime));
    file.close();
    const QString edited = describeParagraphTexts(*loadDocument(path)->text());
    QVERIFY(edited.contains(QStringLiteral("Antwort")));
    QVERIFY(!edited.contains(QStringLiteral("Anfrage")));
}

// What loadDocument keeps is bounded in bytes: a file larger than the bound
// is read (twice, as a template would be) and not kept, and it drops what
// was kept before; a template within the bound is kept.
void TestDocumentIo::load_largeFile_isNotKept() {
    QTemporaryDir dir;
    const QString small = dir.filePath(QStringLiteral("template.rtf"));
    saveDocument(*letterTemplate(), small);
    forgetLoadedDocument();
    loadDocument(small);
    QCOMPARE(keptLoadBytes(), QFileInfo(small).size());
    // Its size lies in a destination readers skip.
    const QString large = dir.filePath(QStringLiteral("large.rtf"));
    QFile file(large);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("{\\rtf1{\\*\\qvpadding ");
    file.write(QByteArray(cMaxKeptLoadBytes, 'a'));
    file.write("}Large letter\\par}");
    file.close();
    for (int load = 0; load < 2; ++load) {
        const auto document = loadDocument(large);
        QCOMPARE(document->text()->toPlainText().trimmed(), QStringLiteral("Large letter"));
        QCOMPARE(keptLoadBytes(), 0);
    }
    loadDocument(small);
    QCOMPARE(keptLoadBytes(), QFileInfo(small).size());
}

QTEST_MAIN(TestDocumentIo)
#include "tst_zirur_documentio.moc"
