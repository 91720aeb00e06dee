// The check box bound to a column: what it shows of the stored value, when it draws again, and a click by the user,
// which is handed on and never written by the control itself.

#include "DataControlTestSupport.h"
#include "support/Waiting.h"
#include "widgets/DBCheckBox.h"

#include <QStyleOptionButton>
#include <memory>

using namespace controltest;

namespace {

// Asks the style where it draws the indicator and returns the centre of that rectangle, so a click
// lands on the box itself in whatever style and size the test runs. initFrom has to come first: it
// gives the option the widget's rectangle and state, from which the style works out the place.
QPoint clickPoint(const DBCheckBox &box) {
    QStyleOptionButton option;
    option.initFrom(&box);
    return box.style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, &box).center();
}

} // namespace

// QtTest calls init and cleanup around every data row, not once for a test function, so collecting
// is started and stopped for each row. Each test builds its own catalogue and check box and ends
// by comparing the reported failures with an empty list.
class TestDBCheckBox final : public QObject {
    Q_OBJECT
private slots:
    void init() { startCollectingFailures(); }
    void cleanup() { stopCollectingFailures(); }

    void checkBoxShowsTheStoredValue_data();
    void checkBoxShowsTheStoredValue();
    void checkBoxFollowsTheQuery();
    void checkBoxDrawsAgainOnlyForAnotherState_data();
    void checkBoxDrawsAgainOnlyForAnotherState();
    void checkBoxClickReturnsAtOnce_data();
    void checkBoxClickReturnsAtOnce();

private:
    QString newFile() { return m_files.newFile(); }

    // Lives as long as the test object, so it outlasts the catalogues, which are locals of the
    // test functions.
    Files m_files;
};

// The stored column holds SQL literals, quotes included: "'1'" is a text, "2" an integer and
// "NULL" no value. The declared type picks the rule. A yes/no column knows its own words for yes
// and takes other values as no; the other types compare the value with the two texts and fall back
// to the third state.
void TestDBCheckBox::checkBoxShowsTheStoredValue_data() {
    QTest::addColumn<QString>("declaredType");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("checkedText");
    QTest::addColumn<QString>("uncheckedText");
    QTest::addColumn<Qt::CheckState>("expected");

    const QString yesNo = QStringLiteral("BOOLEAN");
    const QString t = QStringLiteral("True"), f = QStringLiteral("False");
    QTest::newRow("yes/no 'Y'") << yesNo << "'Y'" << t << f << Qt::Checked;
    QTest::newRow("yes/no 'y'") << yesNo << "'y'" << t << f << Qt::Checked;
    QTest::newRow("yes/no 'on'") << yesNo << "'on'" << t << f << Qt::Checked;
    QTest::newRow("yes/no '1'") << yesNo << "'1'" << t << f << Qt::Checked;
    // An integer need not be 1 to count as yes.
    QTest::newRow("yes/no integer 2") << yesNo << "2" << t << f << Qt::Checked;
    QTest::newRow("yes/no 'N'") << yesNo << "'N'" << t << f << Qt::Unchecked;
    QTest::newRow("yes/no '0'") << yesNo << "'0'" << t << f << Qt::Unchecked;
    QTest::newRow("yes/no empty") << yesNo << "''" << t << f << Qt::Unchecked;
    // Nothing is trimmed: with the trailing space the value is no longer a yes, and in a yes/no
    // column that means unchecked.
    QTest::newRow("yes/no 'Y '") << yesNo << "'Y '" << t << f << Qt::Unchecked;
    // Only a missing value is undetermined here; the empty text above is a value and shows
    // unchecked.
    QTest::newRow("yes/no NULL") << yesNo << "NULL" << t << f << Qt::PartiallyChecked;
    // A yes/no column does not compare texts, so other checked and unchecked texts change nothing.
    QTest::newRow("yes/no 'Y', other texts") << yesNo << "'Y'"
                                             << "Ja"
                                             << "Nein" << Qt::Checked;
    // Both rules would give this result, so the row before it is the one that tells them apart:
    // 'Y' equals neither Ja nor Nein, and a comparison of texts would leave it partially checked.
    QTest::newRow("yes/no 'Nein', other texts") << yesNo << "'Nein'"
                                                << "Ja"
                                                << "Nein" << Qt::Unchecked;

    // In a text column the whole value must equal one of the two texts, apart from upper and lower
    // case. Whatever equals neither, NULL and the empty text included, is partially checked rather
    // than unchecked.
    const QString text = QStringLiteral("TEXT");
    QTest::newRow("text 'True'") << text << "'True'" << t << f << Qt::Checked;
    QTest::newRow("text 'false'") << text << "'false'" << t << f << Qt::Unchecked;
    QTest::newRow("text 'TRUE'") << text << "'TRUE'" << t << f << Qt::Checked;
    // A yes in a yes/no column, but here just a text that equals neither True nor False.
    QTest::newRow("text 'Y'") << text << "'Y'" << t << f << Qt::PartiallyChecked;
    QTest::newRow("text '1'") << text << "'1'" << t << f << Qt::PartiallyChecked;
    QTest::newRow("text 'True '") << text << "'True '" << t << f << Qt::PartiallyChecked;
    QTest::newRow("text empty") << text << "''" << t << f << Qt::PartiallyChecked;
    QTest::newRow("text NULL") << text << "NULL" << t << f << Qt::PartiallyChecked;
    QTest::newRow("text 'ja', other texts") << text << "'ja'"
                                            << "Ja"
                                            << "Nein" << Qt::Checked;
    QTest::newRow("text 'NEIN', other texts") << text << "'NEIN'"
                                              << "Ja"
                                              << "Nein" << Qt::Unchecked;
    // The given texts replace True and False rather than adding to them.
    QTest::newRow("text 'True', other texts") << text << "'True'"
                                              << "Ja"
                                              << "Nein" << Qt::PartiallyChecked;
    QTest::newRow("short text 'true'") << "VARCHAR(5)"
                                       << "'true'" << t << f << Qt::Checked;
    // The declared type decides, not the look of the value: 1 in a column that is not yes/no
    // matches neither text.
    QTest::newRow("integer 1") << "INTEGER"
                               << "1" << t << f << Qt::PartiallyChecked;
}

void TestDBCheckBox::checkBoxShowsTheStoredValue() {
    QFETCH(QString, declaredType);
    QFETCH(QString, stored);
    QFETCH(QString, checkedText);
    QFETCH(QString, uncheckedText);
    QFETCH(Qt::CheckState, expected);
    Breed breed;
    breed.widerruf = stored;
    // The last argument declares the type of the Widerruf column; the one before it belongs to
    // Gruppe and is the same for every row.
    Catalogue catalogue(newFile(), {breed}, true, QStringLiteral("VARCHAR(40)"), declaredType);
    QVERIFY(catalogue.written);
    DBCheckBox box;
    box.setText(QStringLiteral("bis auf Widerruf zugelassen"));
    box.setDataSource(&catalogue.source);
    box.setDataField(QStringLiteral("Widerruf"));
    catalogue.query.open();
    // Set only after the query is open and the value is on show, so the box has to work out its
    // state again when its texts change.
    box.setCheckedText(checkedText);
    box.setUncheckedText(uncheckedText);

    QCOMPARE(box.checkState(), expected);
    QCOMPARE(reportedFailures(), QStringList());
}

// Walks one box through three rows holding yes, NULL and no. Unchecked stands for a stored no as
// well as for nothing to show, while partially checked needs an open query whose result has the
// column.
void TestDBCheckBox::checkBoxFollowsTheQuery() {
    Breed yes, null, no;
    yes.widerruf = QStringLiteral("'Y'");
    no.widerruf = QStringLiteral("'N'");
    Catalogue catalogue(newFile(), {yes, null, no});
    QVERIFY(catalogue.written);
    DBCheckBox box;
    box.setDataSource(&catalogue.source);
    box.setDataField(QStringLiteral("Widerruf"));
    // A closed query gives unchecked, not the third state that a NULL gives.
    QCOMPARE(box.checkState(), Qt::Unchecked);

    Query &query = catalogue.query;
    query.open();
    QCOMPARE(box.checkState(), Qt::Checked);
    query.next();
    QCOMPARE(box.checkState(), Qt::PartiallyChecked);
    query.next();
    QCOMPARE(box.checkState(), Qt::Unchecked);
    query.first();
    QCOMPARE(box.checkState(), Qt::Checked);
    query.close();
    QCOMPARE(box.checkState(), Qt::Unchecked);
    query.open();
    query.next();
    // The refresh has to stay on the second row: falling back to the first would show its 'Y' as
    // checked.
    query.refresh();
    QCOMPARE(box.checkState(), Qt::PartiallyChecked);

    // An empty result has no current row, so its value is NULL; the query is open all the same.
    query.setStatement({QStringLiteral("Rasse"), QStringLiteral("ID < 0"), QString(), {}});
    query.open();
    QCOMPARE(box.checkState(), Qt::PartiallyChecked);

    // A column the result does not have shows nothing, and is no failure.
    box.setDataField(QStringLiteral("Farbe"));
    // The query is still open on its empty result, where Widerruf was partially checked, so the
    // change to unchecked comes from the field name alone.
    QCOMPARE(box.checkState(), Qt::Unchecked);
    QCOMPARE(reportedFailures(), QStringList());
}

// The conditions fit the rows of the test below, whose IDs 1 to 4 hold yes, yes, no and NULL. The
// box starts on ID 1: "ID >= 2" lands on another yes, "ID >= 3" on the no and "ID >= 4" on the
// NULL.
void TestDBCheckBox::checkBoxDrawsAgainOnlyForAnotherState_data() {
    QTest::addColumn<QString>("condition");
    QTest::addColumn<bool>("drawn");
    QTest::newRow("same state") << "ID >= 2" << false;
    QTest::newRow("other state") << "ID >= 3" << true;
    QTest::newRow("undetermined") << "ID >= 4" << true;
}

void TestDBCheckBox::checkBoxDrawsAgainOnlyForAnotherState() {
    QFETCH(QString, condition);
    QFETCH(bool, drawn);
    Breed yes, null, no;
    yes.widerruf = QStringLiteral("'Y'");
    no.widerruf = QStringLiteral("'N'");
    Catalogue catalogue(newFile(), {yes, yes, no, null});
    QVERIFY(catalogue.written);
    DBCheckBox box;
    box.setDataSource(&catalogue.source);
    box.setDataField(QStringLiteral("Widerruf"));
    catalogue.query.open();
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box, waitTime()));
    // Lets the paints that come with showing the window finish before the counter is installed;
    // otherwise they would count as drawn in the "same state" row.
    QCoreApplication::processEvents();

    int paints = 0;
    // A local class cannot use the function's local variables, so the counter is reached through a
    // pointer. It is declared before the filter object and so outlives it.
    struct PaintCounter : QObject {
        int *paints;
        explicit PaintCounter(int *counted)
            : paints(counted) {}
        bool eventFilter(QObject *, QEvent *event) override {
            *paints += event->type() == QEvent::Paint;
            // False passes the event on, so the box still paints as usual.
            return false;
        }
    } counter(&paints);
    box.installEventFilter(&counter);
    // A filter typed into the list runs the query again; the row it lands on may hold the same value.
    catalogue.query.reopen({QStringLiteral("Rasse"), condition, QStringLiteral("ID"), {}});
    QCoreApplication::processEvents();
    // A second round, so that work posted during the first has its turn too before the paints are
    // counted.
    QCoreApplication::processEvents();
    // Only whether it painted matters, as one change of state may bring more than one paint event.
    QCOMPARE(paints > 0, drawn);
    QCOMPARE(reportedFailures(), QStringList());
}

// Three stored values, each with a mouse click and with the space key, make six rows.
void TestDBCheckBox::checkBoxClickReturnsAtOnce_data() {
    QTest::addColumn<QString>("stored");
    QTest::addColumn<Qt::CheckState>("shown");
    QTest::addColumn<bool>("byKey");

    const QList<std::pair<QString, Qt::CheckState>> values{{QStringLiteral("'Y'"), Qt::Checked},
                                                           {QStringLiteral("'N'"), Qt::Unchecked},
                                                           {QStringLiteral("NULL"), Qt::PartiallyChecked}};
    for (const auto &[stored, shown] : values) {
        QTest::addRow("%s, click", qPrintable(stored)) << stored << shown << false;
        QTest::addRow("%s, space key", qPrintable(stored)) << stored << shown << true;
    }
}

void TestDBCheckBox::checkBoxClickReturnsAtOnce() {
    QFETCH(QString, stored);
    QFETCH(Qt::CheckState, shown);
    QFETCH(bool, byKey);
    Breed breed;
    breed.widerruf = stored;
    Catalogue catalogue(newFile(), {breed});
    QVERIFY(catalogue.written);
    DBCheckBox box;
    box.setText(QStringLiteral("bis auf Widerruf zugelassen"));
    box.setDataSource(&catalogue.source);
    box.setDataField(QStringLiteral("Widerruf"));
    catalogue.query.open();
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box, waitTime()));
    QCOMPARE(box.checkState(), shown);

    QSignalSpy clicks(&box, &QCheckBox::clicked);
    // Must stay silent: a box that changed and then went back would end in the right state but
    // emit this signal on the way.
    QSignalSpy changes(&box, &QCheckBox::stateChanged);
    QSignalSpy handedOn(&box, &DBCheckBox::userToggled);
    // The state is compared after every click. A plain box with three states is back where it
    // began after the third, so a check at the end alone would miss the change.
    for (int i = 0; i < 3; ++i) {
        if (byKey)
            QTest::keyClick(&box, Qt::Key_Space);
        else
            QTest::mouseClick(&box, Qt::LeftButton, {}, clickPoint(box));
        QCOMPARE(box.checkState(), shown);
    }

    QCOMPARE(clicks.size(), 3); // the user did click
    QCOMPARE(changes.size(), 0);
    QCOMPARE(handedOn.size(), 0);
    // Reads the value of the row with ID 1 back from the catalogue as an SQL literal, so it
    // compares directly with the literal the row was written with.
    QCOMPARE(catalogue.storedLiteral(QStringLiteral("Widerruf"), 1), stored);
    QCOMPARE(reportedFailures(), QStringList());
}

QTEST_MAIN(TestDBCheckBox)
#include "tst_dbcheckbox.moc"
