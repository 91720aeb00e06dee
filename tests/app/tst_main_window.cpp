/*
 * Drives the real main window over small SQLite catalogues and checks what a user sees: list,
 * running numbers, count, navigator, menus and error dialogs. Each test has a fresh temporary
 * directory as its current directory, writes hunde.db there and then creates the form, in that
 * order. Rows and the count arrive while the window paints and handles events, so tests that
 * depend on them wait with the QTRY macros first. Modal windows block the code that opened them; a
 * timer started beforehand inspects and closes them from inside their event loop.
 */
#include "app/Application.h"
#include "app/TForm1.h"
#include "app/TForm2.h"
#include "breeds/BreedPage.h"
#include "data/Query.h"
#include "data/QueryModel.h"
#include "support/Fixture.h"
#include "support/Waiting.h"
#include "support/WidgetTestSupport.h"
#include "widgets/DBGrid.h"
#include "widgets/DBNavigator.h"

#include <QAccessible>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QToolButton>
#include <QtTest>

using namespace hunde;

namespace {

// One painted "Nr." cell: the record number handed to the paint signal and the top edge of the
// cell, which serves as the sort key. A record number of 0 belongs to the blank row of an empty
// result.
struct PaintedNumber {
    int recordNo;
    int top;
};

// Which running numbers the "Nr." column paints, top to bottom, for one repaint of the grid.
std::vector<PaintedNumber> paintedNumbers(DBGrid *grid) {
    std::vector<PaintedNumber> numbers;
    // The lambda writes to a local vector by reference, so the connection has to be cut before the
    // function returns; a later repaint would otherwise write into a dead object.
    auto connection = QObject::connect(grid, &DBGrid::drawColumnCell, grid,
                                       [&](QPainter *, const QRect &rect, const GridColumn &column, int recordNo) {
                                           // The signal also comes for cells of other columns,
                                           // which would add the same record number several times.
                                           if (column.title == QLatin1String("Nr."))
                                               numbers.push_back({recordNo, rect.top()});
                                       });
    // grab() renders the grid before it returns, so the vector is filled here without waiting for
    // a paint event.
    grid->grab();
    QObject::disconnect(connection);
    // Sorting by position keeps the result independent of the order in which the grid paints its
    // rows.
    std::sort(numbers.begin(), numbers.end(), [](auto a, auto b) { return a.top < b.top; });
    return numbers;
}

} // namespace

// Qt Test runs the private slots as tests, except init() and cleanup(), which it runs around each
// of them, and the slots ending in _data, which supply the rows for the test of the same name. The
// two members carry the working directory from init() to cleanup().
class TestMainWindow : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void windowAndControlsCarryTheirDesign();
    void windowIsScaledToTheScreen();
    void listsBreedsSortedWithNumbersAndCount();
    void numbersFollowScrolling();
    void longTextColumnsShowTheirContent();
    void emptyResultShowsOneBlankRowAndZero();
    void navigatorFollowsMoves_data();
    void navigatorFollowsMoves();
    void aboutWindowIsModal();
    void closeEndsTheEventLoop();
    void failureInHandlerIsShownAndProgramGoesOn();
    void failureWhileReadingTheListIsShownOnce_data();
    void failureWhileReadingTheListIsShownOnce();
    void blobColumnsInTheListAreNotRead();

private:
    void writeBreeds(const QString &sql);
    std::unique_ptr<TForm1> makeWindow();

    // Owns the directory that holds the test's database; destroying it deletes the files as well.
    std::unique_ptr<QTemporaryDir> m_dir;
    // Current directory from before the test, put back by cleanup().
    QString m_previousDir;
};

// Runs again for each data row too, so rows of one test do not share a database.
void TestMainWindow::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // Has to be read before the next line changes the current directory.
    m_previousDir = QDir::currentPath();
    QDir::setCurrent(m_dir->path());
}

void TestMainWindow::cleanup() {
    // Leave the directory before deleting it: some platforms refuse to remove the current
    // directory of a running process.
    QDir::setCurrent(m_previousDir);
    m_dir.reset();
}

// Runs the SQL into hunde.db in the test's directory, which is also the current one. The tests
// call it before they create the form, so that the form finds the finished table when it opens.
void TestMainWindow::writeBreeds(const QString &sql) {
    QVERIFY(writeFixture(m_dir->filePath(QStringLiteral("hunde.db")), sql));
}

// Returns a form that is on screen, or null if it was not exposed in time; callers check this with
// QVERIFY(form). Waiting processes events, so the first paint, and with it a dialog about a failed
// read, can already happen in here.
std::unique_ptr<TForm1> TestMainWindow::makeWindow() {
    auto form = std::make_unique<TForm1>();
    // The form is the parent of the about window, so Qt deletes both together and findChild() on
    // the form reaches "Form2" and its "Memo1".
    form->setAboutWindow(new TForm2(form.get()));
    form->show();
    if (!QTest::qWaitForWindowExposed(form.get(), waitTime()))
        return nullptr;
    return form;
}

void TestMainWindow::windowAndControlsCarryTheirDesign() {
    writeBreeds(numberedBreeds(3));
    auto form = makeWindow();
    QVERIFY(form);

    QCOMPARE(form->objectName(), QStringLiteral("Form1"));
    QCOMPARE(form->windowTitle(), QStringLiteral("Hunde ZUBK"));
    // The other tests find their controls by these names too. The search goes through children at
    // any depth, and a missing object is reported by its name.
    for (const char *name :
         {"ZConnection1",   "ZConnection2", "ZQueryRasse",  "ZQueryRichter", "ZQueryAdressen", "DSourceRassen",
          "DSourceRichter", "DSAdressen",   "PageControl1", "TabSheet1",     "TabSheet2",      "TabSheet3",
          "TabSheet4",      "DBGrid1",      "DBNavigator1", "Label8",        "Label9",         "MainMenu1",
          "MenuItem1",      "MenuItem2",    "MenuItem3",    "MenuItem4",     "Form2",          "Memo1"})
        QVERIFY2(form->findChild<QObject *>(QLatin1String(name)), name);

    // Only "Rassen" has a tab, and it is the active page.
    QTabWidget *pages = form->PageControl1;
    // Hidden tabs still count as pages. That is why there are four pages with one visible tab, and
    // why "Rassen" has index 1 and not 0.
    QCOMPARE(pages->count(), 4);
    QStringList shown;
    for (int i = 0; i < pages->count(); ++i) {
        if (pages->isTabVisible(i))
            shown << pages->tabText(i);
    }
    QCOMPARE(shown, QStringList{QStringLiteral("Rassen")});
    QCOMPARE(pages->currentIndex(), 1);

    // Flattens the menu bar: a menu's title comes first, followed by its items. The expected list
    // therefore reads menu, item, menu, item.
    QStringList menus;
    for (QAction *menu : form->menuBar()->actions()) {
        menus << menu->text();
        for (QAction *item : menu->menu()->actions())
            menus << item->text();
    }
    QCOMPARE(menus, (QStringList{QStringLiteral("Datei"), QStringLiteral("Schließen"), QStringLiteral("Hilfe"),
                                 QStringLiteral("über")}));

    // Everything that shows text can be found by assistive technology; a label without a name of its own is read
    // as its text.
    for (QWidget *w : form->findChildren<QWidget *>()) {
        if (qobject_cast<QLabel *>(w) || qobject_cast<DBGrid *>(w) || qobject_cast<QTextEdit *>(w)) {
            QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(w);
            QVERIFY2(accessible && !accessible->text(QAccessible::Name).isEmpty(), qPrintable(w->objectName()));
        }
    }
    auto *count = form->findChild<QLabel *>(QStringLiteral("Label8"));
    QCOMPARE(count->text(), QStringLiteral("Anzahl Hunde :"));
}

void TestMainWindow::windowIsScaledToTheScreen() {
    writeBreeds(numberedBreeds(2));
    auto form = makeWindow();
    QVERIFY(form);
    auto *grid = form->findChild<DBGrid *>(QStringLiteral("DBGrid1"));

    struct Expected {
        QSize window;
        // Widths in the order of columnWidthOf(), with "Rasse" at index 2.
        QList<int> columns;
        // Widest that "Rasse" may become, in pixels.
        int rasseMax = 0;
    };
    // Headless runs report 96; the same test run with QT_FONT_DPI=120, 144 or 192 and high-DPI scaling off reports
    // that resolution.
    const QMap<int, Expected> expected{
        {96, {{1174, 662}, {40, 40, 200, 54, 45}, 224}},
        {120, {{1468, 828}, {50, 50, 250, 68, 56}, 280}},
        {144, {{1762, 994}, {60, 60, 300, 82, 67}, 336}},
        {192, {{2349, 1325}, {80, 80, 400, 109, 90}, 448}},
    };
    // The resolution is a floating-point number and is rounded to serve as the key. The check that
    // follows stops at an unlisted value, for which the map would otherwise hand out an empty
    // entry and produce misleading differences.
    const int ppi = qRound(form->screen()->logicalDotsPerInch());
    QVERIFY2(expected.contains(ppi), "no expectation for this screen resolution");
    QCOMPARE(form->size(), expected[ppi].window);
    QList<int> widths;
    for (int c = 0; c < 5; ++c)
        widths << grid->columnWidthOf(c);
    QCOMPARE(widths, expected[ppi].columns);

    // "Rasse" cannot be dragged wider than its maximum.
    grid->horizontalHeader()->resizeSection(1, 1000);
    // columnWidthOf() counts one column more on the left than the horizontal header does, so
    // header section 1 and column 2 are both "Rasse". The request for 1000 pixels has to end at
    // the limit.
    QCOMPARE(grid->columnWidthOf(2), expected[ppi].rasseMax);
}

void TestMainWindow::listsBreedsSortedWithNumbersAndCount() {
    // Binary order: capitals before small letters, umlauts after 'Z'; a NULL in any filtered column hides a breed.
    writeBreeds(QString::fromLatin1(BreedTable) + QStringLiteral(R"(
        INSERT INTO Rasse VALUES (1, 'Zwergteckel', 148, 'ZT', 'Erdhunde', 'N', NULL, NULL);
        INSERT INTO Rasse VALUES (2, 'Österreichische Bracke', 63, 'ÖB', 'Jagende Hunde', 'Y', NULL, NULL);
        INSERT INTO Rasse VALUES (3, 'beagle', 161, 'B', 'Jagende Hunde', 'N', NULL, NULL);
        INSERT INTO Rasse VALUES (4, 'Alpenländische Dachsbracke', 254, 'AD', 'Schweißhunde', 'N', NULL, NULL);
        INSERT INTO Rasse VALUES (5, 'Deutsch Drahthaar', 98, 'DD', 'Vorstehhunde', 'N', NULL, NULL);
        INSERT INTO Rasse VALUES (6, 'Ohne Kürzel', 1, NULL, 'Vorstehhunde', 'N', NULL, NULL);
        INSERT INTO Rasse VALUES (7, 'Ohne Gruppe', 2, 'OG', NULL, 'N', NULL, NULL);
        INSERT INTO Rasse VALUES (8, 'Ohne Widerruf', 3, 'OW', 'Erdhunde', NULL, NULL, NULL);
        INSERT INTO Rasse VALUES (9, NULL, 4, 'ON', 'Erdhunde', 'N', NULL, NULL);
    )"));
    auto form = makeWindow();
    QVERIFY(form);
    auto *grid = form->findChild<DBGrid *>(QStringLiteral("DBGrid1"));
    auto *count = form->findChild<QLabel *>(QStringLiteral("Label9"));
    // Model columns start at the ID, with the breed's name in column 1; the running number is not
    // among them and is read from the vertical header.
    QAbstractItemModel *model = grid->model();
    // The count follows the first paint, and reads the rest of the list.
    QTRY_COMPARE_WITH_TIMEOUT(count->text(), QStringLiteral("5"), waitTime());

    QStringList names;
    QStringList ids;
    for (int row = 0; row < model->rowCount(); ++row) {
        names << model->index(row, 1).data().toString();
        ids << model->index(row, 0).data().toString();
    }
    // Breeds 6 to 9 have a NULL in Kuerzel, Gruppe, Widerruf and Rasse in turn, which leaves five
    // of nine. The first bytes in UTF-8 give the order: A is 41, D is 44, Z is 5A, b is 62 and Ö
    // begins with C3, all hexadecimal.
    QCOMPARE(names, (QStringList{QStringLiteral("Alpenländische Dachsbracke"), QStringLiteral("Deutsch Drahthaar"),
                                 QStringLiteral("Zwergteckel"), QStringLiteral("beagle"),
                                 QStringLiteral("Österreichische Bracke")}));
    QCOMPARE(ids, (QStringList{QStringLiteral("4"), QStringLiteral("5"), QStringLiteral("1"), QStringLiteral("3"),
                               QStringLiteral("2")}));
    QCOMPARE(model->headerData(0, Qt::Horizontal).toString(), QStringLiteral("ID"));

    QList<int> numbers;
    for (const auto &painted : paintedNumbers(grid))
        numbers << painted.recordNo;
    // The numbers follow the position in the list, not the ID: the first row is number 1 although
    // its ID is 4.
    QCOMPARE(numbers, (QList<int>{1, 2, 3, 4, 5}));
    // The extra repaint made by paintedNumbers() must leave the count as it was.
    QCOMPARE(count->text(), QStringLiteral("5"));
    // A screen reader reads the running number like any other cell.
    QCOMPARE(model->headerData(2, Qt::Vertical, Qt::AccessibleTextRole).toString(), QStringLiteral("3"));
}

// Scrolls a long list and checks that the numbers belong to the records, not to the lines on
// screen. Row indexes start at 0 and record numbers at 1, so with row 14 on top the first number
// painted is 15, beside "Rasse 015".
void TestMainWindow::numbersFollowScrolling() {
    writeBreeds(numberedBreeds(300));
    auto form = makeWindow();
    QVERIFY(form);
    auto *grid = form->findChild<DBGrid *>(QStringLiteral("DBGrid1"));
    auto *count = form->findChild<QLabel *>(QStringLiteral("Label9"));

    QTRY_COMPARE_WITH_TIMEOUT(count->text(), QStringLiteral("300"), waitTime());

    // The list takes in rows as it lays itself out, which Qt does after the count may already be shown.
    QTRY_VERIFY_WITH_TIMEOUT(grid->verticalScrollBar()->maximum() >= 14, waitTime());
    grid->verticalScrollBar()->setValue(14);
    // Shows that the scroll bar counts in rows: the value 14 brings row 14 to the top.
    QCOMPARE(grid->rowAt(0), 14);
    const auto numbers = paintedNumbers(grid);
    QVERIFY(!numbers.empty());
    QCOMPARE(numbers.front().recordNo, 15);
    QCOMPARE(grid->model()->index(14, 1).data().toString(), QStringLiteral("Rasse 015"));
}

void TestMainWindow::longTextColumnsShowTheirContent() {
    // A catalogue of another hand: long-text and untyped columns, names in other letter cases, FCI as text.
    writeBreeds(QStringLiteral(R"(
        CREATE TABLE RASSE (id TEXT, rasse TEXT, fci, KUERZEL CLOB, gruppe VARCHAR, widerruf CHAR(1), image, nomen);
        INSERT INTO RASSE VALUES ('B7', 'Beagle', '161', 'Bea', 'Jagende Hunde', 'N', NULL, NULL);
        INSERT INTO RASSE VALUES ('A1', 'Alpenländische Dachsbracke', '254 a', NULL, 'Schweißhunde', 'N', x'00', '');
        INSERT INTO RASSE VALUES ('A2', 'Alpenländische Dachsbracke', '254 a', '', 'Schweißhunde', 'N', x'00', '');
    )"));
    auto form = makeWindow();
    QVERIFY(form);
    // Two of the three rows remain: A1 has NULL as its KUERZEL and is left out, while A2 has an
    // empty string there and stays. An empty text is thus not treated like NULL.
    QAbstractItemModel *model = form->findChild<DBGrid *>(QStringLiteral("DBGrid1"))->model();
    QTRY_COMPARE_WITH_TIMEOUT(model->rowCount(), 2, waitTime());
    // The grid shows the content of long text, not the "(MEMO)" placeholder that bound text fields show.
    QStringList cells;
    // Row 1 is the beagle, because "Alpenländische" sorts before it. The four columns are ID,
    // name, FCI and KUERZEL.
    for (int column = 0; column < 4; ++column)
        cells << model->index(1, column).data().toString();
    QCOMPARE(cells, (QStringList{QStringLiteral("B7"), QStringLiteral("Beagle"), QStringLiteral("161"),
                                 QStringLiteral("Bea")}));
}

void TestMainWindow::emptyResultShowsOneBlankRowAndZero() {
    writeBreeds(QString::fromLatin1(BreedTable));
    auto form = makeWindow();
    QVERIFY(form);
    auto *grid = form->findChild<DBGrid *>(QStringLiteral("DBGrid1"));
    auto *count = form->findChild<QLabel *>(QStringLiteral("Label9"));
    // Replaces whatever an earlier paint wrote. The "0" expected below can then come only from the
    // repaint that paintedNumbers() causes, as no events are processed in between.
    count->setText(QStringLiteral("stale"));

    // The model reports one row although there is no record. That row has no text and is painted
    // with record number 0.
    QCOMPARE(grid->model()->rowCount(), 1);
    QCOMPARE(grid->model()->index(0, 1).data().toString(), QString());
    const auto numbers = paintedNumbers(grid);
    QCOMPARE(numbers.size(), size_t(1));
    QCOMPARE(numbers.front().recordNo, 0);
    QCOMPARE(count->text(), QStringLiteral("0"));
    QCOMPARE(navigatorState(form->findChild<DBNavigator *>(QStringLiteral("DBNavigator1"))),
             QStringLiteral("0000000000"));
}

// A move is the name of a navigator button, "key down", or "click" with a row counted from 0,
// while recordNo counts from 1. A button that leads past an end goes off once the query knows it
// is at that end, not as soon as the row is the outermost one. With five breeds, clicking row 4
// gives record 5 with "next" still on (1111); pressing "next" then stays on record 5 and turns
// "next" and "last" off (1100).
void TestMainWindow::navigatorFollowsMoves_data() {
    QTest::addColumn<QStringList>("moves");
    QTest::addColumn<int>("recordNo");
    QTest::addColumn<QString>("buttons"); // first prior next last insert delete edit post cancel refresh

    QTest::newRow("opened") << QStringList{} << 1 << "0011000000";
    QTest::newRow("next") << QStringList{QStringLiteral("next")} << 2 << QStringLiteral("1111000000");
    QTest::newRow("last") << QStringList{QStringLiteral("last")} << 5 << QStringLiteral("1100000000");
    QTest::newRow("click last row") << QStringList{QStringLiteral("click 4")} << 5 << QStringLiteral("1111000000");
    QTest::newRow("next on clicked last row")
        << QStringList{QStringLiteral("click 4"), QStringLiteral("next")} << 5 << QStringLiteral("1100000000");
    // Moving back from the end clears the end state, so the four move buttons are on again.
    QTest::newRow("prior after last") << QStringList{QStringLiteral("last"), QStringLiteral("prior")} << 4
                                      << QStringLiteral("1111000000");
    QTest::newRow("first") << QStringList{QStringLiteral("last"), QStringLiteral("first")} << 1
                           << QStringLiteral("0011000000");
    QTest::newRow("click first row") << QStringList{QStringLiteral("last"), QStringLiteral("click 0")} << 1
                                     << QStringLiteral("1111000000");
    QTest::newRow("prior on clicked first row")
        << QStringList{QStringLiteral("last"), QStringLiteral("click 0"), QStringLiteral("prior")} << 1
        << QStringLiteral("0011000000");
    // Clicking the row that is already current is no move, so the end state left by "last"
    // remains.
    QTest::newRow("click the current row")
        << QStringList{QStringLiteral("last"), QStringLiteral("click 4")} << 5 << QStringLiteral("1100000000");
    QTest::newRow("key down") << QStringList{QStringLiteral("key down"), QStringLiteral("key down")} << 3
                              << QStringLiteral("1111000000");
}

void TestMainWindow::navigatorFollowsMoves() {
    QFETCH(QStringList, moves);
    QFETCH(int, recordNo);
    QFETCH(QString, buttons);

    writeBreeds(numberedBreeds(5));
    auto form = makeWindow();
    QVERIFY(form);
    auto *grid = form->findChild<DBGrid *>(QStringLiteral("DBGrid1"));
    auto *navigator = form->findChild<DBNavigator *>(QStringLiteral("DBNavigator1"));
    // Waits until the five breeds are counted, so that the moves do not run into a list that is
    // still being read.
    QTRY_COMPARE_WITH_TIMEOUT(form->findChild<QLabel *>(QStringLiteral("Label9"))->text(), QStringLiteral("5"),
                              waitTime());
    const QMap<QString, DBNavigator::Button> named{{QStringLiteral("first"), DBNavigator::First},
                                                   {QStringLiteral("prior"), DBNavigator::Prior},
                                                   {QStringLiteral("next"), DBNavigator::Next},
                                                   {QStringLiteral("last"), DBNavigator::Last}};

    for (const QString &move : moves) {
        if (move.startsWith(QLatin1String("click "))) {
            // Skips the six characters of "click ", so "click 4" gives row 4.
            const int row = move.mid(6).toInt();
            // visualRect() answers in viewport coordinates, which is why the click goes to the
            // viewport and not to the grid itself.
            QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                              grid->visualRect(grid->model()->index(row, 1)).center());
        } else if (move == QLatin1String("key down")) {
            grid->setFocus();
            QTest::keyClick(grid, Qt::Key_Down);
        } else {
            QTest::mouseClick(navigator->button(named.value(move)), Qt::LeftButton);
        }
    }
    // Query, current cell and selection must agree after the moves. The query counts from 1 and
    // the grid from 0, hence the difference of one.
    QCOMPARE(form->ZQueryRasse->recordNo(), recordNo);
    QCOMPARE(grid->currentIndex().row(), recordNo - 1);
    QVERIFY(grid->selectionModel()->isRowSelected(recordNo - 1, {}));
    QCOMPARE(navigatorState(navigator), buttons);
}

void TestMainWindow::aboutWindowIsModal() {
    writeBreeds(numberedBreeds(1));
    auto form = makeWindow();
    QVERIFY(form);
    auto *about = form->findChild<TForm2 *>(QStringLiteral("Form2"));
    QVERIFY(!about->isVisible());

    QStringList seen;
    bool modal = false;
    // Queued before the menu item is triggered, because trigger() returns only after the about
    // window has closed. The timer fires inside the modal event loop.
    QTimer::singleShot(0, this, [&] {
        QWidget *active = QApplication::activeModalWidget();
        // The lambda records what it sees and leaves the checks for later: a failing QVERIFY in
        // here would return before close(), and the modal loop would keep running.
        modal = active == about;
        seen = about->Memo1->toPlainText().split(QLatin1Char('\n'));
        about->close();
    });
    form->findChild<QAction *>(QStringLiteral("MenuItem4"))->trigger();
    QVERIFY(modal);
    QCOMPARE(about->windowTitle(), QStringLiteral("über"));
    // Thirteen lines, counting the empty ones at 0, 3, 5, 8 and 11 that are checked below.
    QCOMPARE(seen.size(), 13);
    QCOMPARE(seen[1], QStringLiteral("Übersicht der vom ZUBK"));
    QCOMPARE(seen[2], QStringLiteral("anerkannten Jagdhundrassen."));
    QCOMPARE(seen[4], QStringLiteral("Zusammengestellt von"));
    QCOMPARE(seen[10], QStringLiteral("Die Nomenklaturen stammen von www.fci.be"));
    QCOMPARE(seen[12], QStringLiteral("Alle Angaben ohne Gewähr."));
    for (int empty : {0, 3, 5, 8, 11})
        QVERIFY(seen[empty].isEmpty());
    QVERIFY(!about->Memo1->isEnabled());
    QVERIFY(!about->isVisible());
    QVERIFY(form->isVisible());
}

void TestMainWindow::closeEndsTheEventLoop() {
    writeBreeds(numberedBreeds(1));
    auto form = makeWindow();
    QVERIFY(form);
    QSignalSpy quitting(qApp, &QCoreApplication::aboutToQuit);
    // Queued so that the menu item is triggered once exec() is running; there has to be an event
    // loop for it to end.
    QTimer::singleShot(0, form.get(), [&] { form->findChild<QAction *>(QStringLiteral("MenuItem2"))->trigger(); });
    // Keeps the test from hanging: if closing the window does not end the loop within five
    // seconds, exec() returns 1 and the comparison with 0 fails.
    QTimer::singleShot(5000, qApp, [] { QCoreApplication::exit(1); });
    QCOMPARE(QApplication::exec(), 0);
    QVERIFY(!form->isVisible());
}

// Checks that a read error in a button's handler leads to one dialog and leaves the query where it
// was. The view computes abs() of the smallest 64-bit integer for ID 2; the result does not fit,
// so SQLite raises an error on that row. The value is written as a subtraction because its digits
// alone would be too large for an integer literal.
void TestMainWindow::failureInHandlerIsShownAndProgramGoesOn() {
    // Rows come in name order straight from an index, so reading fails only when the list reaches the second breed.
    writeBreeds(QStringLiteral(R"(
        CREATE TABLE Daten (ID INTEGER PRIMARY KEY, Rasse VARCHAR(80), FCI INTEGER, Kuerzel VARCHAR(10),
                            Gruppe VARCHAR(40), Widerruf BOOLEAN, Image BLOB, Nomen BLOB);
        INSERT INTO Daten VALUES (1, 'Beagle', 161, 'B', 'Jagende Hunde', 'N', NULL, NULL);
        INSERT INTO Daten VALUES (2, 'Dackel', 148, 'D', 'Erdhunde', 'N', NULL, NULL);
        CREATE INDEX DatenRasse ON Daten (Rasse);
        CREATE VIEW Rasse AS SELECT ID, Rasse, FCI, Kuerzel, Gruppe,
            CASE WHEN ID = 2 THEN abs(-9223372036854775807 - 1) ELSE Widerruf END AS Widerruf, Image, Nomen
            FROM Daten;
    )"));
    QStringList dialogs;
    // The dialog blocks in its own event loop, where this repeating timer still fires. It looks
    // for an open message box, notes its text and presses OK.
    QTimer answering;
    connect(&answering, &QTimer::timeout, this, [&] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            dialogs << box->text();
            box->button(QMessageBox::Ok)->click();
        }
    });
    answering.start(5);
    // The list must not read on by itself before the click: its count is kept out of the paint.
    auto form = std::make_unique<TForm1>();
    auto *navigator = form->findChild<DBNavigator *>(QStringLiteral("DBNavigator1"));
    QCOMPARE(navigatorState(navigator), QStringLiteral("0011000000"));

    // The failure ends the click's handler; it is shown once Qt is done with the click.
    QTest::mouseClick(navigator->button(DBNavigator::Next), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(
        dialogs,
        QStringList{QStringLiteral("SQL Error: SQL logic error.\n\nPress OK to ignore and risk data "
                                   "corruption.\nPress Abort to kill the program.")},
        waitTime());
    // The query stays on its row, and the navigator shows that state.
    QCOMPARE(form->ZQueryRasse->recordNo(), 1);
    // The failed step leaves the query at its beginning as if just opened, so "first" and "prior"
    // stay off.
    QVERIFY(form->ZQueryRasse->isBof());
    QCOMPARE(navigatorState(navigator), QStringLiteral("0011000000"));
    QCOMPARE(Application::escapedFailures(), 0);
}

// Covers a failure right at the start of the list and one far into it, with 299 good rows before
// it.
void TestMainWindow::failureWhileReadingTheListIsShownOnce_data() {
    QTest::addColumn<int>("failingRow");
    QTest::newRow("second row") << 2;
    QTest::newRow("row 300") << 300;
}

void TestMainWindow::failureWhileReadingTheListIsShownOnce() {
    // Names are numbered with leading zeros, so ID n is also the n-th row by name. In the SQL,
    // arg() fills the lowest-numbered marker, %1, and leaves the %03d meant for SQLite's printf()
    // alone.
    QFETCH(int, failingRow);
    // A catalogue whose rows come straight from an index, so reading fails only when the list reaches that row.
    writeBreeds(QStringLiteral(R"(
        CREATE TABLE Daten (ID INTEGER PRIMARY KEY, Rasse VARCHAR(80), FCI INTEGER, Kuerzel VARCHAR(10),
                            Gruppe VARCHAR(40), Widerruf BOOLEAN, Image BLOB, Nomen BLOB);
        CREATE INDEX DatenRasse ON Daten (Rasse);
        WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 400)
            INSERT INTO Daten SELECT i, printf('Rasse %03d', i), i, 'K', 'Erdhunde', 'N', NULL, NULL FROM n;
        CREATE VIEW Rasse AS SELECT ID, Rasse, FCI, Kuerzel, Gruppe,
            CASE WHEN ID = %1 THEN abs(-9223372036854775807 - 1) ELSE Widerruf END AS Widerruf, Image, Nomen
            FROM Daten;
    )")
                    .arg(failingRow));
    // An error dialog opened in the middle of drawing the list leaves painters active.
    QTest::failOnWarning(QRegularExpression(QStringLiteral("paint")));

    QStringList dialogs;
    QTimer answering;
    connect(&answering, &QTimer::timeout, this, [&] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            // Keeps the first line, which holds the message; the lines after it are the same
            // advice for each failure.
            dialogs << box->text().section(QLatin1Char('\n'), 0, 0);
            box->button(QMessageBox::Ok)->click();
        }
    });
    // Must run before the window is made, since the dialog can already open while makeWindow()
    // waits.
    answering.start(10);

    auto form = makeWindow();
    QVERIFY(form);
    auto *grid = form->findChild<DBGrid *>(QStringLiteral("DBGrid1"));
    auto *count = form->findChild<QLabel *>(QStringLiteral("Label9"));
    // Compares the whole list, so a second dialog that came up by then would fail here as well.
    QTRY_COMPARE_WITH_TIMEOUT(dialogs, QStringList{QStringLiteral("SQL Error: SQL logic error.")}, waitTime());
    // The list and the count show the rows that could be read, and nothing asks again.
    QTRY_COMPARE_WITH_TIMEOUT(count->text(), QString::number(failingRow - 1), waitTime());
    // The list takes in the rows read for the count as it scrolls to them.
    while (grid->model()->canFetchMore({}))
        grid->model()->fetchMore({});
    // The loop above ends because the model stops offering rows after the failure. With row 300
    // failing, 299 rows remain.
    QCOMPARE(grid->model()->rowCount(), failingRow - 1);
    // Another repaint is a fresh occasion to read the failing row; the number of dialogs must
    // still be one afterwards.
    grid->grab();
    QVERIFY(settle());
    QCOMPARE(dialogs.size(), 1);
}

void TestMainWindow::blobColumnsInTheListAreNotRead() {
    writeBreeds(QStringLiteral(R"(
        CREATE TABLE Rasse (ID INTEGER PRIMARY KEY, Rasse VARCHAR(80), FCI BLOB, Kuerzel VARBINARY(10),
                            Gruppe VARCHAR(40), Widerruf BOOLEAN, Image BLOB, Nomen BLOB);
        INSERT INTO Rasse VALUES (1, 'Beagle', 161, 'Bea', 'Jagende Hunde', 'N', NULL, NULL);
    )"));
    auto form = makeWindow();
    QVERIFY(form);
    auto *grid = form->findChild<DBGrid *>(QStringLiteral("DBGrid1"));
    // The row has to be read completely before the file is locked below.
    QTRY_COMPARE_WITH_TIMEOUT(form->findChild<QLabel *>(QStringLiteral("Label9"))->text(), QStringLiteral("1"),
                              waitTime());
    // Another program locks the file: painting the list must not need it.
    sqlite3 *locker = nullptr;
    QCOMPARE(sqlite3_open(m_dir->filePath(QStringLiteral("hunde.db")).toUtf8().constData(), &locker), SQLITE_OK);
    // The exclusive transaction keeps other connections from reading the file while it uses a
    // rollback journal. The deletion is undone by the ROLLBACK further down.
    QCOMPARE(sqlite3_exec(locker, "BEGIN EXCLUSIVE; DELETE FROM Rasse;", nullptr, nullptr, nullptr), SQLITE_OK);
    // The pattern matches a warning with any text, so a read that fails during the repaint and is
    // reported as a warning fails the test.
    QTest::failOnWarning(QRegularExpression(QStringLiteral(".")));
    grid->grab();
    sqlite3_exec(locker, "ROLLBACK;", nullptr, nullptr, nullptr);
    sqlite3_close(locker);
    QCOMPARE(grid->model()->index(0, 1).data().toString(), QStringLiteral("Beagle"));
    // A column declared as BLOB or VARBINARY shows this placeholder even where the stored value is
    // a number or text, here 161 and 'Bea'.
    QCOMPARE(grid->model()->index(0, 2).data().toString(), QStringLiteral("(BLOB)"));
    QCOMPARE(grid->model()->index(0, 3).data().toString(), QStringLiteral("(BLOB)"));
}

// Written out instead of using QTEST_MAIN so that the tests run under the program's own
// Application class, whose escapedFailures() one of them reads. It must exist before the first
// widget. The exit code is that of qExec(), which is 0 when no test failed.
int main(int argc, char **argv) {
    hunde::Application app(argc, argv);
    TestMainWindow test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_main_window.moc"
