/*
 * Drives the addresses page of the main window with simulated clicks and keystrokes, then compares
 * the widgets, the query's state and the rows in the database file. Every test builds its own
 * RegisterWindow, checks that it is ready, and wraps it in an Addresses object, which looks up the
 * widgets and opens the tab. Where a dialog may appear, a DialogAnswerer has to exist before the
 * action that raises it, because it answers the dialog and records its text. A pending change
 * lives in the query's current row until it is posted, so tests read the file separately from the
 * page to tell the two apart.
 */
#include "RegisterTestSupport.h"
#include "app/Application.h"
#include "data/Query.h"
#include "registers/AddressesPage.h"
#include "support/Waiting.h"
#include "widgets/DBCheckBox.h"
#include "widgets/DBEdit.h"
#include "widgets/DBNavigator.h"
#include "widgets/Design.h"

#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyleOptionButton>
#include <QToolButton>

using namespace hunde;
using namespace registers;

namespace {

using State = Query::EditState;

// Taken before and after an action to show that nothing was written. The order by key makes the
// two lists comparable row by row.
const QString WholeTable = QStringLiteral("SELECT * FROM Adressen ORDER BY ID");

// The page as its user sees it.
struct Addresses {
    // Looks the widgets up by object name before the tab is clicked, so they have to exist as soon
    // as the window does, not only once the page is shown.
    explicit Addresses(RegisterWindow &window)
        : query(window.find<Query>("ZQueryAdressen"))
        , grid(window.find<DBGrid>("DBGrid2"))
        , navigator(window.find<DBNavigator>("DBNavigator2"))
        , filter(window.find<QLineEdit>("Edit3"))
        , checkBox(window.find<DBCheckBox>("DBCheckBox2")) {
        window.clickTab(QStringLiteral("Adressen"));
        // Ten fields, DBEdit4 to DBEdit13, land at indexes 0 to 9. A field that is not found adds
        // a null pointer, so the ones after it keep their index.
        for (int i = 4; i <= 13; ++i)
            edits << window.form->findChild<DBEdit *>(QStringLiteral("DBEdit%1").arg(i));
    }

    // Reads the names from the query instead of the grid, because the grid shows a blank row for
    // an empty result. A closed query and an open one without matches both give an empty list; a
    // test that needs the difference asks isOpen().
    QStringList listed() const {
        QStringList names;
        if (!query->isOpen())
            return names;
        const Field name = query->fieldByName(QStringLiteral("Name"));
        for (int row = 0; row < query->fetchedCount(); ++row)
            names << query->valueAt(row, name).toString();
        return names;
    }
    // The click gives the filter the focus that the keystrokes need. Nothing is selected first, so
    // the text is added to what is already there: "e" followed by "r" leaves "er".
    void typeFilter(const QString &text) const {
        QTest::mouseClick(filter, Qt::LeftButton);
        typeKeys(text);
    }
    // Takes the number from the object name, 4 to 13; edit(10) is edits[6]. A number outside that
    // range would index past the list.
    DBEdit *edit(int number) const { return edits[number - 4]; }
    void click(DBNavigator::Button button) const { QTest::mouseClick(navigator->button(button), Qt::LeftButton); }
    // Clicks the middle of the box as the current style places it. A click without a position
    // would hit the middle of the whole widget, which need not lie on the box.
    void clickCheckBox() const {
        QStyleOptionButton option;
        // The style works out the box from the widget's size and layout direction, which the
        // option has to carry.
        option.initFrom(checkBox);
        const QPoint box = checkBox->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, checkBox).center();
        QTest::mouseClick(checkBox, Qt::LeftButton, {}, box);
    }

    Query *query;
    DBGrid *grid;
    DBNavigator *navigator;
    QLineEdit *filter;
    DBCheckBox *checkBox;
    // In the order of the object names, which edit() relies on.
    QList<DBEdit *> edits;
};

// Replaces the text instead of adding to it, unlike typeFilter: Ctrl+A selects the old value, so
// the first key overwrites it.
void retype(QLineEdit *edit, const QString &text) {
    QTest::mouseClick(edit, Qt::LeftButton);
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    typeKeys(text);
}

} // namespace

// Qt Test runs the private slots in the order of their declaration. A slot whose name ends in
// _data fills the table for the slot of the same name without the ending, which then runs once per
// row.
class TestAddressesPage : public QObject {
    Q_OBJECT
private slots:
    void cleanup();

    void pageCarriesItsDesign();
    void listIsEmptyUntilSomethingIsTyped();
    void nameFilterContainsTheText_data();
    void nameFilterContainsTheText();
    void gridNeverEdits_data();
    void gridNeverEdits();
    void escapeInTheGridCancelsTheForm();
    void longTextShowsItsPlaceholder();
    void checkBoxWritesWhenClicked_data();
    void checkBoxWritesWhenClicked();
    void newAddressThroughTheFormAndDeletedAgain();
    void pendingChangeIsPostedBeforeTheFilterRuns_data();
    void pendingChangeIsPostedBeforeTheFilterRuns();
};

// Qt Test calls this after each test function and after each row of a data table, so a failure
// that got past the error dialog makes a test fail even if its own comparisons passed.
void TestAddressesPage::cleanup() {
    QCOMPARE(Application::escapedFailures(), 0);
}

void TestAddressesPage::pageCarriesItsDesign() {
    RegisterWindow window;
    QVERIFY(window.ready);
    Addresses page(window);
    auto *sheet = window.find<AddressesPage>("TabSheet4");
    // Shows that the click on the tab in the constructor of Addresses really reached this page.
    QCOMPARE(window.form->PageControl1->currentWidget(), sheet);
    // Finding a widget in the window is not enough: it must also lie inside this sheet. The name
    // is printed when the check fails.
    for (const char *name : {"Label11", "Edit3", "DBGrid2", "DBNavigator2", "ScrollBox1", "Panel3", "DBCheckBox2"}) {
        auto *widget = window.find<QWidget>(name);
        QVERIFY2(widget && sheet->isAncestorOf(widget), name);
    }
    QStringList bound;
    // Fixes which column each number stands for. Other tests build on it: edit(4) is the name,
    // edit(8) the town, edit(9) the country and edit(10) the telephone number.
    for (DBEdit *edit : page.edits) {
        QVERIFY(edit);
        bound << edit->dataField();
    }
    QCOMPARE(bound, (QStringList{QStringLiteral("Name"), QStringLiteral("Vorname"), QStringLiteral("Strasse"),
                                 QStringLiteral("PLZ"), QStringLiteral("Ort"), QStringLiteral("Land"),
                                 QStringLiteral("Telefon"), QStringLiteral("Mobil"), QStringLiteral("EMail"),
                                 QStringLiteral("Jagdscheinnummer")}));
    QCOMPARE(page.checkBox->dataField(), QStringLiteral("Jagdschein"));
    QCOMPARE(page.checkBox->text(), QStringLiteral("Jagdscheinihaber :"));

    // The check box's caption stands at the left of its box.
    QStyleOptionButton option;
    option.initFrom(page.checkBox);
    const QRect box = page.checkBox->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, page.checkBox);
    const QRect caption = page.checkBox->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, page.checkBox);
    QVERIFY(caption.right() <= box.left());

    // Every caption of the form ends clear of its field, and the check box shows its whole caption.
    const QList<QLabel *> labels = window.find<QWidget>("Panel3")->findChildren<QLabel *>();
    // As many captions as there are bound text fields. Without the count, an empty list would let
    // the loop below pass without checking anything.
    QCOMPARE(labels.size(), 10);
    for (QLabel *label : labels) {
        // Measures the text itself, since a label's own width says nothing about where its text
        // ends. The buddy is tested first because it is dereferenced right after.
        QVERIFY2(label->buddy() &&
                     label->x() + label->fontMetrics().horizontalAdvance(label->text()) < label->buddy()->x(),
                 qPrintable(label->text()));
    }
    QVERIFY(page.checkBox->width() >= page.checkBox->sizeHint().width());

    const double ppi = design::screenPpi(window.form.get());
    // Each distance is converted on its own and the pixels are then added, because rounding a sum
    // once can give another result than rounding its parts.
    auto scaled = [ppi](int value) { return design::scaled(value, ppi); };
    // The page is 1442 x 772 units in the design; anchored edges keep their distances to the page's edges.
    QCOMPARE(page.grid->geometry(),
             QRect(scaled(10), scaled(60), scaled(519), sheet->height() - scaled(60) - scaled(66)));
    // Hangs from the lower edge: its top is the sheet's height less the gap of 8 and its own
    // height of 41 units.
    QCOMPARE(page.navigator->geometry(),
             QRect(scaled(10), sheet->height() - scaled(8) - scaled(41), scaled(471), scaled(41)));
    // Column 0 is the number column here; the bound columns follow from 1.
    QList<int> widths;
    for (int column = 0; column < 4; ++column)
        widths << page.grid->columnWidthOf(column);
    QCOMPARE(widths, (QList<int>{scaled(50), scaled(44), scaled(150), scaled(150)}));
    // The bound columns keep between 12 and 250 units however they are dragged.
    page.grid->horizontalHeader()->resizeSection(1, 2000);
    page.grid->horizontalHeader()->resizeSection(2, 1);
    // The header's sections do not count the number column, so section 1 is column 2 here and
    // section 2 is column 3. The 2000 pixels asked for end at 250 units, the single pixel at 12.
    QCOMPARE(page.grid->columnWidthOf(2), scaled(250));
    QCOMPARE(page.grid->columnWidthOf(3), scaled(12));

    // The form scrolls by the part of the panel that reaches below the scrolling area.
    auto *scrollBox = window.find<QScrollArea>("ScrollBox1");
    QCOMPARE(scrollBox->geometry(), QRect(scaled(530), scaled(60), sheet->width() - scaled(530) - scaled(38),
                                          sheet->height() - scaled(60) - scaled(66)));
    // The scroll range depends on the layout, which may settle only after events have run, hence
    // the wait.
    QTRY_VERIFY_WITH_TIMEOUT(scrollBox->verticalScrollBar()->maximum() > 0, waitTime());

    page.filter->setFocus();
    // Focus arrives only once the window system has made the window active, so the walk along the
    // tab order must not start before.
    QTRY_VERIFY_WITH_TIMEOUT(page.filter->hasFocus(), waitTime());
    // Fourteen names for thirteen stops: the walk ends where it began, which proves that the order
    // is a closed ring. The navigator is not in it, and the check box comes before the last field.
    QCOMPARE(tabChain(sheet, page.filter, 14),
             (QStringList{QStringLiteral("Edit3"), QStringLiteral("DBGrid2"), QStringLiteral("DBEdit4"),
                          QStringLiteral("DBEdit5"), QStringLiteral("DBEdit6"), QStringLiteral("DBEdit7"),
                          QStringLiteral("DBEdit8"), QStringLiteral("DBEdit9"), QStringLiteral("DBEdit10"),
                          QStringLiteral("DBEdit11"), QStringLiteral("DBEdit12"), QStringLiteral("DBCheckBox2"),
                          QStringLiteral("DBEdit13"), QStringLiteral("Edit3")}));
}

// The query stays closed until the first keystroke. After that it stays open: emptying the filter
// widens the list instead of closing it.
void TestAddressesPage::listIsEmptyUntilSomethingIsTyped() {
    RegisterWindow window;
    QVERIFY(window.ready);
    Addresses page(window);

    QVERIFY(!page.query->isOpen());
    // A closed query gives the grid no rows at all, whereas an open one without a match gives it a
    // single blank row.
    QCOMPARE(page.grid->model()->rowCount(), 0);
    // One digit per button, 1 for enabled. With no open query none of the ten can be used, not
    // even insert.
    QCOMPARE(navigatorState(page.navigator), QStringLiteral("0000000000"));
    QCOMPARE(page.edit(4)->text(), QString());
    QVERIFY(page.edit(4)->isReadOnly());

    page.typeFilter(QStringLiteral("m"));
    // The filter looks anywhere in the name and ignores the case of ASCII letters, so "m" finds
    // the capital in "Müller" and the small letter in "Obermüller".
    QCOMPARE(page.listed(), (QStringList{QStringLiteral("Müller"), QStringLiteral("Obermüller")}));
    QCOMPARE(page.edit(4)->text(), QStringLiteral("Müller"));
    QCOMPARE(page.edit(8)->text(), QStringLiteral("Stuttgart"));
    // With a current row the fields accept input. It is the first of two rows in browse state, so
    // first and prior are off, and so are post and cancel, as nothing is pending.
    QVERIFY(!page.edit(4)->isReadOnly());
    // first prior next last insert delete edit post cancel refresh
    QCOMPARE(navigatorState(page.navigator), QStringLiteral("0011111001"));

    // Cleared again: every address with a name.
    pressKey(Qt::Key_Backspace);
    QCOMPARE(page.listed(),
             (QStringList{QStringLiteral("Abel"), QStringLiteral("Müller"), QStringLiteral("Obermüller")}));
}

// The expectations follow SQLite's LIKE, which folds the case of ASCII letters only and treats "_"
// and "%" as wildcards.
void TestAddressesPage::nameFilterContainsTheText_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("expected");

    using L = QStringList;
    QTest::newRow("'Mül' inside a name, ASCII 'M' as 'm'")
        << QStringLiteral("Mül") << L{QStringLiteral("Müller"), QStringLiteral("Obermüller")};
    // The M and the L would match in either case, but "Ü" and "ü" count as different characters,
    // so nothing is found.
    QTest::newRow("'MÜL': 'Ü' is not 'ü'") << "MÜL" << L{};
    QTest::newRow("'ABEL'") << QStringLiteral("ABEL") << L{QStringLiteral("Abel")};
    // The wildcard is passed on as typed, not escaped: "_" stands for the "A" of "Abel".
    QTest::newRow("'_' is any one character") << QStringLiteral("_bel") << L{QStringLiteral("Abel")};
}

void TestAddressesPage::nameFilterContainsTheText() {
    QFETCH(QString, typed);
    QFETCH(QStringList, expected);
    RegisterWindow window;
    QVERIFY(window.ready);
    Addresses page(window);

    page.typeFilter(typed);
    QCOMPARE(page.listed(), expected);
    // An empty result still shows one blank row: no match gives max(1, 0) = 1, two matches give 2.
    QCOMPARE(page.grid->model()->rowCount(), qMax(1, int(expected.size())));
    // Looks at the painted picture of the first number cell: it has a number for a real row and
    // stays blank for the row of an empty list.
    QCOMPARE(hasDrawing(page.grid->grab().toImage(), numberCell(page.grid, 0)), !expected.isEmpty());
}

// These keys insert, delete, append or open a cell in the judges' grid. Here the grid is for
// choosing a row only, and changes go through the form and the navigator.
void TestAddressesPage::gridNeverEdits_data() {
    QTest::addColumn<QString>("keys");
    QTest::newRow("Insert") << "Insert";
    QTest::newRow("Ctrl+Delete") << "Ctrl+Delete";
    QTest::newRow("down arrow on the last row") << "Down";
    QTest::newRow("typing") << "x";
    QTest::newRow("F2") << "F2";
}

void TestAddressesPage::gridNeverEdits() {
    QFETCH(QString, keys);
    RegisterWindow window;
    QVERIFY(window.ready);
    Addresses page(window);
    // Answers OK, so that if a delete were asked for by mistake it would go through and show up in
    // the file.
    DialogAnswerer answerer(DialogAnswerer::Answer::Ok);
    const QStringList before = fileRows(window.datenFile(), WholeTable);
    page.typeFilter(QStringLiteral("e"));
    QCOMPARE(page.listed(),
             (QStringList{QStringLiteral("Abel"), QStringLiteral("Müller"), QStringLiteral("Obermüller")}));

    // Row 2 is the last of three, so the down arrow has no row to go to. Rows count from 0 and
    // recordNo from 1, hence 3.
    clickCell(page.grid, 2, 1);
    QCOMPARE(page.query->recordNo(), 3);
    // The other entries are names of keys, split by QKeySequence into key and modifiers:
    // "Ctrl+Delete" becomes Delete with Control.
    if (keys == QLatin1String("x"))
        typeKeys(keys);
    else
        pressKey(QKeySequence::fromString(keys)[0].key(), QKeySequence::fromString(keys)[0].keyboardModifiers());

    QCOMPARE(page.listed(),
             (QStringList{QStringLiteral("Abel"), QStringLiteral("Müller"), QStringLiteral("Obermüller")}));
    QCOMPARE(page.query->editState(), State::Browse);
    QCOMPARE(page.query->recordNo(), 3);
    // No cell editor took the focus.
    QCOMPARE(QApplication::focusWidget(), page.grid);
    // Ctrl+Delete does not even ask.
    QCOMPARE(answerer.confirmations, QStringList());
    QCOMPARE(fileRows(window.datenFile(), WholeTable), before);
}

// A change typed into a form field belongs to the query's current row, so Esc pressed in the grid
// gives up that change too.
void TestAddressesPage::escapeInTheGridCancelsTheForm() {
    RegisterWindow window;
    QVERIFY(window.ready);
    Addresses page(window);
    const QStringList before = fileRows(window.datenFile(), WholeTable);
    page.typeFilter(QStringLiteral("e"));
    clickCell(page.grid, 1, 1);
    retype(page.edit(10), QStringLiteral("0711 42"));
    QCOMPARE(page.query->editState(), State::Edit);

    // Brings the focus back to the grid on the same row. Another row would be a move, and that
    // would post the change before Esc could cancel it.
    clickCell(page.grid, 1, 1);
    pressKey(Qt::Key_Escape);
    QCOMPARE(page.query->editState(), State::Browse);
    QCOMPARE(page.edit(10)->text(), QStringLiteral("0711 1"));
    QCOMPARE(page.query->recordNo(), 2);
    QCOMPARE(fileRows(window.datenFile(), WholeTable), before);
}

void TestAddressesPage::longTextShowsItsPlaceholder() {
    // The column types have to be set before the window is built, because the window takes the
    // schema in its constructor.
    Schema schema;
    schema.vornameType = QStringLiteral("TEXT");
    RegisterWindow window(schema);
    QVERIFY(window.ready);
    Addresses page(window);

    page.typeFilter(QStringLiteral("Mül"));
    // The two matching rows differ in the capitals of the placeholder, so both spellings are
    // pinned here.
    QCOMPARE(page.grid->model()->index(0, 2).data().toString(), QStringLiteral("(MEMO)"));
    QCOMPARE(page.grid->model()->index(1, 2).data().toString(), QStringLiteral("(memo)"));
    QCOMPARE(page.grid->model()->index(0, 1).data().toString(), QStringLiteral("Müller"));
    // The field shows the placeholder as well, and typing cannot overwrite the text behind it.
    QCOMPARE(page.edit(5)->text(), QStringLiteral("(MEMO)"));
    QTest::mouseClick(page.edit(5), Qt::LeftButton);
    typeKeys(QStringLiteral("x"));
    QCOMPARE(page.edit(5)->text(), QStringLiteral("(MEMO)"));
    // The keystroke did not even start an edit, so no later move can post the placeholder as if it
    // were the value.
    QCOMPARE(page.query->editState(), State::Browse);
}

void TestAddressesPage::checkBoxWritesWhenClicked_data() {
    QTest::addColumn<QString>("declaredType");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("clicks");
    QTest::addColumn<Qt::CheckState>("shown");    // before the clicks
    QTest::addColumn<QString>("stored");          // afterwards, as an SQL literal
    QTest::addColumn<Qt::CheckState>("shownNow"); // afterwards

    // The declared type decides what is written: a BOOLEAN column gets 'Y' or 'N', a text column
    // 'True' or 'False'.
    QTest::newRow("yes/no, Y cleared") << "BOOLEAN"
                                       << "Müller" << 1 << Qt::Checked << "'N'" << Qt::Unchecked;
    QTest::newRow("yes/no, N checked") << "BOOLEAN"
                                       << "Abel" << 1 << Qt::Unchecked << "'Y'" << Qt::Checked;
    // NULL shows as the third, partial state. The first click checks the box and the second clears
    // it, so clicking does not lead back to NULL.
    QTest::newRow("yes/no, NULL checked") << "BOOLEAN"
                                          << "Obermüller" << 1 << Qt::PartiallyChecked << "'Y'" << Qt::Checked;
    QTest::newRow("yes/no, NULL checked and cleared")
        << "BOOLEAN"
        << "Obermüller" << 2 << Qt::PartiallyChecked << "'N'" << Qt::Unchecked;
    // The row is posted because of the telephone number alone, and that must not turn an untouched
    // NULL into a value.
    QTest::newRow("yes/no, NULL not clicked stays NULL")
        << "BOOLEAN"
        << "Obermüller" << 0 << Qt::PartiallyChecked << "NULL" << Qt::PartiallyChecked;
    // A text column holding 'Y' matches neither 'True' nor 'False', so the box starts in the
    // partial state although a value is stored.
    QTest::newRow("text, 'Y' is neither text: checked as True")
        << "VARCHAR(5)"
        << "Müller" << 1 << Qt::PartiallyChecked << "'True'" << Qt::Checked;
    QTest::newRow("text, cleared as False") << "VARCHAR(5)"
                                            << "Müller" << 2 << Qt::PartiallyChecked << "'False'" << Qt::Unchecked;
}

void TestAddressesPage::checkBoxWritesWhenClicked() {
    QFETCH(QString, declaredType);
    QFETCH(QString, name);
    QFETCH(int, clicks);
    QFETCH(Qt::CheckState, shown);
    QFETCH(QString, stored);
    QFETCH(Qt::CheckState, shownNow);
    Schema schema;
    schema.jagdscheinType = declaredType;
    RegisterWindow window(schema);
    QVERIFY(window.ready);
    Addresses page(window);
    DialogAnswerer answerer;

    page.typeFilter(name);
    // Typing "Müller" also finds "Obermüller", so only the first entry is compared; it is the
    // current row.
    QCOMPARE(page.listed().front(), name);
    QCOMPARE(page.checkBox->checkState(), shown);
    for (int i = 0; i < clicks; ++i)
        page.clickCheckBox();
    // Another field changes as well, so the row is posted in every case.
    retype(page.edit(10), QStringLiteral("0711 42"));
    page.click(DBNavigator::Post);

    // quote() returns an SQL literal, which keeps NULL apart from text. A cleared yes/no column
    // reads as 'N'|0711 42, with the quotes around the N.
    const QString row = QStringLiteral("SELECT quote(Jagdschein), Telefon FROM Adressen WHERE Name = '%1'").arg(name);
    QCOMPARE(fileRows(window.datenFile(), row), QStringList{stored + QStringLiteral("|0711 42")});
    QCOMPARE(page.query->editState(), State::Browse);
    QCOMPARE(page.checkBox->checkState(), shownNow);
    QCOMPARE(answerer.failures, QStringList());
}

void TestAddressesPage::newAddressThroughTheFormAndDeletedAgain() {
    RegisterWindow window;
    QVERIFY(window.ready);
    Addresses page(window);
    DialogAnswerer answerer(DialogAnswerer::Answer::Ok);
    // Opens the query; until then the navigator's insert button is disabled.
    page.typeFilter(QStringLiteral("e"));

    page.click(DBNavigator::Insert);
    QCOMPARE(page.query->editState(), State::Insert);
    retype(page.edit(4), QStringLiteral("Neumann"));
    retype(page.edit(8), QStringLiteral("Ulm"));
    page.clickCheckBox();
    page.click(DBNavigator::Post);

    // The key is the one the engine assigned; the country left empty takes its declared default.
    const QString neumann = QStringLiteral("SELECT * FROM Adressen WHERE Name = 'Neumann'");
    QCOMPARE(fileRows(window.datenFile(), neumann),
             QStringList{QStringLiteral("5|Neumann|NULL|NULL|NULL|Ulm|Deutschland|NULL|NULL|NULL|Y|NULL")});
    // The default was filled in by the engine, so the row has to be read back after the post for
    // the field to show it.
    QCOMPARE(page.edit(9)->text(), QStringLiteral("Deutschland"));
    // Asks the query for the row, so the check does not depend on where the new address was
    // inserted.
    QCOMPARE(page.grid->model()->index(page.query->currentRow(), 0).data().toString(), QStringLiteral("5"));

    page.click(DBNavigator::Delete);
    QCOMPARE(answerer.confirmations.size(), 1);
    QCOMPARE(fileRows(window.datenFile(), neumann), QStringList());
    QCOMPARE(page.listed(),
             (QStringList{QStringLiteral("Abel"), QStringLiteral("Müller"), QStringLiteral("Obermüller")}));
    QCOMPARE(answerer.failures, QStringList());
}

void TestAddressesPage::pendingChangeIsPostedBeforeTheFilterRuns_data() {
    QTest::addColumn<bool>("locked");
    QTest::newRow("posted, then filtered") << false;
    QTest::newRow("post fails: the row stays, the filter waits") << true;
}

// A keystroke in the filter first posts the pending change and only then runs the new query. If
// the post fails, the old list, the current row and the change all have to stay.
void TestAddressesPage::pendingChangeIsPostedBeforeTheFilterRuns() {
    QFETCH(bool, locked);
    RegisterWindow window;
    QVERIFY(window.ready);
    Addresses page(window);
    DialogAnswerer answerer;
    page.typeFilter(QStringLiteral("e"));
    clickCell(page.grid, 1, 1);
    retype(page.edit(10), QStringLiteral("0711 42"));
    // Row 1 of the list is "Müller", whose key is 1.
    const QString telefon = QStringLiteral("SELECT Telefon FROM Adressen WHERE ID = 1");

    // A second connection to the same file. BEGIN IMMEDIATE reserves writing for it while others
    // can still read, so the page's post fails but fileRows keeps working.
    TestDatabase otherProgram(window.datenFile());
    if (locked)
        EXEC(otherProgram, QStringLiteral("BEGIN IMMEDIATE"));
    page.typeFilter(QStringLiteral("r"));

    if (!locked) {
        QCOMPARE(fileRows(window.datenFile(), telefon), QStringList{QStringLiteral("0711 42")});
        QCOMPARE(page.listed(), (QStringList{QStringLiteral("Müller"), QStringLiteral("Obermüller")}));
        // The filter ran anew, so the first match is current: the row that was the second of three
        // is now the first of two.
        QCOMPARE(page.query->recordNo(), 1);
        QCOMPARE(page.query->editState(), State::Browse);
        // Lets a failure dialog that is still queued come up, since otherwise the empty list below
        // would prove nothing.
        QCoreApplication::processEvents();
        QCOMPARE(answerer.failures, QStringList());
        return;
    }
    QTRY_COMPARE_WITH_TIMEOUT(answerer.failures, QStringList{QStringLiteral("SQL Error: database is locked.")},
                              waitTime());
    // The error dialog took the activation, and the window needs it back for the clicks and keys
    // that follow.
    QVERIFY(window.reactivate());
    // The typed letter stays in the field although the filter did not run, so text and list
    // disagree until the next keystroke.
    QCOMPARE(page.filter->text(), QStringLiteral("er"));
    QCOMPARE(page.listed(),
             (QStringList{QStringLiteral("Abel"), QStringLiteral("Müller"), QStringLiteral("Obermüller")}));
    QCOMPARE(page.query->editState(), State::Edit);
    QCOMPARE(page.query->recordNo(), 2);
    QCOMPARE(page.edit(10)->text(), QStringLiteral("0711 42"));
    QCOMPARE(fileRows(window.datenFile(), telefon), QStringList{QStringLiteral("0711 1")});

    // The next keystroke, once the other program is done, posts and then filters.
    EXEC(otherProgram, QStringLiteral("ROLLBACK"));
    QTest::mouseClick(page.filter, Qt::LeftButton);
    // Shortens "er" to "e". The change is posted now that the lock is gone, and then the filter
    // finds three names again.
    pressKey(Qt::Key_Backspace);
    QCOMPARE(fileRows(window.datenFile(), telefon), QStringList{QStringLiteral("0711 42")});
    QCOMPARE(page.listed(),
             (QStringList{QStringLiteral("Abel"), QStringLiteral("Müller"), QStringLiteral("Obermüller")}));
    QCOMPARE(page.query->editState(), State::Browse);
}

int main(int argc, char **argv) {
    // The program's application: failures reach its error dialog, as in the running program.
    Application app(argc, argv);
    // Created after the application, because the tests build widgets and those need it to exist.
    TestAddressesPage test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_addresses_page.moc"
