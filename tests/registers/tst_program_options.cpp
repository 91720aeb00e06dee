/*
 * Starts the program at `PROBE_PATH` anew for each data row and judges it from outside, by how it
 * exits and what it prints. One test gives it a prepared database and an offscreen platform, then
 * compares the tabs it reports; the other takes the display settings out of its environment and
 * asks only for printed answers. Rows share no state, as each builds its own process and
 * environment.
 */
#include "support/Fixture.h"
#include "support/Waiting.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

// The command line as a user gives it: the program runs as a child process in a folder prepared by the test.
class TestProgramOptions : public QObject {
    Q_OBJECT
private slots:
    // Qt Test finds the rows by the `_data` suffix and runs `commandLine` once for each of them.
    void commandLine_data();
    void commandLine();
    void printingOptionsNeedNoDisplay_data();
    void printingOptionsNeedNoDisplay();
};

void TestProgramOptions::commandLine_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("tabs"); // empty: the window is never shown
    QTest::addColumn<QString>("says"); // a text the program prints, on either channel

    QTest::newRow("no option: only the breeds") << QStringList{} << 0 << "Rassen"
                                                << "";
    QTest::newRow("--registers: judges and addresses as well")
        << QStringList{QStringLiteral("--registers")} << 0 << QStringLiteral("Rassen,Richter,Adressen") << "";
    QTest::newRow("--help names the option")
        << QStringList{QStringLiteral("--help")} << 0 << QStringLiteral("") << "--registers";
    QTest::newRow("--help names the menu's option")
        << QStringList{QStringLiteral("--help")} << 0 << QStringLiteral("") << "--catalogue-folder";
    QTest::newRow("--help names --version")
        << QStringList{QStringLiteral("--help")} << 0 << QStringLiteral("") << "--version";
    // The expected text leaves out the dashes, so the row passes whether or not the message
    // repeats them.
    QTest::newRow("an unknown option is named")
        << QStringList{QStringLiteral("--registres")} << 1 << QStringLiteral("") << "registres";
}

void TestProgramOptions::commandLine() {
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, tabs);
    QFETCH(QString, says);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(writeFixture(dir.filePath(QStringLiteral("hunde.db")), numberedBreeds(2)));

    QProcess probe;
    probe.setWorkingDirectory(dir.path());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // `insert` replaces an inherited value, so the window opens without a display whatever the
    // caller's environment says.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    probe.setProcessEnvironment(env);
    // Text mode turns Windows line ends into a plain `\n`; otherwise a `\r` would stay on the tabs
    // line and break the exact comparison below.
    probe.start(QStringLiteral(PROBE_PATH), arguments, QIODevice::ReadWrite | QIODevice::Text);
    // False on a timeout and also when the program could not be started.
    QVERIFY(probe.waitForFinished(waitTime(60000)));

    const QString output = QString::fromUtf8(probe.readAllStandardOutput());
    const QString errors = QString::fromUtf8(probe.readAllStandardError());
    // Checked first because the exit code means nothing after a crash.
    QCOMPARE(probe.exitStatus(), QProcess::NormalExit);
    QCOMPARE(probe.exitCode(), exitCode);
    // Other output is ignored, but the number of tabs lines counts: `Rassen` demands exactly one
    // line `tabs Rassen`, and an empty column demands none.
    const QStringList shown = output.split(QLatin1Char('\n')).filter(QRegularExpression(QStringLiteral("^tabs ")));
    QCOMPARE(shown, tabs.isEmpty() ? QStringList() : QStringList{QStringLiteral("tabs ") + tabs});
    if (!says.isEmpty())
        QVERIFY2(output.contains(says) || errors.contains(says), qPrintable(output + errors));
    // No database of the registers is touched unless their pages are used.
    QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("daten.db"))));
}

void TestProgramOptions::printingOptionsNeedNoDisplay_data() {
    QTest::addColumn<QString>("option");
    QTest::addColumn<QString>("says"); // a pattern of what the program prints on standard output

    // `--registers` has to come before `--catalogue-folder` in the help.
    QTest::newRow("--help") << "--help"
                            << "--registers.*--catalogue-folder";
    QTest::newRow("-h") << "-h"
                        << "--registers";
    // `^` matches only at the very start of the output, so nothing may be printed before the name.
    QTest::newRow("--version") << "--version"
                               << R"(^registers_probe \d+\.\d+)";
    QTest::newRow("-v") << "-v"
                        << R"(^registers_probe \d+\.\d+)";
    QTest::newRow("beside another option") << "--registers --help"
                                           << "--catalogue-folder";
}

// Over SSH or in a packaging script there is no display, and a program that needs one for these cannot answer them.
void TestProgramOptions::printingOptionsNeedNoDisplay() {
    QFETCH(QString, option);
    QFETCH(QString, says);

    QProcess probe;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // `QT_QPA_PLATFORM` goes too, since an inherited `offscreen` would hide that the program needs
    // a display.
    for (const char *display : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(QString::fromLatin1(display));
    probe.setProcessEnvironment(env);
    // `--registers --help` becomes two arguments here.
    probe.start(QStringLiteral(PROBE_PATH), option.split(QLatin1Char(' ')), QIODevice::ReadWrite | QIODevice::Text);
    QVERIFY(probe.waitForFinished(waitTime(60000)));

    const QString output = QString::fromUtf8(probe.readAllStandardOutput());
    const QString errors = QString::fromUtf8(probe.readAllStandardError());
    QCOMPARE(probe.exitStatus(), QProcess::NormalExit);
    QVERIFY2(probe.exitCode() == 0, qPrintable(errors));
    // The dot has to match line breaks as well, because the options stand on different lines of
    // the help.
    QVERIFY2(output.contains(QRegularExpression(says, QRegularExpression::DotMatchesEverythingOption)),
             qPrintable(output));
}

// The test process itself creates no GUI application, so it also runs without a display.
QTEST_GUILESS_MAIN(TestProgramOptions)
#include "tst_program_options.moc"
