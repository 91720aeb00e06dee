/*
 * Runs the probe program once for each data row, in a fresh temporary directory with a prepared
 * hunde.db, and judges it by how it exits and by the lines it prints. A row names the state of the
 * database, the answer to an error dialog, what happens after the window is shown, and the
 * expected outcome. Answer and later action reach the child through environment variables; its
 * findings come back on standard output. The database is prepared, and locked where the row asks
 * for it, before the child starts, and the lock is let go only after the wait for the child.
 */
#include "support/DamagedCatalogue.h"
#include "support/Fixture.h"
#include "support/Waiting.h"

#include <QMessageBox>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

// Start-up as a user meets it: the program runs as a child process in a working directory prepared by the test.
class TestStartup : public QObject {
    Q_OBJECT
private slots:
    void startup_data();
    void startup();
};

// Qt Test finds this slot by its _data suffix and runs startup() once for each row. The column
// names and types must stay the same as in the QFETCH lines there.
void TestStartup::startup_data() {
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("afterShow");
    // 217 goes with OK on a failure before the window is shown. Abort gives 0, as a normal end
    // does, so those rows are told apart by their dialog and the printed lines.
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("message"); // empty: no dialog
    QTest::addColumn<bool>("windowShown");

    QTest::newRow("good file") << "good"
                               << "ok"
                               << "close" << 0 << "" << true;
    // SQLite creates a file that is not there, so opening succeeds and the first statement on the
    // missing table fails instead.
    QTest::newRow("missing file, OK") << "missing"
                                      << "ok"
                                      << "" << 217 << "SQL Error: SQL logic error" << false;
    QTest::newRow("missing file, Abort") << "missing"
                                         << "abort"
                                         << "" << 0 << "SQL Error: SQL logic error" << false;
    QTest::newRow("no table Rasse") << "no table"
                                    << "ok"
                                    << "" << 217 << "SQL Error: SQL logic error" << false;
    QTest::newRow("not a database") << "garbage"
                                    << "ok"
                                    << "" << 217 << "SQL Error: file is not a database" << false;
    // The list is sorted before its first row comes: the engine meets the damage before the window is shown.
    QTest::newRow("breed list on a page of garbage")
        << "leaf garbage"
        << "ok"
        << "" << 217 << "SQL Error: database disk image is malformed" << false;
    QTest::newRow("breed list on a page beyond the file")
        << "child beyond the file"
        << "ok"
        << "" << 217 << "SQL Error: database disk image is malformed" << false;
    // A directory bears the database's name, so here it is the opening itself that fails.
    QTest::newRow("cannot be opened") << "directory"
                                      << "ok"
                                      << "" << 217 << "SQL Error: unable to open database file" << false;
    QTest::newRow("locked") << "locked"
                            << "ok"
                            << "" << 217 << "SQL Error: database is locked" << false;
    // The database is good; the failure comes once the window is up. This row and the next both
    // exit with 0, and only the line "went on" separates OK from Abort.
    QTest::newRow("failure later, OK") << "good"
                                       << "ok"
                                       << "fail" << 0 << "Probe failure" << true;
    QTest::newRow("failure later, Abort") << "good"
                                          << "abort"
                                          << "fail" << 0 << "Probe failure" << true;
}

void TestStartup::startup() {
    QFETCH(QString, setup);
    QFETCH(QString, answer);
    QFETCH(QString, afterShow);
    QFETCH(int, exitCode);
    QFETCH(QString, message);
    QFETCH(bool, windowShown);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("hunde.db"));
    // "missing" has no branch in this chain: nothing is written, and the child finds an empty
    // directory.
    if (setup == QLatin1String("good") || setup == QLatin1String("locked"))
        QVERIFY(writeFixture(file, numberedBreeds(3)));
    else if (setup == QLatin1String("no table"))
        QVERIFY(writeFixture(file, QStringLiteral("CREATE TABLE Hunde (ID INTEGER);")));
    else if (setup == QLatin1String("directory"))
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("hunde.db")));
    else if (setup == QLatin1String("leaf garbage") || setup == QLatin1String("child beyond the file")) {
        QVERIFY(writeFixture(file, numberedBreeds(300)));
        const auto damage =
            setup == QLatin1String("leaf garbage") ? ListDamage::LeafGarbage : ListDamage::ChildBeyondTheFile;
        // The result counts the breeds that can still be read before the damage. It must be above
        // 0, so that the failure at start-up comes from reading on through the list and not from
        // an unreadable first row.
        QVERIFY(damageBreedList(file, damage, 150) > 0);
    } else if (setup == QLatin1String("garbage")) {
        // The file object closes at the end of this branch, which puts its bytes on disk before
        // the child starts.
        QFile garbage(file);
        QVERIFY(garbage.open(QIODevice::WriteOnly));
        garbage.write(QByteArray(4096, 'x'));
    }

    // Another program holds the file locked while it writes.
    sqlite3 *locker = nullptr;
    if (setup == QLatin1String("locked")) {
        QCOMPARE(sqlite3_open(file.toUtf8().constData(), &locker), SQLITE_OK);
        // EXCLUSIVE takes the lock at once, where a plain BEGIN would wait for the first
        // statement. The deletion is never committed.
        QCOMPARE(sqlite3_exec(locker, "BEGIN EXCLUSIVE; DELETE FROM Rasse;", nullptr, nullptr, nullptr), SQLITE_OK);
    }

    QProcess probe;
    probe.setWorkingDirectory(dir.path());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The offscreen platform lets the child show its window and dialogs without a display.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("PROBE_ANSWER"), answer);
    env.insert(QStringLiteral("PROBE_AFTER_SHOW"), afterShow);
    probe.setProcessEnvironment(env);
    // Text mode turns Windows line ends into a plain "\n"; a "\r" left at the end would break the
    // comparisons of whole lines below.
    probe.start(QStringLiteral(PROBE_PATH), {}, QIODevice::ReadWrite | QIODevice::Text);
    QVERIFY(probe.waitForFinished(waitTime(60000)));
    if (locker) {
        sqlite3_exec(locker, "ROLLBACK;", nullptr, nullptr, nullptr);
        sqlite3_close(locker);
    }

    const QStringList lines =
        QString::fromUtf8(probe.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Checked before the exit code, which means nothing after a crash.
    QCOMPARE(probe.exitStatus(), QProcess::NormalExit);
    QCOMPARE(probe.exitCode(), exitCode);
    QCOMPARE(lines.contains(QStringLiteral("shown Form1")), windowShown);

    const QStringList dialogs = lines.filter(QRegularExpression(QStringLiteral("^dialog ")));
    if (message.isEmpty()) {
        QCOMPARE(dialogs, QStringList());
        return;
    }
    QCOMPARE(dialogs.size(), 1);
    // Critical icon, OK by default, the program file's name as title, and the message with its full stop.
    const QString expected = QStringLiteral("dialog title=startup_probe icon=%1 default=OK buttons=Abort,OK text=%2."
                                            "\\n\\nPress OK to ignore and risk data corruption.\\n"
                                            "Press Abort to kill the program.")
                                 .arg(int(QMessageBox::Critical))
                                 .arg(message);
    // The expected text holds a backslash and an "n" where the dialog has a line break, so a
    // dialog stays on one line of output. The row "locked" expects "icon=3" and "text=SQL Error:
    // database is locked." before the fixed advice.
    QCOMPARE(dialogs.front(), expected);
    // After OK in the running program it goes on; Abort ends it at once.
    if (afterShow == QLatin1String("fail"))
        QCOMPARE(lines.contains(QStringLiteral("went on")), answer == QLatin1String("ok"));
    // A missing file is created empty by the engine.
    if (setup == QLatin1String("missing"))
        QCOMPARE(QFileInfo(file).size(), 0);
}

// A core application is enough here, as the windows live in the child process.
QTEST_GUILESS_MAIN(TestStartup)
#include "tst_startup.moc"
