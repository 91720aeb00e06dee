/*
 * Installs the build once into a temporary prefix and then checks the result from outside, as
 * files on disk and as a running program. The install step fills the prefix that the other tests
 * read, so it has to come first and succeed. The layout tests look at paths, links and modes
 * there. The run tests start the command from the prefix's bin folder as a child process, and the
 * export test preloads the driver, reads the lines it prints and compares the PDF it names with
 * the blob in the SQLite catalogue.
 */
#include "support/Waiting.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <sqlite3.h>

#include <sys/stat.h>
#include <unistd.h>

// The build installed with `cmake --install` into a staging prefix, and the installed program started there the way
// its menu entry starts it and the way a terminal does, pressing "FCI Nomenklatur" each time.
class TestInstall : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls this slot by its name before the others and skips them if it fails, so they
    // can rely on a complete prefix.
    void initTestCase();
    void layout_data();
    void layout();
    void tempIsSharedLikeTmp();
    void versionIsPrinted();
    void exportFromTheInstalledProgram_data();
    void exportFromTheInstalledProgram();

private:
    // QTemporaryDir::filePath() takes relative paths only, so PROGRAM_DIR has to be given relative
    // to the prefix.
    QString installed(const QString &relative) const { return m_prefix.filePath(relative); }
    QString programFolder() const { return installed(QStringLiteral(PROGRAM_DIR)); }
    QProcess *start(const QString &workingDirectory, const QString &home, const QStringList &command,
                    bool driven = true);

    QTemporaryDir m_prefix;
    QTemporaryDir m_scratch;
};

void TestInstall::initTestCase() {
    QVERIFY(m_prefix.isValid() && m_scratch.isValid());
    QProcess install;
    // Merged, so that the readAll() in the failure message also carries what cmake wrote to
    // standard error.
    install.setProcessChannelMode(QProcess::MergedChannels);
    install.start(QStringLiteral(CMAKE_COMMAND), {QStringLiteral("--install"), QStringLiteral(BUILD_DIR),
                                                  QStringLiteral("--prefix"), m_prefix.path()});
    QVERIFY(install.waitForFinished(waitTime(120000)));
    QVERIFY2(install.exitStatus() == QProcess::NormalExit && install.exitCode() == 0, install.readAll().constData());
}

void TestInstall::layout_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("kind"); // program, file, or the target of a link
    const QString program = QStringLiteral(PROGRAM_DIR);
    const QString id = QStringLiteral(APP_ID);

    QTest::newRow("program") << program + QStringLiteral("/" COMMAND_NAME) << "program";
    // The target is counted from bin, where the link lies: ".." leads to the prefix, and the
    // program folder follows from there.
    QTest::newRow("command") << QStringLiteral("bin/" COMMAND_NAME)
                             << QStringLiteral("link ../") + program + QStringLiteral("/" COMMAND_NAME);
    QTest::newRow("demo catalogue") << program + QStringLiteral("/demo/hunde.db") << "file";
    QTest::newRow("demo registers") << program + QStringLiteral("/demo/daten.db") << "file";
    QTest::newRow("menu entry") << QStringLiteral("share/applications/") + id + QStringLiteral(".desktop") << "file";
    QTest::newRow("metainfo") << QStringLiteral("share/metainfo/") + id + QStringLiteral(".metainfo.xml") << "file";
    QTest::newRow("icon") << QStringLiteral("share/icons/hicolor/scalable/apps/") + id + QStringLiteral(".svg")
                          << "file";
    QTest::newRow("copyright") << "share/doc/hunde-zubk/copyright"
                               << "file";
    QTest::newRow("change log") << "share/doc/hunde-zubk/changelog.gz"
                                << "file";
}

void TestInstall::layout() {
    QFETCH(QString, path);
    QFETCH(QString, kind);
    const QFileInfo info(installed(path));
    if (kind.startsWith(QLatin1String("link "))) {
        // Relative, so the whole prefix can be moved.
        char target[4096] = {};
        // readlink() adds no terminating zero and returns -1 for a path that is missing or no
        // link, so the length is checked first and then used to cut the target out of the buffer.
        const ssize_t length = ::readlink(QFile::encodeName(info.filePath()).constData(), target, sizeof target - 1);
        QVERIFY2(length > 0, qPrintable(path));
        QCOMPARE(QFile::decodeName(QByteArray(target, length)), kind.mid(5));
        // QFileInfo follows the link here, so a dangling link fails as well.
        QVERIFY(info.isExecutable());
        return;
    }
    // isFile() is also true for a link to a file, hence the separate test for links.
    QVERIFY2(info.isFile() && !info.isSymLink() && info.size() > 0, qPrintable(path));
    // Works both ways: the program must be executable, and a data file must not be.
    QCOMPARE(info.isExecutable(), kind == QLatin1String("program"));
}

void TestInstall::tempIsSharedLikeTmp() {
    // Outside /usr "temp" is a folder of its own that every user can write to, sticky like /tmp.
    struct stat status {};
    // lstat() does not follow links, so a "temp" that is a link fails the directory check below.
    QCOMPARE(::lstat(QFile::encodeName(programFolder() + QStringLiteral("/temp")).constData(), &status), 0);
    QVERIFY(S_ISDIR(status.st_mode));
    // The mask drops the file type and keeps the permission, set-id and sticky bits: 01777 is
    // sticky plus read, write and search for everyone.
    QCOMPARE(status.st_mode & 07777, mode_t(01777));
}

void TestInstall::versionIsPrinted() {
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    program.setProcessEnvironment(env);
    program.start(installed(QStringLiteral("bin/" COMMAND_NAME)), {QStringLiteral("--version")});
    QVERIFY(program.waitForFinished(waitTime(60000)));
    QCOMPARE(program.exitCode(), 0);
    // The whole output is compared, so an extra line on standard output fails too.
    QCOMPARE(QString::fromUtf8(program.readAllStandardOutput()).trimmed(),
             QStringLiteral(COMMAND_NAME " " HUNDE_VERSION));
}

// Returns without waiting; the caller waits. The process is a child of the test object, so it is
// freed even when a failed check leaves the test early. The command needs at least one element,
// its name.
QProcess *TestInstall::start(const QString &workingDirectory, const QString &home, const QStringList &command,
                             bool driven) {
    auto *program = new QProcess(this);
    program->setWorkingDirectory(workingDirectory);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("HOME"), home);
    if (driven) {
        // Set in the child's environment only, so the test process itself runs without the driver.
        env.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(DRIVER_PATH));
        // Under AddressSanitizer the driver is loaded ahead of its runtime, which it only borrows from the program.
        QString asan = env.value(QStringLiteral("ASAN_OPTIONS"));
        // Options already set are kept and joined with a colon: "detect_leaks=0" becomes
        // "detect_leaks=0:verify_asan_link_order=0", while an empty value gets no leading colon.
        env.insert(QStringLiteral("ASAN_OPTIONS"),
                   asan + QLatin1String(asan.isEmpty() ? "" : ":") + QStringLiteral("verify_asan_link_order=0"));
    }
    program->setProcessEnvironment(env);
    // The command as the desktop entry gives it, found on the installed search path.
    program->start(installed(QStringLiteral("bin/") + command.front()), command.mid(1));
    return program;
}

void TestInstall::exportFromTheInstalledProgram_data() {
    QTest::addColumn<bool>("fromTheMenu");
    QTest::newRow("menu entry: the catalogue folder in the home folder") << true;
    QTest::newRow("terminal: the working directory's catalogue") << false;
}

void TestInstall::exportFromTheInstalledProgram() {
    QFETCH(bool, fromTheMenu);

    QTemporaryDir home;
    QTemporaryDir working;
    QVERIFY(home.isValid() && working.isValid());
    QStringList command;
    QString catalogueFolder;
    if (fromTheMenu) {
        // What the menu runs: the entry's Exec line, with no Path line; menus start programs in the home folder.
        QFile entry(installed(QStringLiteral("share/applications/" APP_ID ".desktop")));
        QVERIFY(entry.open(QIODevice::ReadOnly | QIODevice::Text));
        const QStringList keys = QString::fromUtf8(entry.readAll()).split(QLatin1Char('\n'));
        // A Path line would set another working directory than the home folder this test starts
        // in.
        QCOMPARE(keys.filter(QRegularExpression(QStringLiteral("^Path="))), QStringList());
        const QStringList exec = keys.filter(QRegularExpression(QStringLiteral("^Exec=")));
        QCOMPARE(exec.size(), 1);
        // Drops "Exec=" and splits at spaces without regard to quoting, so the entry has to keep
        // to plain words.
        command = exec.front().mid(5).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        QCOMPARE(command.front(), QStringLiteral(COMMAND_NAME));
        // The home folder starts out empty, so this folder and the hunde.db read from it below
        // must come from the run itself.
        catalogueFolder = home.filePath(QStringLiteral("Hunde ZUBK"));
    } else {
        command = QStringList{QStringLiteral(COMMAND_NAME)};
        catalogueFolder = working.path();
        QVERIFY(QFile::copy(programFolder() + QStringLiteral("/demo/hunde.db"),
                            working.filePath(QStringLiteral("hunde.db"))));
    }

    QProcess *program = start(fromTheMenu ? home.path() : working.path(), home.path(), command);
    QVERIFY(program->waitForFinished(60000));
    const QString output = QString::fromUtf8(program->readAllStandardOutput());
    const QStringList lines = output.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QVERIFY2(program->exitStatus() == QProcess::NormalExit && program->exitCode() == 0,
             qPrintable(output + QString::fromUtf8(program->readAllStandardError())));
    // The driver answers error dialogs so that the run can end; one that appeared still fails the
    // test here.
    QCOMPARE(lines.filter(QStringLiteral("dialog ")), QStringList());
    QVERIFY2(lines.contains(QStringLiteral("folder ") + catalogueFolder), qPrintable(output));
    QVERIFY2(lines.contains(QStringLiteral("pressing FCI Nomenklatur")), qPrintable(output));

    // The document the desktop was asked to open, in "temp" beside the installed program.
    const QStringList opened = lines.filter(QRegularExpression(QStringLiteral("^open ")));
    QCOMPARE(opened.size(), 1);
    const QString path = opened.front().mid(5);
    // For "/p/temp/Nomenklatur_FCI_166.pdf" the first capture is "/p/temp" and the second "166",
    // the number looked up in the catalogue below.
    const QRegularExpressionMatch name =
        QRegularExpression(QStringLiteral("^(.*)/Nomenklatur_FCI_(\\d+)\\.pdf$")).match(path);
    QVERIFY2(name.hasMatch(), qPrintable(path));
    // Canonical paths, so that two spellings of the same folder, say through a link, compare
    // equal.
    QCOMPARE(QFileInfo(name.captured(1)).canonicalFilePath(),
             QFileInfo(programFolder() + QStringLiteral("/temp")).canonicalFilePath());
    QFile document(path);
    QVERIFY(document.open(QIODevice::ReadOnly));
    const QByteArray written = document.readAll();

    // Byte for byte the breed's document in the catalogue the program ran on.
    sqlite3 *db = nullptr;
    // Opened read-only, a missing catalogue is an error; it is not created empty.
    QCOMPARE(sqlite3_open_v2(QFile::encodeName(catalogueFolder + QStringLiteral("/hunde.db")).constData(), &db,
                             SQLITE_OPEN_READONLY, nullptr),
             SQLITE_OK);
    sqlite3_stmt *statement = nullptr;
    QCOMPARE(sqlite3_prepare_v2(db, "SELECT Nomen FROM Rasse WHERE FCI = ?", -1, &statement, nullptr), SQLITE_OK);
    sqlite3_bind_int(statement, 1, name.captured(2).toInt());
    QCOMPARE(sqlite3_step(statement), SQLITE_ROW);
    // Copies the blob, because SQLite's pointer is no longer valid once the statement is
    // finalized.
    const QByteArray stored(static_cast<const char *>(sqlite3_column_blob(statement, 0)),
                            sqlite3_column_bytes(statement, 0));
    sqlite3_finalize(statement);
    sqlite3_close(db);
    // Without this, an empty file would match an empty or NULL column.
    QVERIFY(written.startsWith("%PDF"));
    QCOMPARE(written, stored);
}

// No GUI application is needed here, since the windows belong to the child process.
QTEST_GUILESS_MAIN(TestInstall)
#include "tst_install.moc"
