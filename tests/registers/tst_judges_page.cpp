/*
 * Drives the judges page through clicks and keystrokes and checks that an edited row is never lost
 * or written by surprise: when it is posted, cancelled, kept or discarded. Each test builds a
 * RegisterWindow and a Judges object, which opens the tab, and then compares the grid, the query
 * and the database file, three places that hold the row separately. Typing changes the row in
 * memory at every keystroke, and only a post writes it to the file. To make a post fail, a second
 * connection takes the write lock with BEGIN IMMEDIATE and later gives it up with ROLLBACK. A
 * DialogAnswerer, created before the action, answers the dialogs and records them.
 */
#include "RegisterTestSupport.h"
#include "app/Application.h"
#include "data/Query.h"
#include "registers/JudgesPage.h"
#include "support/Waiting.h"
#include "widgets/DBEdit.h"
#include "widgets/DBNavigator.h"
#include "widgets/Design.h"

#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QToolButton>

using namespace hunde;
using namespace registers;

namespace {

using State = Query::EditState;

// In the order the page lists them, which puts "mücke" last because small letters come after
// capitals. Row 2 is "Müller Hans", the judge that many tests click. The table holds six rows, but
// only these five are listed.
const QStringList AllJudges{QStringLiteral("Abel Karl"), QStringLiteral("Müller Anna"), QStringLiteral("Müller Hans"),
                            QStringLiteral("Obermüller Eva"), QStringLiteral("mücke Lea")};
// The stored state of the judge in row 2 of the full list, read from the file and not from the
// page.
const QString MuellerHans = QStringLiteral("SELECT * FROM Richter WHERE ID = 1");
// Ordered by key so that two snapshots can be compared, and so that a newly added row comes last.
const QString WholeTable = QStringLiteral("SELECT * FROM Richter ORDER BY ID");

// The page as its user sees it.
struct Judges {
    // Finds the widgets by object name and then opens the page. Here the list is filled without
    // typing, unlike on the addresses page.
    explicit Judges(RegisterWindow &window)
        : query(window.find<Query>("ZQueryRichter"))
        , grid(window.find<DBGrid>("DBGridRichter"))
        , navigator(window.find<DBNavigator>("DBNavigatorRichter"))
        , filter(window.find<QLineEdit>("Edit1"))
        , verein(window.find<DBEdit>("DBEdit1"))
        , telefon(window.find<DBEdit>("DBEdit2"))
        , email(window.find<DBEdit>("DBEdit3")) {
        window.clickTab(QStringLiteral("Richter"));
    }

    // Joins name and first name, because two judges share the name "Müller". It reads the query's
    // rows, so the blank row that the grid shows for an empty list does not appear.
    QStringList listed() const {
        QStringList names;
        if (!query->isOpen())
            return names;
        const Field name = query->fieldByName(QStringLiteral("Name"));
        const Field vorname = query->fieldByName(QStringLiteral("Vorname"));
        for (int row = 0; row < query->fetchedCount(); ++row)
            names << query->valueAt(row, name).toString() + QLatin1Char(' ') + query->valueAt(row, vorname).toString();
        return names;
    }
    // Reads the current row as it stands in memory, so it includes changes that are not posted
    // yet.
    QString current(const char *column) const { return query->text(QLatin1String(column)); }
    // The grid keeps a selection of its own beside its current index and the query's position.
    // Tests compare them separately to see that they agree.
    QList<int> selectedRows() const {
        QList<int> rows;
        for (const QModelIndex &index : grid->selectionModel()->selectedRows())
            rows << index.row();
        return rows;
    }
    void click(DBNavigator::Button button) const { QTest::mouseClick(navigator->button(button), Qt::LeftButton); }

    Query *query;
    DBGrid *grid;
    DBNavigator *navigator;
    QLineEdit *filter;
    DBEdit *verein;
    DBEdit *telefon;
    DBEdit *email;
};

// Replaces a field's text as a user does: click into it, select everything, type.
void retype(QLineEdit *edit, const QString &text) {
    QTest::mouseClick(edit, Qt::LeftButton);
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    typeKeys(text);
}

// The moves and events that leave a changed row: each posts it first.
void leaveTheRow(RegisterWindow &window, const Judges &page, const QString &how) {
    // The names have to match those in the data table. QFAIL for an unknown one leaves only this
    // function; the calling test goes on with the failure recorded.
    if (how == QLatin1String("navigator next"))
        page.click(DBNavigator::Next);
    else if (how == QLatin1String("navigator post"))
        page.click(DBNavigator::Post);
    else if (how == QLatin1String("navigator insert"))
        page.click(DBNavigator::Insert);
    else if (how == QLatin1String("click on another row"))
        clickCell(page.grid, 3, 1);
    else if (how == QLatin1String("key down")) {
        // The change was typed into a form field, so the focus has to return to the grid first.
        // Clicking the same row is no move and posts nothing; the arrow key does.
        clickCell(page.grid, 2, 1);
        pressKey(Qt::Key_Down);
    } else if (how == QLatin1String("Insert key")) {
        // Same row again, only to give the grid the focus for the key.
        clickCell(page.grid, 2, 1);
        pressKey(Qt::Key_Insert);
    } else if (how == QLatin1String("filter keystroke")) {
        // One letter is enough: "A" leaves "Abel" as the only match, which is why the table
        // expects one row.
        QTest::mouseClick(page.filter, Qt::LeftButton);
        typeKeys(QStringLiteral("A"));
    } else if (how == QLatin1String("hiding the page"))
        window.clickTab(QStringLiteral("Rassen"));
    else if (how == QLatin1String("closing the window"))
        window.find<QAction>("MenuItem2")->trigger();
    else
        QFAIL("unknown way to leave the row");
}

} // namespace

// Slots ending in _data supply the rows for the slot they are named after. Each row runs with a
// window of its own, so a lock or a change in one does not reach the next.
class TestJudgesPage : public QObject {
    Q_OBJECT
private slots:
    void cleanup();

    void pageCarriesItsDesign();
    void nameFilterIsAPrefix_data();
    void nameFilterIsAPrefix();
    void changedRowIsPostedBeforeItIsLeft_data();
    void changedRowIsPostedBeforeItIsLeft();
    void newRowIsWrittenWithTheAssignedId_data();
    void newRowIsWrittenWithTheAssignedId();
    void deleteAsksFirst_data();
    void deleteAsksFirst();
    void deletingANewRowOnlyDropsIt();
    void escapeCancels_data();
    void escapeCancels();
    void leavingTheGrid_data();
    void leavingTheGrid();
    void newRowTakesWhatIsTypedIntoItsFields_data();
    void newRowTakesWhatIsTypedIntoItsFields();
    void heldNavigatorButtonShowsOneFailure();
    void closingWithAChangeThatCannotBeWritten_data();
    void closingWithAChangeThatCannotBeWritten();
    void fieldsTakeAtMostTheDeclaredLength();
    void typingKeepsTheCursorWhereItIs_data();
    void typingKeepsTheCursorWhereItIs();
    void openingACellEditsTheRow_data();
    void openingACellEditsTheRow();
    void openCellFollowsTheNavigator_data();
    void openCellFollowsTheNavigator();
};

// Runs after every test and every data row: a failure must have gone to the error dialog, even in
// the tests that provoke one.
void TestJudgesPage::cleanup() {
    QCOMPARE(Application::escapedFailures(), 0);
}

void TestJudgesPage::pageCarriesItsDesign() {
    RegisterWindow window;
    QVERIFY(window.ready);
    Judges page(window);
    auto *sheet = window.find<JudgesPage>("TabSheet3");
    QCOMPARE(window.form->PageControl1->currentWidget(), sheet);
    for (const char *name : {"Label4", "Edit1", "DBGridRichter", "DBNavigatorRichter", "Panel1", "Label1", "DBEdit1",
                             "Label2", "DBEdit2", "Label3", "DBEdit3"}) {
        // The pointer is tested before it is used, and the failing name is printed.
        auto *widget = window.find<QWidget>(name);
        QVERIFY2(widget && sheet->isAncestorOf(widget), name);
    }
    QStringList captions;
    for (const char *name : {"Label4", "Label1", "Label2", "Label3"})
        captions << window.find<QLabel>(name)->text();
    QCOMPARE(captions, (QStringList{QStringLiteral("Filtern nach Name :"), QStringLiteral("Verein :"),
                                    QStringLiteral("Telefon :"), QStringLiteral("E-Mail :")}));
    QCOMPARE(page.telefon->accessibleName(), QStringLiteral("Telefon"));

    // Where the design puts them, scaled to the screen, and how they follow a larger window.
    const double ppi = design::screenPpi(window.form.get());
    // Turns design units into pixels of this screen; the expected rectangles below are built from
    // it.
    auto scaled = [ppi](int value) { return design::scaled(value, ppi); };
    auto *panel = window.find<QWidget>("Panel1");
    auto *caption = window.find<QLabel>("Label4");
    // The page is 1442 x 772 units in the design; anchored edges keep their distances to the page's edges.
    auto check = [&] {
        // The grid keeps its width of 519 units and grows only downwards. The lambda reads the
        // sheet's size at each call, so it holds before and after the window is resized. A failed
        // comparison returns from the lambda only.
        QCOMPARE(page.grid->geometry(), QRect(0, scaled(56), scaled(519), sheet->height() - scaled(56) - scaled(82)));
        // The panel is tied to the right edge: its width stays 872 units, and its left edge moves
        // when the sheet gets wider.
        QCOMPARE(panel->geometry(), QRect(sheet->width() - scaled(42) - scaled(872), scaled(56), scaled(872),
                                          sheet->height() - scaled(56) - scaled(82)));
        QCOMPARE(page.navigator->geometry(),
                 QRect(scaled(16), sheet->height() - scaled(32) - scaled(31), scaled(301), scaled(31)));
        // The filter ends where the design puts it; where the screen's font is wider, its caption keeps clear.
        const QRect filter = page.filter->geometry();
        // Left edge and width are taken out of the comparison, because they vary with the
        // caption's font. What must hold is the right edge at 152 + 172 units; QRect::right() is
        // the last pixel inside, hence the - 1.
        QCOMPARE(QRect(0, filter.top(), filter.right(), filter.height()),
                 QRect(0, scaled(16), scaled(152) + scaled(172) - 1, scaled(28)));
        // Compares where the caption's text ends, not where the label ends, with the start of the
        // filter.
        QVERIFY(caption->x() + caption->fontMetrics().horizontalAdvance(caption->text()) < filter.left());
    };
    check();
    const QSize before = sheet->size();
    window.form->resize(window.form->size() + QSize(200, 100));
    // The new size reaches the sheet through events, so the second check has to wait for it.
    QTRY_COMPARE_WITH_TIMEOUT(sheet->size(), before + QSize(200, 100), waitTime());
    check();

    // Every bound column is as wide as its title and its widest value; the number column keeps its width.
    QCOMPARE(page.grid->columnWidthOf(0), scaled(40));
    // The widths depend on the font and the data, so the expected minimum is measured here instead
    // of being a fixed number.
    const QFontMetrics metrics(page.grid->font());
    for (int column = 0; column < 3; ++column) {
        // Starts with the title, so that a column whose values are all short still fits its
        // heading.
        int widest = metrics.horizontalAdvance(page.grid->model()->headerData(column, Qt::Horizontal).toString());
        for (int row = 0; row < page.grid->model()->rowCount(); ++row)
            widest = qMax(widest, metrics.horizontalAdvance(page.grid->model()->index(row, column).data().toString()));
        // Column 0 of the grid is the number column, so the model's column 0 is the grid's column
        // 1. The width must exceed the text, not just equal it, so that the text does not fill the
        // column to its edge.
        QVERIFY2(page.grid->columnWidthOf(column + 1) > widest, qPrintable(QString::number(column)));
    }

    page.grid->setFocus();
    QTRY_VERIFY_WITH_TIMEOUT(page.grid->hasFocus(), waitTime());
    // Six names for five stops: the ring closes at the grid. The filter comes after the fields,
    // and the navigator is left out.
    QCOMPARE(tabChain(sheet, page.grid, 6),
             (QStringList{QStringLiteral("DBGridRichter"), QStringLiteral("DBEdit1"), QStringLiteral("DBEdit2"),
                          QStringLiteral("DBEdit3"), QStringLiteral("Edit1"), QStringLiteral("DBGridRichter")}));

    // The fields show the current judge.
    clickCell(page.grid, 2, 1);
    // Proves that the fields follow the grid's current row.
    QCOMPARE(page.verein->text(), QStringLiteral("JGV Nord"));
    QCOMPARE(page.telefon->text(), QStringLiteral("0711 1"));
    QCOMPARE(page.email->text(), QStringLiteral("hans@example.org"));
}

void TestJudgesPage::nameFilterIsAPrefix_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("expected");

    using L = QStringList;
    // No key is pressed for this row, so it checks the list as the page opens it.
    QTest::newRow("nothing typed: every judge with a name") << "" << AllJudges;
    // "Mü" also finds "mücke", since the M is compared without regard to case.
    QTest::newRow("'Mü' begins the name")
        << QStringLiteral("Mü")
        << L{QStringLiteral("Müller Anna"), QStringLiteral("Müller Hans"), QStringLiteral("mücke Lea")};
    QTest::newRow("'mü', ASCII letters in any case")
        << QStringLiteral("mü")
        << L{QStringLiteral("Müller Anna"), QStringLiteral("Müller Hans"), QStringLiteral("mücke Lea")};
    // Case is folded for ASCII letters only, so the capital umlaut finds none of the three names.
    QTest::newRow("'MÜ': 'Ü' is not 'ü'") << "MÜ" << L{};
    QTest::newRow("'müller' inside a name does not count")
        << QStringLiteral("müller") << L{QStringLiteral("Müller Anna"), QStringLiteral("Müller Hans")};
    QTest::newRow("'Ober'") << QStringLiteral("Ober") << L{QStringLiteral("Obermüller Eva")};
    // The wildcard typed by the user is not escaped, so a leading "%" lifts the rule that the text
    // must begin the name, and "Obermüller" is found as well.
    QTest::newRow("'%' stands for anything")
        << QStringLiteral("%ller")
        << L{QStringLiteral("Müller Anna"), QStringLiteral("Müller Hans"), QStringLiteral("Obermüller Eva")};
    QTest::newRow("nothing matches") << "zzz" << L{};
}

void TestJudgesPage::nameFilterIsAPrefix() {
    QFETCH(QString, typed);
    QFETCH(QStringList, expected);
    RegisterWindow window;
    QVERIFY(window.ready);
    Judges page(window);

    QTest::mouseClick(page.filter, Qt::LeftButton);
    typeKeys(typed);
    QCOMPARE(page.listed(), expected);
    // The grid keeps one blank row for an empty list, so no match gives 1 and three matches give
    // 3.
    QCOMPARE(page.grid->model()->rowCount(), qMax(1, int(expected.size())));
    // Record numbers start at 1; 0 means that there is no current row.
    QCOMPARE(page.query->recordNo(), expected.isEmpty() ? 0 : 1);
    // The first row carries its running number; the blank row of an empty list none.
    QCOMPARE(hasDrawing(page.grid->grab().toImage(), numberCell(page.grid, 0)), !expected.isEmpty());
}

void TestJudgesPage::changedRowIsPostedBeforeItIsLeft_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("locked");
    QTest::addColumn<int>("rows");     // afterwards, when the post succeeded
    QTest::addColumn<int>("recordNo"); // likewise
    QTest::addColumn<int>("state");    // likewise

    // What each way of leaving leads to when the post succeeds. For a locked file the expectation
    // is the same for every way, so it stands in the test itself.
    struct Leave {
        const char *how;
        int rows;
        int recordNo;
        State state;
    };
    // Every case starts at record 3 of 5. Moving on gives 4; an insert puts a sixth row at
    // position 3; the filter "A" leaves one row at 1; a hidden page has no rows and no current
    // one, hence 0 and 0.
    const Leave leaves[] = {
        {"navigator next", 5, 4, State::Browse},     {"navigator post", 5, 3, State::Browse},
        {"navigator insert", 6, 3, State::Insert},   {"click on another row", 5, 4, State::Browse},
        {"key down", 5, 4, State::Browse},           {"Insert key", 6, 3, State::Insert},
        {"filter keystroke", 1, 1, State::Browse},   {"hiding the page", 0, 0, State::Browse},
        {"closing the window", 5, 3, State::Browse},
    };
    for (const Leave &leave : leaves) {
        // Runs each of the nine ways once with a writable and once with a locked file, eighteen
        // rows in all.
        for (bool locked : {false, true}) {
            // The state is passed as an int to match the type of the column declared above.
            QTest::addRow("%s%s", leave.how, locked ? ", file locked" : "")
                << leave.how << locked << leave.rows << leave.recordNo << int(leave.state);
        }
    }
}

// Changes a telephone number, leaves the row in the given way and checks that the change was
// written, or, with the file locked, that everything stayed as it was and can still be posted.
void TestJudgesPage::changedRowIsPostedBeforeItIsLeft() {
    QFETCH(QString, how);
    QFETCH(bool, locked);
    QFETCH(int, rows);
    QFETCH(int, recordNo);
    QFETCH(int, state);
    RegisterWindow window;
    QVERIFY(window.ready);
    Judges page(window);
    // Closing asks whether to discard the change that could not be written: keeping the window is the way back.
    DialogAnswerer answerer(how == QLatin1String("closing the window") ? DialogAnswerer::Answer::Cancel
                                                                       : DialogAnswerer::Answer::Ok);

    clickCell(page.grid, 2, 1);
    retype(page.telefon, QStringLiteral("0711 99"));
    QCOMPARE(page.query->editState(), State::Edit);
    // Typing changes only the row in memory.
    QCOMPARE(fileRows(window.datenFile(), MuellerHans),
             QStringList{QStringLiteral("1|Müller|Hans|JGV Nord|0711 1|hans@example.org")});

    // Another program writing to the file holds it locked: no busy time-out, the post fails at once.
    TestDatabase otherProgram(window.datenFile());
    // Done after the typing and before leaving, so it is the post that meets the lock.
    if (locked)
        EXEC(otherProgram, QStringLiteral("BEGIN IMMEDIATE"));
    leaveTheRow(window, page, how);

    if (!locked) {
        QCOMPARE(fileRows(window.datenFile(), MuellerHans),
                 QStringList{QStringLiteral("1|Müller|Hans|JGV Nord|0711 99|hans@example.org")});
        // The table Written names the columns that were written: only the changed one, so values
        // another program stored in other columns are not overwritten.
        QCOMPARE(fileRows(window.datenFile(), QStringLiteral("SELECT Col FROM Written")),
                 QStringList{QStringLiteral("Telefon")});
        QCOMPARE(page.query->fetchedCount(), rows);
        QCOMPARE(page.query->recordNo(), recordNo);
        QCOMPARE(int(page.query->editState()), state);
        // Closing goes through only because the post succeeded; every other way leaves the window
        // open.
        QCOMPARE(window.form->isVisible(), how != QLatin1String("closing the window"));
        // Hiding this page shows the next one, whose query must have been opened.
        if (how == QLatin1String("hiding the page"))
            QVERIFY(window.form->ZQueryRasse->isOpen());
        // Gives a queued failure the chance to appear before the list is expected to be empty.
        QCoreApplication::processEvents();
        QCOMPARE(answerer.failures, QStringList());
        return;
    }

    // The failure may be shown only after the action has returned, so its arrival is awaited.
    QTRY_COMPARE_WITH_TIMEOUT(answerer.failures, QStringList{QStringLiteral("SQL Error: database is locked.")},
                              waitTime());
    // The dialog took the activation; without it the later clicks and keys might not reach the
    // window.
    QVERIFY(window.reactivate());
    // Nothing moved, nothing was lost, nothing was written, and the window is still there.
    QCOMPARE(page.query->editState(), State::Edit);
    // Query, current index and selection are checked one by one. If the grid had moved on while
    // the query stayed, the next edit would go to another row than the one highlighted.
    QCOMPARE(page.query->recordNo(), 3);
    QCOMPARE(page.listed(), AllJudges);
    QCOMPARE(page.grid->currentIndex().row(), 2);
    QCOMPARE(page.selectedRows(), QList<int>{2});
    QCOMPARE(page.current("Name"), QStringLiteral("Müller"));
    QCOMPARE(page.telefon->text(), QStringLiteral("0711 99"));
    QCOMPARE(fileRows(window.datenFile(), MuellerHans),
             QStringList{QStringLiteral("1|Müller|Hans|JGV Nord|0711 1|hans@example.org")});
    QVERIFY(window.form->isVisible());
    // Leaving the page failed, showing the next one did not.
    if (how == QLatin1String("hiding the page"))
        QVERIFY(window.form->ZQueryRasse->isOpen());
    // Looks once more for late dialogs: one failed post must show one failure, not a second for
    // the same change.
    QCoreApplication::processEvents();
    QCOMPARE(answerer.failures.size(), 1);

    // Once the other program is done, the change is posted as it stands.
    EXEC(otherProgram, QStringLiteral("ROLLBACK"));
    // Needed when the page was hidden and does no harm otherwise. The edit has survived the change
    // of page, so the post can simply be repeated.
    window.clickTab(QStringLiteral("Richter"));
    page.click(DBNavigator::Post);
    QCOMPARE(fileRows(window.datenFile(), MuellerHans),
             QStringList{QStringLiteral("1|Müller|Hans|JGV Nord|0711 99|hans@example.org")});
    QCOMPARE(page.query->editState(), State::Browse);
}

void TestJudgesPage::newRowIsWrittenWithTheAssignedId_data() {
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("clickedRow");
    QTest::addColumn<int>("newRow");

    // An insert takes the place of the current row and pushes it down, so clicking row 1 gives new
    // row 1.
    QTest::newRow("navigator's insert: before the current row") << ""
                                                                << "navigator" << 1 << 1;
    QTest::newRow("Insert key: before the current row") << ""
                                                        << "Insert key" << 1 << 1;
    // Row 4 is the last of five; going down from it adds row 5 at the end.
    QTest::newRow("down arrow on the last row: appended") << ""
                                                          << "key down" << 4 << 5;
    // The blank row of the empty list is row 0, and the new row takes its place.
    QTest::newRow("down arrow in an empty list") << "zzz"
                                                 << "key down" << 0 << 0;
}

void TestJudgesPage::newRowIsWrittenWithTheAssignedId() {
    QFETCH(QString, filter);
    QFETCH(QString, how);
    QFETCH(int, clickedRow);
    QFETCH(int, newRow);
    RegisterWindow window;
    QVERIFY(window.ready);
    Judges page(window);
    DialogAnswerer answerer;
    QTest::mouseClick(page.filter, Qt::LeftButton);
    typeKeys(filter);
    // Taken from the query, because the grid counts the blank row: with "zzz" the query has 0 rows
    // and the grid 1. After the insert both cases give rows + 1.
    const int rows = page.query->fetchedCount();

    clickCell(page.grid, clickedRow, 1);
    if (how == QLatin1String("navigator"))
        page.click(DBNavigator::Insert);
    else
        pressKey(how == QLatin1String("key down") ? Qt::Key_Down : Qt::Key_Insert);
    QCOMPARE(page.query->editState(), State::Insert);
    QCOMPARE(page.grid->model()->rowCount(), rows + 1);
    QCOMPARE(page.grid->currentIndex().row(), newRow);
    // The fields beside the list already show the new row, so what is typed there cannot go to the
    // old neighbour.
    QCOMPARE(page.telefon->text(), QString());

    // Typing goes into the "Name" cell, the club into its field, and the first name into its cell, whose editor is
    // still open when the navigator (which takes no focus) posts.
    typeKeys(QStringLiteral("Neumann"));
    retype(page.verein, QStringLiteral("JGV Mitte"));
    clickCell(page.grid, newRow, 2);
    typeKeys(QStringLiteral("Nina"));
    // The focus is on an editor inside the grid, so the post below has to pick up text from a cell
    // that is still open.
    QVERIFY(page.grid->isAncestorOf(QApplication::focusWidget()));
    QCOMPARE(fileRows(window.datenFile(), QStringLiteral("SELECT count(*) FROM Richter")),
             QStringList{QStringLiteral("6")});
    page.click(DBNavigator::Post);

    // The engine assigned the key, and the row shows it where it was inserted.
    QCOMPARE(fileRows(window.datenFile(), QStringLiteral("SELECT * FROM Richter WHERE Name = 'Neumann'")),
             QStringList{QStringLiteral("7|Neumann|Nina|JGV Mitte|NULL|NULL")});
    QCOMPARE(page.query->editState(), State::Browse);
    // The row stays where it was inserted and is not sorted in or filtered out: "Neumann" remains
    // listed even under the filter "zzz".
    QCOMPARE(page.query->recordNo(), newRow + 1);
    QCOMPARE(page.grid->model()->index(newRow, 0).data().toString(), QStringLiteral("7"));
    QCOMPARE(page.grid->model()->index(newRow, 1).data().toString(), QStringLiteral("Neumann"));
    QCOMPARE(answerer.failures, QStringList());
}

void TestJudgesPage::deleteAsksFirst_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("deleted");

    using A = DialogAnswerer::Answer;
    // Asks the same three answers of both ways to delete, since button and key must behave alike.
    for (const char *how : {"navigator", "Ctrl+Delete"}) {
        // The answer travels as an int, the type declared for its column, and is turned back into
        // the enum in the test.
        QTest::addRow("%s, OK", how) << how << int(A::Ok) << true;
        QTest::addRow("%s, Cancel", how) << how << int(A::Cancel) << false;
        QTest::addRow("%s, Esc", how) << how << int(A::Escape) << false;
    }
}

// Deletes the row only after an OK; Cancel and Esc leave file, list and position untouched.
void TestJudgesPage::deleteAsksFirst() {
    QFETCH(QString, how);
    QFETCH(int, answer);
    QFETCH(bool, deleted);
    RegisterWindow window;
    QVERIFY(window.ready);
    Judges page(window);
    DialogAnswerer answerer{DialogAnswerer::Answer(answer)};

    clickCell(page.grid, 2, 1);
    // Created after the click, so the move to row 2 is not recorded and only moves caused by the
    // deletion count.
    QSignalSpy moves(page.query, &Query::currentRowChanged);
    if (how == QLatin1String("navigator"))
        page.click(DBNavigator::Delete);
    else
        pressKey(Qt::Key_Delete, Qt::ControlModifier);

    QCOMPARE(answerer.confirmations,
             QStringList{QStringLiteral("Confirmation / Delete record? / question / Cancel,OK / OK")});
    // The key is unique to this judge, so the file holds either one such row or none.
    QCOMPARE(fileRows(window.datenFile(), MuellerHans).size(), deleted ? 0 : 1);
    QCOMPARE(fileRows(window.datenFile(), QStringLiteral("SELECT count(*) FROM Richter")),
             QStringList{deleted ? QStringLiteral("5") : QStringLiteral("6")});
    QStringList expected = AllJudges;
    if (deleted)
        expected.removeOne(QStringLiteral("Müller Hans"));
    QCOMPARE(page.listed(), expected);
    // The row that took the deleted one's place is current, without a stop on the row above on the way.
    QCOMPARE(moves, deleted ? QList<QVariantList>{{2}} : QList<QVariantList>{});
    // The position is 3 either way: after the deletion "Obermüller Eva" moves up from row 3 to row
    // 2, otherwise "Müller Hans" is still there.
    QCOMPARE(page.query->recordNo(), 3);
    QCOMPARE(page.current("Vorname"), deleted ? QStringLiteral("Eva") : QStringLiteral("Hans"));
    QCOMPARE(page.selectedRows(), QList<int>{2});
    QCOMPARE(answerer.failures, QStringList());
}

// A new row exists only in memory, so deleting it takes it out of the list without touching the
// file.
void TestJudgesPage::deletingANewRowOnlyDropsIt() {
    RegisterWindow window;
    QVERIFY(window.ready);
    Judges page(window);
    DialogAnswerer answerer(DialogAnswerer::Answer::Ok);
    const QStringList before = fileRows(window.datenFile(), WholeTable);

    // The confirmation takes the focus from the grid: that must not drop the new row before it is deleted.
    clickCell(page.grid, 2, 1);
    pressKey(Qt::Key_Insert);
    pressKey(Qt::Key_Delete, Qt::ControlModifier);
    // The question is asked even for a row that was never posted.
    QCOMPARE(answerer.confirmations.size(), 1);
    QCOMPARE(page.listed(), AllJudges);
    QCOMPARE(page.query->editState(), State::Browse);
    QCOMPARE(fileRows(window.datenFile(), WholeTable), before);
}

void TestJudgesPage::escapeCancels_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("typed into a cell: Esc closes the cell, Esc again cancels") << "cell";
    QTest::newRow("typed into a field: Esc in the grid cancels") << "field";
    QTest::newRow("new row: Esc closes the cell, Esc again drops the row") << "new row";
}

// Esc works in two steps while a cell is open: the first closes the cell and restores its text,
// the second cancels the whole row. With no cell open one press is enough.
void TestJudgesPage::escapeCancels() {
    QFETCH(QString, how);
    RegisterWindow window;
    QVERIFY(window.ready);
    Judges page(window);
    DialogAnswerer answerer;
    const QStringList before = fileRows(window.datenFile(), WholeTable);

    clickCell(page.grid, 2, 1);
    if (how == QLatin1String("field")) {
        retype(page.telefon, QStringLiteral("999"));
        // Returns the focus to the grid on the same row without opening an editor, so the single
        // Esc after the branch cancels at once.
        clickCell(page.grid, 2, 1);
    } else {
        if (how == QLatin1String("new row"))
            pressKey(Qt::Key_Insert);
        typeKeys(QStringLiteral("X"));
        // The letter is already in the query's row while the editor is still open, so closing the
        // cell has to undo it there as well.
        QCOMPARE(page.current("Name"), QStringLiteral("X"));
        pressKey(Qt::Key_Escape);
        // The cell is back to what it showed before typing, the row is still being edited.
        QVERIFY(page.grid->hasFocus());
        // The text before typing was "Müller" in the existing row and empty in the new one.
        QCOMPARE(page.grid->model()->index(2, 1).data().toString(),
                 how == QLatin1String("cell") ? QStringLiteral("Müller") : QString());
        QVERIFY(page.query->isEditing());
    }
    // The only Esc for the field case, the second for the other two.
    pressKey(Qt::Key_Escape);

    QCOMPARE(page.query->editState(), State::Browse);
    QCOMPARE(page.listed(), AllJudges);
    // Also 3 for the dropped new row: it had been inserted at row 2, and "Müller Hans" moves back
    // to that place.
    QCOMPARE(page.query->recordNo(), 3);
    QCOMPARE(page.telefon->text(), QStringLiteral("0711 1"));
    QCOMPARE(page.grid->model()->index(2, 1).data().toString(), QStringLiteral("Müller"));
    QCOMPARE(fileRows(window.datenFile(), WholeTable), before);
    QCOMPARE(answerer.failures, QStringList());
}

void TestJudgesPage::leavingTheGrid_data() {
    QTest::addColumn<bool>("inserted");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("to");
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("state");

    // Moving to a field of the same row is still work on that row, so even an empty new row is
    // kept.
    QTest::newRow("untouched new row, to a field of the same row: stays") << true << ""
                                                                          << "DBEdit1" << 6 << int(State::Insert);
    // The filter is not part of the row. An untouched new row is dropped there, as there is
    // nothing to lose.
    QTest::newRow("untouched new row, to the filter: dropped") << true << ""
                                                               << "Edit1" << 5 << int(State::Browse);
    QTest::newRow("new row with text, to a field: stays") << true << "Neu"
                                                          << "DBEdit1" << 6 << int(State::Insert);
    // Once something has been typed, the row is kept even when the focus goes to the filter.
    QTest::newRow("new row with text, to the filter: stays") << true << "Neu"
                                                             << "Edit1" << 6 << int(State::Insert);
    QTest::newRow("changed row stays in edit, not posted") << false << "X"
                                                           << "DBEdit1" << 5 << int(State::Edit);
}

// Merely taking the focus out of the grid never writes to the file: the row is kept as it is or,
// if new and untouched, dropped.
void TestJudgesPage::leavingTheGrid() {
    QFETCH(bool, inserted);
    QFETCH(QString, typed);
    QFETCH(QString, to);
    QFETCH(int, rows);
    QFETCH(int, state);
    RegisterWindow window;
    QVERIFY(window.ready);
    Judges page(window);
    DialogAnswerer answerer;
    const QStringList before = fileRows(window.datenFile(), WholeTable);

    clickCell(page.grid, 2, 1);
    if (inserted)
        pressKey(Qt::Key_Insert);
    typeKeys(typed);
    // Looked up as QLineEdit because the target is either the plain filter or one of the bound
    // fields.
    auto *target = window.find<QLineEdit>(to.toLatin1().constData());
    QTest::mouseClick(target, Qt::LeftButton);
    QVERIFY(target->hasFocus());

    QCOMPARE(page.grid->model()->rowCount(), rows);
    QCOMPARE(int(page.query->editState()), state);
    // The same in every case: the new row sits at position 3, and when it is dropped "Müller Hans"
    // is there again.
    QCOMPARE(page.query->recordNo(), 3);
    if (!typed.isEmpty())
        QCOMPARE(page.current("Name"), typed);
    QCOMPARE(fileRows(window.datenFile(), WholeTable), before);
    QCOMPARE(answerer.failures, QStringList());
}

void TestJudgesPage::newRowTakesWhatIsTypedIntoItsFields_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("column");
    QTest::newRow("Verein") << "DBEdit1"
                            << "Verein";
    QTest::newRow("E-Mail") << "DBEdit3"
                            << "Email";
}

// Guards against the typed text landing in the row that was current before the insert.
void TestJudgesPage::newRowTakesWhatIsTypedIntoItsFields() {
    QFETCH(QString, field);
    QFETCH(QString, column);
    RegisterWindow window;
    QVERIFY(window.ready);
    Judges page(window);
    DialogAnswerer answerer;
    const QStringList before = fileRows(window.datenFile(), WholeTable);

    // Insert in the list, then a click into the field beside it and typing: the text is the new row's, not the
    // neighbour's.
    clickCell(page.grid, 2, 1);
    pressKey(Qt::Key_Insert);
    auto *edit = window.find<DBEdit>(field.toLatin1().constData());
    QTest::mouseClick(edit, Qt::LeftButton);
    typeKeys(QStringLiteral("Neuer Verein XYZ"));
    QCOMPARE(page.query->editState(), State::Insert);
    QCOMPARE(page.query->recordNo(), 3);
    page.click(DBNavigator::Post);

    QCOMPARE(page.query->editState(), State::Browse);
    // The table holds six rows and the engine gives the new one the key 7, so it can be picked out
    // by that key.
    QCOMPARE(fileRows(window.datenFile(), QStringLiteral("SELECT %1 FROM Richter WHERE ID = 7").arg(column)),
             QStringList{QStringLiteral("Neuer Verein XYZ")});
    QStringList after = fileRows(window.datenFile(), WholeTable);
    QCOMPARE(after.size(), before.size() + 1);
    // The new row has the highest key and therefore comes last; what is left must equal the table
    // before the insert.
    after.removeLast();
    QCOMPARE(after, before);
    // The neighbour still shows its own values.
    page.click(DBNavigator::Next);
    // The row was inserted in front of "Müller Hans", so one step forward reaches him.
    QCOMPARE(page.current("Name") + QLatin1Char(' ') + page.current("Vorname"), QStringLiteral("Müller Hans"));
    QCOMPARE(page.verein->text(), QStringLiteral("JGV Nord"));
    QCOMPARE(answerer.failures, QStringList());
}

// A navigator button repeats while it is held. Without a stop after the first failure, each repeat
// would try the post again and open another dialog.
void TestJudgesPage::heldNavigatorButtonShowsOneFailure() {
    RegisterWindow window;
    QVERIFY(window.ready);
    Judges page(window);
    DialogAnswerer answerer;
    clickCell(page.grid, 2, 1);
    retype(page.telefon, QStringLiteral("0711 99"));
    TestDatabase otherProgram(window.datenFile());
    EXEC(otherProgram, QStringLiteral("BEGIN IMMEDIATE"));

    // Held down: the button's first repeat posts the row, which fails.
    QToolButton *next = page.navigator->button(DBNavigator::Next);
    // An auto-repeating button emits clicked at every repeat, so the spy counts the attempts.
    const QSignalSpy clicks(next, &QToolButton::clicked);
    // Pressed but not released; the release follows further down, after the lock is gone.
    QTest::mousePress(next, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(answerer.failures, QStringList{QStringLiteral("SQL Error: database is locked.")},
                              waitTime());
    // The failure lets the button up, so that it repeats no more while it is held: one click, one failure.
    QTRY_VERIFY_WITH_TIMEOUT(!next->isDown(), waitTime());
    // Allows time for further repeats, which would show up in the count.
    QVERIFY(settle());
    QCOMPARE(clicks.count(), 1);
    // The other program is done while the button is still held: nothing walks on.
    EXEC(otherProgram, QStringLiteral("ROLLBACK"));
    QVERIFY(settle());
    // The button is already up, so letting go of the mouse must not count as a second click.
    QTest::mouseRelease(next, Qt::LeftButton);
    QVERIFY(settle());
    QCOMPARE(clicks.count(), 1);
    QCOMPARE(answerer.failures.size(), 1);
    // Still on the changed row with the edit pending: neither the failed attempt nor the end of
    // the lock moved or posted anything.
    QCOMPARE(page.query->recordNo(), 3);
    QCOMPARE(page.query->editState(), State::Edit);
    QCOMPARE(fileRows(window.datenFile(), MuellerHans),
             QStringList{QStringLiteral("1|Müller|Hans|JGV Nord|0711 1|hans@example.org")});

    // The next press is a click of its own again.
    QVERIFY(window.reactivate());
    page.click(DBNavigator::Next);
    // The same button now posts first and then moves from record 3 to 4.
    QCOMPARE(page.query->recordNo(), 4);
    QCOMPARE(fileRows(window.datenFile(), MuellerHans),
             QStringList{QStringLiteral("1|Müller|Hans|JGV Nord|0711 99|hans@example.org")});
}

// Esc has to mean the same as Cancel, so that dismissing the question cannot throw away the
// change.
void TestJudgesPage::closingWithAChangeThatCannotBeWritten_data() {
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("closes");
    QTest::newRow("OK discards the change and closes") << int(DialogAnswerer::Answer::Ok) << true;
    QTest::newRow("Cancel keeps the window") << int(DialogAnswerer::Answer::Cancel) << false;
    QTest::newRow("Esc keeps the window") << int(DialogAnswerer::Answer::Escape) << false;
}

// Closing tries to post first. Only when that fails is the user asked whether to close and lose
// the change.
void TestJudgesPage::closingWithAChangeThatCannotBeWritten() {
    QFETCH(int, answer);
    QFETCH(bool, closes);
    RegisterWindow window;
    QVERIFY(window.ready);
    Judges page(window);
    DialogAnswerer answerer{DialogAnswerer::Answer(answer)};
    const QStringList before = fileRows(window.datenFile(), WholeTable);
    clickCell(page.grid, 2, 1);
    retype(page.telefon, QStringLiteral("0711 99"));
    TestDatabase otherProgram(window.datenFile());
    EXEC(otherProgram, QStringLiteral("BEGIN IMMEDIATE"));

    window.find<QAction>("MenuItem2")->trigger();
    // The failure first, then the question.
    QCOMPARE(answerer.shown, (QStringList{QStringLiteral("failure"), QStringLiteral("confirmation")}));
    QCOMPARE(answerer.failures, QStringList{QStringLiteral("SQL Error: database is locked.")});
    QCOMPARE(
        answerer.confirmations,
        QStringList{QStringLiteral("Confirmation / The change could not be saved. Close and discard it? / question / "
                                   "Cancel,OK / Cancel")});
    // Both dialogs were answered while the action ran, so the window's state is already decided
    // here.
    QCOMPARE(window.form->isVisible(), !closes);
    // Released before the window is destroyed or closed again. In the discard case a late attempt
    // to write would now succeed and be seen in the file.
    EXEC(otherProgram, QStringLiteral("ROLLBACK"));

    if (closes) {
        // Nothing of the discarded change is written, not even when the window goes.
        window.form.reset();
        QCOMPARE(fileRows(window.datenFile(), WholeTable), before);
        return;
    }
    // Cancel leaves the edit as it was: same row, same text, nothing written.
    QCOMPARE(page.query->editState(), State::Edit);
    QCOMPARE(page.query->recordNo(), 3);
    QCOMPARE(page.telefon->text(), QStringLiteral("0711 99"));
    QCOMPARE(fileRows(window.datenFile(), WholeTable), before);
    // Once the file can be written, closing posts the change.
    window.find<QAction>("MenuItem2")->trigger();
    QVERIFY(!window.form->isVisible());
    QCOMPARE(fileRows(window.datenFile(), MuellerHans),
             QStringList{QStringLiteral("1|Müller|Hans|JGV Nord|0711 99|hans@example.org")});
    // Still the one failure from the locked attempt; the second closing added none.
    QCOMPARE(answerer.failures.size(), 1);
}

void TestJudgesPage::fieldsTakeAtMostTheDeclaredLength() {
    RegisterWindow window;
    QVERIFY(window.ready);
    // The engine does not enforce declared lengths: another program stored a longer address.
    const QString longAddress = QString(85, QLatin1Char('a')) + QStringLiteral("@example.org");
    TestDatabase otherProgram(window.datenFile());
    // Written before the page is opened, so that its query already reads the long value. The
    // address has 85 + 12 = 97 characters.
    EXEC(otherProgram, QStringLiteral("UPDATE Richter SET Email = ? WHERE ID = 3"), {longAddress});
    Judges page(window);

    // Key 3 belongs to "Abel", the first row and so the current one without a click.
    QCOMPARE(page.current("Name"), QStringLiteral("Abel"));
    // The limit comes from the declared length of the column and applies to typing, not to a value
    // that is already stored.
    QCOMPARE(page.verein->maxLength(), 80);
    QCOMPARE(page.telefon->maxLength(), 30);
    // Shown whole all the same.
    QCOMPARE(page.email->text(), longAddress);

    // 35 digits are typed and the field takes the first 30; field and row must agree on that.
    retype(page.telefon, QString(35, QLatin1Char('7')));
    QCOMPARE(page.telefon->text(), QString(30, QLatin1Char('7')));
    QCOMPARE(page.current("Telefon"), QString(30, QLatin1Char('7')));

    clickCell(page.grid, 0, 1);
    // A cell has the same kind of limit as a field: of 45 letters 40 stay.
    typeKeys(QString(45, QLatin1Char('n')));
    // The editor exists only while the cell is open, so it is reached through the focus.
    auto *cell = qobject_cast<QLineEdit *>(QApplication::focusWidget());
    QVERIFY(cell && page.grid->isAncestorOf(cell));
    QCOMPARE(cell->text(), QString(40, QLatin1Char('n')));
    QCOMPARE(page.current("Name"), QString(40, QLatin1Char('n')));
}

void TestJudgesPage::typingKeepsTheCursorWhereItIs_data() {
    QTest::addColumn<QString>("where");
    QTest::newRow("bound text field") << "field";
    QTest::newRow("cell of the grid") << "cell";
    QTest::newRow("number cell") << "ID";
}

void TestJudgesPage::typingKeepsTheCursorWhereItIs() {
    QFETCH(QString, where);
    RegisterWindow window;
    QVERIFY(window.ready);
    Judges page(window);

    // What is typed goes into the row at every keystroke; it must not come back into the field under the cursor.
    if (where == QLatin1String("field"))
        QTest::mouseClick(page.telefon, Qt::LeftButton);
    else
        clickCell(page.grid, 2, where == QLatin1String("ID") ? 0 : 1);
    typeKeys(QStringLiteral("12"));
    pressKey(Qt::Key_Home);
    // Typed at the start, giving "03412". If the row wrote its text back after each key, the
    // cursor would jump to the end after the 0 and the result would be "01234".
    typeKeys(QStringLiteral("034"));
    auto *edit = qobject_cast<QLineEdit *>(QApplication::focusWidget());
    QVERIFY(edit);
    QCOMPARE(edit->text(), QStringLiteral("03412"));
    const QString column = where == QLatin1String("field") ? QStringLiteral("Telefon")
                           : where == QLatin1String("ID")  ? QStringLiteral("ID")
                                                           : QStringLiteral("Name");
    // The number column holds 3412 while its editor still shows "03412": the zero is lost in the
    // value, and copying that back into the editor would delete a character under the user's
    // hands.
    QCOMPARE(page.query->text(column), where == QLatin1String("ID") ? QStringLiteral("3412") : QStringLiteral("03412"));
}

void TestJudgesPage::openingACellEditsTheRow_data() {
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("state");
    QTest::addColumn<QString>("buttons"); // first prior next last insert delete edit post cancel refresh

    // With a row in edit the edit button is off and post and cancel are on. The remaining seven
    // are enabled, as row 2 has neighbours on both sides.
    QTest::newRow("F2") << ""
                        << "F2" << int(State::Edit) << "1111110111";
    QTest::newRow("double click") << ""
                                  << "double click" << int(State::Edit) << "1111110111";
    // Next and last are off in this case, as nothing follows the only row, but first and prior
    // stay enabled.
    QTest::newRow("F2 in an empty list adds the row") << "zzz"
                                                      << "F2" << int(State::Insert) << "1100110111";
}

void TestJudgesPage::openingACellEditsTheRow() {
    QFETCH(QString, filter);
    QFETCH(QString, how);
    QFETCH(int, state);
    QFETCH(QString, buttons);
    RegisterWindow window;
    QVERIFY(window.ready);
    Judges page(window);
    DialogAnswerer answerer;
    QTest::mouseClick(page.filter, Qt::LeftButton);
    typeKeys(filter);
    // With a filter the list is empty, and only the blank row 0 can be clicked.
    const int row = filter.isEmpty() ? 2 : 0;

    clickCell(page.grid, row, 1);
    if (how == QLatin1String("F2"))
        pressKey(Qt::Key_F2);
    else
        QTest::mouseDClick(page.grid->viewport(), Qt::LeftButton, {},
                           page.grid->visualRect(page.grid->model()->index(row, 1)).center());
    // The editor has the focus, so the cell is really open and not just selected.
    QVERIFY(page.grid->isAncestorOf(QApplication::focusWidget()));
    QCOMPARE(int(page.query->editState()), state);
    QString shown;
    // Builds one digit per button in the enum's order, which is the order of the digits in the
    // table.
    for (int b = 0; b < DBNavigator::ButtonCount; ++b)
        shown += page.navigator->button(DBNavigator::Button(b))->isEnabled() ? QLatin1Char('1') : QLatin1Char('0');
    QCOMPARE(shown, buttons);

    // What is typed into the open cell is posted with the row.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_End);
    // After End the letter is appended instead of replacing a selection, so "Müller" becomes
    // "Müllerx". The new row had no name and becomes "x".
    typeKeys(QStringLiteral("x"));
    page.click(DBNavigator::Post);
    // The query below finds the written row by its final x, whether it is the changed judge or the
    // new one with key 7.
    const QString written = filter.isEmpty() ? QStringLiteral("1|Müllerx|Hans") : QStringLiteral("7|x|NULL");
    QCOMPARE(fileRows(window.datenFile(), QStringLiteral("SELECT ID, Name, Vorname FROM Richter WHERE Name LIKE '%x'")),
             QStringList{written});
    QCOMPARE(answerer.failures, QStringList());
}

void TestJudgesPage::openCellFollowsTheNavigator_data() {
    QTest::addColumn<int>("button");
    QTest::addColumn<int>("recordNo");
    QTest::addColumn<int>("rows");

    // Starting from record 3 of 5: next leads to 4, first to 1, and insert puts a sixth row at
    // position 3.
    QTest::newRow("next") << int(DBNavigator::Next) << 4 << 5;
    QTest::newRow("first") << int(DBNavigator::First) << 1 << 5;
    QTest::newRow("insert") << int(DBNavigator::Insert) << 3 << 6;
}

void TestJudgesPage::openCellFollowsTheNavigator() {
    QFETCH(int, button);
    QFETCH(int, recordNo);
    QFETCH(int, rows);
    RegisterWindow window;
    QVERIFY(window.ready);
    Judges page(window);
    DialogAnswerer answerer;

    // The navigator takes no focus: its move leaves the cell editor open until the grid follows the query.
    clickCell(page.grid, 2, 1);
    typeKeys(QStringLiteral("Meier"));
    page.click(DBNavigator::Button(button));

    // The text from the open cell was posted before the move, so it belongs to "Müller Hans" and
    // not to the row reached.
    QCOMPARE(fileRows(window.datenFile(), MuellerHans),
             QStringList{QStringLiteral("1|Meier|Hans|JGV Nord|0711 1|hans@example.org")});
    QCOMPARE(page.query->recordNo(), recordNo);
    QCOMPARE(page.query->fetchedCount(), rows);
    // The grid counts from 0 and the query from 1; current index and selection must both have
    // followed.
    QCOMPARE(page.grid->currentIndex().row(), recordNo - 1);
    QCOMPARE(page.selectedRows(), QList<int>{recordNo - 1});
    // The editor is closed and the grid itself has the focus, so further typing cannot go into a
    // cell left open on the old row.
    QCOMPARE(QApplication::focusWidget(), page.grid);
    QCOMPARE(answerer.failures, QStringList());
}

int main(int argc, char **argv) {
    // The program's application: failures reach its error dialog, as in the running program.
    Application app(argc, argv);
    // Needs the application above, since its tests create widgets. The result of qExec becomes the
    // exit code, which is not 0 when a test failed.
    TestJudgesPage test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_judges_page.moc"
