// The group list bound to a column: what it shows of the stored value, and a pick by the user, which is handed on
// and never written by the control itself.

#include "DataControlTestSupport.h"
#include "support/Waiting.h"
#include "widgets/DBComboBox.h"

#include <QAbstractItemView>
#include <QWheelEvent>
#include <memory>

using namespace controltest;

// The tests set items, source, field and query in different orders, because the selection has to
// come out the same whichever of them arrives last.
class TestDBComboBox final : public QObject {
    Q_OBJECT
private slots:
    void init() { startCollectingFailures(); }
    void cleanup() { stopCollectingFailures(); }

    void comboBoxShowsTheStoredGroup_data();
    void comboBoxShowsTheStoredGroup();
    void comboBoxFollowsTheQuery();
    void comboBoxKeepsTheStoredGroupWhenItemsArrive();
    void comboBoxPickReturnsAtOnce_data();
    void comboBoxPickReturnsAtOnce();

private:
    QString newFile() { return m_files.newFile(); }

    Files m_files;
};

// The stored value has to equal a whole item, apart from upper and lower case, and the list then
// shows the item's own spelling. Anything else leaves no selection; the value is neither added to
// the list nor replaced by a similar item.
void TestDBComboBox::comboBoxShowsTheStoredGroup_data() {
    QTest::addColumn<QString>("declaredType");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("selected"); // empty: no selection

    const QString text = QStringLiteral("VARCHAR(40)");
    QTest::newRow("same text") << text << "'Erdhunde'"
                               << "Erdhunde";
    QTest::newRow("lower case") << text << "'vorstehhunde'"
                                << "Vorstehhunde";
    // Case is ignored beyond ASCII too. A comparison by SQLite's built-in NOCASE would miss this
    // one, as it folds only A to Z.
    QTest::newRow("upper case umlaut") << text << "'STÖBERHUNDE'"
                                       << "Stöberhunde";
    QTest::newRow("sharp s") << text << "'schweißhunde'"
                             << "Schweißhunde";
    // The difference may lie on either side: here the stored text has the capital and the item
    // does not.
    QTest::newRow("last item") << text << "'Keine Zuuordnung'"
                               << "keine Zuuordnung";
    QTest::newRow("unknown group") << text << "'Laufhunde'"
                                   << "";
    // The start of Vorstehhunde is not enough, so a search by prefix would select wrongly here.
    QTest::newRow("part of an item") << text << "'Vorsteh'"
                                     << "";
    QTest::newRow("trailing space") << text << "'Erdhunde '"
                                    << "";
    QTest::newRow("empty text") << text << "''"
                                << "";
    QTest::newRow("NULL") << text << "NULL"
                          << "";
    // Long text shows its placeholder, which is none of the items.
    QTest::newRow("long text") << "TEXT"
                               << "'Erdhunde'"
                               << "";
    QTest::newRow("no declared type") << ""
                                      << "'Erdhunde'"
                                      << "";
}

void TestDBComboBox::comboBoxShowsTheStoredGroup() {
    QFETCH(QString, declaredType);
    QFETCH(QString, stored);
    QFETCH(QString, selected);
    // The inner braces make one breed from its first member, the group; the last argument declares
    // the type of that column.
    Catalogue catalogue(newFile(), {{stored}}, true, declaredType);
    QVERIFY(catalogue.written);
    DBComboBox combo;
    combo.addItems(Groups);
    combo.setDataSource(&catalogue.source);
    combo.setDataField(QStringLiteral("Gruppe"));
    catalogue.query.open();

    // indexOf gives -1 for a text that is not in the list, which is also the combo box's index for
    // no selection, so one comparison serves both kinds of row.
    QCOMPARE(combo.currentIndex(), Groups.indexOf(selected));
    QCOMPARE(combo.currentText(), selected);
    QCOMPARE(reportedFailures(), QStringList());
}

void TestDBComboBox::comboBoxFollowsTheQuery() {
    Catalogue catalogue(
        newFile(), {{QStringLiteral("'Erdhunde'")}, {QStringLiteral("NULL")}, {QStringLiteral("'jagende hunde'")}});
    QVERIFY(catalogue.written);
    DBComboBox combo;
    combo.addItems(Groups);
    // The field is set before the source here, the reverse of the other tests; the binding must
    // work either way.
    combo.setDataField(QStringLiteral("Gruppe"));
    combo.setDataSource(&catalogue.source);
    // A plain combo box selects its first item when an empty list is filled. Here the items must
    // not do so while the query is closed.
    QCOMPARE(combo.currentIndex(), -1);

    Query &query = catalogue.query;
    query.open();
    QCOMPARE(combo.currentText(), QStringLiteral("Erdhunde"));
    query.next();
    // A NULL has to clear the selection left by the row before, not leave Erdhunde standing.
    QCOMPARE(combo.currentIndex(), -1);
    query.next();
    QCOMPARE(combo.currentText(), QStringLiteral("Jagende Hunde"));
    query.close();
    QCOMPARE(combo.currentIndex(), -1);
    query.open();
    QCOMPARE(combo.currentText(), QStringLiteral("Erdhunde"));
    query.last();
    // The refresh keeps the last row; a return to the first would show Erdhunde.
    query.refresh();
    QCOMPARE(combo.currentText(), QStringLiteral("Jagende Hunde"));

    // A column the result does not have shows nothing, and is no failure.
    combo.setDataField(QStringLiteral("Farbe"));
    QCOMPARE(combo.currentIndex(), -1);
    // The first row holds Erdhunde in Gruppe, so a list still bound to the former field would
    // select it again on this move.
    query.first();
    QCOMPARE(combo.currentIndex(), -1);
    QCOMPARE(reportedFailures(), QStringList());
}

// The value comes first and the items later: the list has to remember what the row holds and look
// it up again whenever items are added.
void TestDBComboBox::comboBoxKeepsTheStoredGroupWhenItemsArrive() {
    Catalogue catalogue(newFile(), {{QStringLiteral("'Erdhunde'")}, {QStringLiteral("'Laufhunde'")}});
    QVERIFY(catalogue.written);
    DBComboBox combo;
    combo.setDataSource(&catalogue.source);
    combo.setDataField(QStringLiteral("Gruppe"));
    catalogue.query.open();
    QCOMPARE(combo.currentIndex(), -1);

    // Items that come after the value select it rather than the first of them.
    combo.addItems(Groups);
    QCOMPARE(combo.currentText(), QStringLiteral("Erdhunde"));
    catalogue.query.next();
    QCOMPARE(combo.currentIndex(), -1);
    // Filling the list anew on a row whose group is not among the items must not fall back to the
    // first item either.
    combo.clear();
    combo.addItems(Groups);
    QCOMPARE(combo.currentIndex(), -1);
}

// Two stored values with seven ways to pick make 14 rows. With NULL the pick starts from no
// selection, with Schweißhunde from the middle of the list.
void TestDBComboBox::comboBoxPickReturnsAtOnce_data() {
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("action");

    for (const QString &stored : {QStringLiteral("'Schweißhunde'"), QStringLiteral("NULL")}) {
        for (const QString &action :
             {QStringLiteral("down key"), QStringLiteral("up key"), QStringLiteral("end key"), QStringLiteral("letter"),
              QStringLiteral("wheel"), QStringLiteral("popup keys"), QStringLiteral("popup click")})
            QTest::addRow("%s, %s", qPrintable(stored), qPrintable(action)) << stored << action;
    }
}

void TestDBComboBox::comboBoxPickReturnsAtOnce() {
    QFETCH(QString, stored);
    QFETCH(QString, action);
    Catalogue catalogue(newFile(), {{stored}});
    QVERIFY(catalogue.written);
    DBComboBox combo;
    combo.addItems(Groups);
    combo.setDataSource(&catalogue.source);
    combo.setDataField(QStringLiteral("Gruppe"));
    catalogue.query.open();
    combo.show();
    QVERIFY(QTest::qWaitForWindowExposed(&combo, waitTime()));
    const int storedIndex = combo.currentIndex();
    // Schweißhunde is the fourth item, index 3. Checked before the pick, so that the comparison at
    // the end is with an index known to be right.
    QCOMPARE(storedIndex, stored == QLatin1String("NULL") ? -1 : 3);

    // Qt emits activated for a pick by the user only, so the call of setCurrentIndex in the up key
    // case adds nothing to the count.
    QSignalSpy picks(&combo, &QComboBox::activated);
    QSignalSpy handedOn(&combo, &DBComboBox::userSelected);
    if (action == QLatin1String("down key")) {
        QTest::keyClick(&combo, Qt::Key_Down);
    } else if (action == QLatin1String("up key")) {
        // This also moves the list off the stored group: after the key it has to show index 3 or
        // -1 again, not the item it had just before the pick.
        combo.setCurrentIndex(int(Groups.size()) - 1); // so that up has somewhere to go from no selection as well
        QTest::keyClick(&combo, Qt::Key_Up);
    } else if (action == QLatin1String("end key")) {
        QTest::keyClick(&combo, Qt::Key_End);
    } else if (action == QLatin1String("letter")) {
        QTest::keyClick(&combo, Qt::Key_E);
    } else if (action == QLatin1String("wheel")) {
        // An angle of -120 is one notch of a usual wheel, turned down, and so moves by a single
        // item. sendEvent delivers it before it returns.
        const QPointF at = QRectF(combo.rect()).center();
        QWheelEvent wheel(at, combo.mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(&combo, &wheel);
    } else {
        combo.showPopup();
        QAbstractItemView *list = combo.view();
        QTRY_VERIFY_WITH_TIMEOUT(list->isVisible(), waitTime());
        // Index 5 differs from both starting points, 3 and -1, so choosing it is a real change.
        const QModelIndex target = combo.model()->index(5, 0);
        if (action == QLatin1String("popup keys")) {
            // Return picks the list's current item, so the target is made current first.
            list->setCurrentIndex(target);
            QTest::keyClick(list, Qt::Key_Return);
        } else {
            const QPoint at = list->visualRect(target).center();
            // visualRect gives viewport coordinates, so both events go to the viewport, not to the
            // list. The move comes first because the popup makes the item under the pointer
            // current.
            QTest::mouseMove(list->viewport(), at);
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
        }
        // The checks below wait until the popup is gone, so the pick is over by then.
        QTRY_VERIFY_WITH_TIMEOUT(!list->isVisible(), waitTime());
    }

    QCOMPARE(picks.size(), 1); // the user did pick
    // Holds for every way of picking: the list is back on the stored group, or on no selection for
    // NULL, although the pick was signalled.
    QCOMPARE(combo.currentIndex(), storedIndex);
    QCOMPARE(handedOn.size(), 0);
    QCOMPARE(catalogue.storedLiteral(QStringLiteral("Gruppe"), 1), stored);
    QCOMPARE(reportedFailures(), QStringList());
}

QTEST_MAIN(TestDBComboBox)
#include "tst_dbcombobox.moc"
