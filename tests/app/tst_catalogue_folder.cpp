/*
 * Runs the probe program as a child process and checks which database files it leaves behind,
 * comparing them by hash. For each data row, firstAndLaterStarts prepares a temporary home folder,
 * hashes what is in it, starts the probe and compares the files afterwards with the demo's, with
 * the earlier ones or with none. The probe's output lines tell which folder it worked in and which
 * dialog came up. The last test starts it without the option and expects the home folder to stay
 * untouched.
 */
#include "support/Fixture.h"
#include "support/Waiting.h"

#include <QCryptographicHash>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

// A start from the desktop menu: the program runs as a child process with --catalogue-folder and a home folder of
// the test's own, and the demo catalogue beside the program.
class TestCatalogueFolder : public QObject {
    Q_OBJECT
private slots:
    void firstAndLaterStarts_data();
    void firstAndLaterStarts();
    void withoutTheOptionTheWorkingDirectoryStays();
};

namespace {

// A file that cannot be opened gives "<missing>", which no hexadecimal digest can equal. An empty
// file still has a real digest, so it does not count as missing.
QByteArray digest(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return "<missing>";
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex();
}

// The defaults stand for a run that did not end normally: no data row expects -1, so the exit code
// comparison fails.
struct Run {
    int exitCode = -1;
    QStringList lines;
};

// The child inherits the test's environment except for the values set here. They make the probe
// click OK in an error dialog and close the main window once it is shown, so it ends without a
// user. A failed start, a timeout or a crash returns the default Run; a child still running is
// killed when `probe` is destroyed.
Run runProbe(const QString &workingDirectory, const QString &home, const QStringList &arguments) {
    QProcess probe;
    probe.setWorkingDirectory(workingDirectory);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("PROBE_ANSWER"), QStringLiteral("ok"));
    env.insert(QStringLiteral("PROBE_AFTER_SHOW"), QStringLiteral("close"));
    probe.setProcessEnvironment(env);
    probe.start(QStringLiteral(PROBE_PATH), arguments, QIODevice::ReadWrite | QIODevice::Text);
    if (!probe.waitForFinished(waitTime(60000)) || probe.exitStatus() != QProcess::NormalExit)
        return {};
    return {probe.exitCode(),
            QString::fromUtf8(probe.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts)};
}

} // namespace

void TestCatalogueFolder::firstAndLaterStarts_data() {
    QTest::addColumn<QString>("before"); // what the home folder holds
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("catalogue"); // where "hunde.db" comes from afterwards: demo, own, or none
    QTest::addColumn<QString>("registers"); // the same for "daten.db"
    QTest::addColumn<QString>("dialog");    // start of the error dialog's text, or empty

    QTest::newRow("first start: folder made, demo put in") << "nothing" << 0 << "demo"
                                                           << "demo"
                                                           << "";
    QTest::newRow("empty folder: demo put in") << "empty folder" << 0 << "demo"
                                               << "demo"
                                               << "";
    // Together with the next row this fixes the rule: "daten.db" is put in only along with a
    // missing "hunde.db", and a file already there is not replaced.
    QTest::newRow("own catalogue stays, no registers added") << "own catalogue" << 0 << "own"
                                                             << "none"
                                                             << "";
    QTest::newRow("own registers stay, catalogue added") << "own registers" << 0 << "demo"
                                                         << "own"
                                                         << "";
    // With a file at the folder's path, neither database can exist below it, so both are expected
    // as "none".
    QTest::newRow("a file where the folder belongs") << "file" << 217 << "none"
                                                     << "none"
                                                     << "text=Unable to create folder";
}

void TestCatalogueFolder::firstAndLaterStarts() {
#ifdef Q_OS_WIN
    // Qt asks Windows for the user's profile folder, which no environment variable moves: the child would work in
    // the real user's catalogue folder. The Windows installer's test makes the first start in a fresh profile instead.
    QSKIP("the home folder of a child process cannot be moved on Windows");
#endif
    QFETCH(QString, before);
    QFETCH(int, exitCode);
    QFETCH(QString, catalogue);
    QFETCH(QString, registers);
    QFETCH(QString, dialog);

    QTemporaryDir home;
    QTemporaryDir elsewhere;
    QVERIFY(home.isValid() && elsewhere.isValid());
    const QString folder = home.filePath(QStringLiteral("Hunde ZUBK"));
    const QString demo = QStringLiteral(DEMO_PATH);
    // The three remaining cases need the folder to exist; "nothing" leaves it to the program, and
    // "file" needs its path free.
    if (before != QLatin1String("nothing") && before != QLatin1String("file"))
        QVERIFY(QDir().mkpath(folder));
    if (before == QLatin1String("own catalogue"))
        QVERIFY(writeFixture(folder + QStringLiteral("/hunde.db"), numberedBreeds(2)));
    if (before == QLatin1String("own registers"))
        QVERIFY(
            writeFixture(folder + QStringLiteral("/daten.db"), QStringLiteral("CREATE TABLE Richter (ID INTEGER);")));
    // Leaving this block closes the empty file before the child starts.
    if (before == QLatin1String("file")) {
        QFile file(folder);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    // Taken before the run, since afterwards an overwritten file could not be told from one that
    // was kept. Where the row has no such file this is "<missing>", and the row does not ask for
    // "own".
    const QByteArray ownCatalogue = digest(folder + QStringLiteral("/hunde.db"));
    const QByteArray ownRegisters = digest(folder + QStringLiteral("/daten.db"));

    // Started in another folder, as a menu does: the catalogue folder is used all the same.
    const Run run = runProbe(elsewhere.path(), home.path(), {QStringLiteral("--catalogue-folder")});
    QCOMPARE(run.exitCode, exitCode);
    // The probe prints its folder only once the main window is up, so this line also proves that
    // the window was shown.
    if (dialog.isEmpty()) {
        QVERIFY2(run.lines.contains(QStringLiteral("folder ") + folder), qPrintable(run.lines.join(QLatin1Char('\n'))));
    } else {
        QVERIFY(!run.lines.contains(QStringLiteral("shown Form1")));
        QVERIFY2(run.lines.filter(QStringLiteral("dialog ")).join(QString()).contains(dialog),
                 qPrintable(run.lines.join(QLatin1Char('\n'))));
    }

    // The words in the data rows are the keys here. A misspelt one yields an empty array, which
    // equals no digest, so the comparison fails.
    const QMap<QString, QByteArray> expectedCatalogue{
        {QStringLiteral("demo"), digest(demo + QStringLiteral("/hunde.db"))},
        {QStringLiteral("own"), ownCatalogue},
        {QStringLiteral("none"), QByteArrayLiteral("<missing>")}};
    const QMap<QString, QByteArray> expectedRegisters{
        {QStringLiteral("demo"), digest(demo + QStringLiteral("/daten.db"))},
        {QStringLiteral("own"), ownRegisters},
        {QStringLiteral("none"), QByteArrayLiteral("<missing>")}};
    // Without the demo's "hunde.db", "demo" would mean "<missing>", and a start that copied
    // nothing would pass.
    QVERIFY(expectedCatalogue[QStringLiteral("demo")] != "<missing>");
    QCOMPARE(digest(folder + QStringLiteral("/hunde.db")), expectedCatalogue[catalogue]);
    QCOMPARE(digest(folder + QStringLiteral("/daten.db")), expectedRegisters[registers]);
    // Nothing is left in the working directory the program was started in.
    QCOMPARE(QDir(elsewhere.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
}

// The counterpart to the menu start: the working directory has a catalogue of its own, and the
// program must report that directory and make no folder in the home folder.
void TestCatalogueFolder::withoutTheOptionTheWorkingDirectoryStays() {
    QTemporaryDir home;
    QTemporaryDir working;
    QVERIFY(home.isValid() && working.isValid());
    QVERIFY(writeFixture(working.filePath(QStringLiteral("hunde.db")), numberedBreeds(2)));

    const Run run = runProbe(working.path(), home.path(), {});
    QCOMPARE(run.exitCode, 0);
    QVERIFY(run.lines.contains(QStringLiteral("folder ") + working.path()));
    QVERIFY(!QFileInfo::exists(home.filePath(QStringLiteral("Hunde ZUBK"))));
}

// The test shows no window itself, so it needs no GUI application; only the child does, on the
// offscreen platform.
QTEST_GUILESS_MAIN(TestCatalogueFolder)
#include "tst_catalogue_folder.moc"
