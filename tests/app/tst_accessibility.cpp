#include "DemoWindow.h"
#include "app/Application.h"
#include "app/TForm1.h"
#include "app/TForm2.h"
#include "support/Waiting.h"
#include "widgets/DBGrid.h"
#include "widgets/DBNavigator.h"

#include <QAccessible>
#include <QLineEdit>
#include <QTabWidget>
#include <QToolButton>
#include <QtTest>

using namespace hunde;

namespace {

QString describe(QAccessibleInterface *item) {
    QObject *object = item->object();
    const QString name = object ? object->objectName() : QString();
    return QStringLiteral("%1 %2")
        .arg(name.isEmpty() && object ? QString::fromLatin1(object->metaObject()->className()) : name)
        .arg(int(item->role()), 0, 16);
}

// Every interface below root, depth first, as a screen reader walks the tree.
void walk(QAccessibleInterface *root, const std::function<void(QAccessibleInterface *)> &visit) {
    for (int i = 0; i < root->childCount(); ++i) {
        if (QAccessibleInterface *child = root->child(i)) {
            visit(child);
            walk(child, visit);
        }
    }
}

} // namespace

// What a screen reader finds in the windows, with the demo catalogue in them: the tree each page shows through Qt's
// accessibility interfaces, which the platform bridge (AT-SPI on Linux) hands to assistive technology as it is.
class TestAccessibility : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void focusableControlsAreNamed_data();
    void focusableControlsAreNamed();
    void gridCellsAndHeadersAreRead_data();
    void gridCellsAndHeadersAreRead();
    void navigatorButtonsSayWhatTheyDo();

private:
    DemoWindow m_window;
    TForm1 *m_form = nullptr;
};

void TestAccessibility::initTestCase() {
    QVERIFY(m_window.open(QStringLiteral(DEMO_PATH)));
    m_form = m_window.form();
}

void TestAccessibility::cleanupTestCase() {
    m_form = nullptr;
    m_window.close();
}

void TestAccessibility::focusableControlsAreNamed_data() {
    QTest::addColumn<int>("page");    // -1: the about window
    QTest::addColumn<int>("atLeast"); // focusable controls expected on it, so an empty walk cannot pass
    QTest::newRow("Rassen") << 1 << 8;
    QTest::newRow("Richter") << 2 << 8;
    QTest::newRow("Adressen") << 3 << 10;
    QTest::newRow("about window") << -1 << 0;
}

void TestAccessibility::focusableControlsAreNamed() {
    QFETCH(int, page);
    QFETCH(int, atLeast);

    QWidget *window = m_form;
    if (page >= 0) {
        m_form->PageControl1->setCurrentIndex(page);
    } else {
        window = m_form->findChild<TForm2 *>(QStringLiteral("Form2"));
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window, waitTime()));
    }
    QCoreApplication::processEvents();

    QAccessibleInterface *root = QAccessible::queryAccessibleInterface(window);
    QVERIFY(root);
    QVERIFY(!root->text(QAccessible::Name).isEmpty());
    QStringList unnamed;
    int focusable = 0;
    walk(root, [&](QAccessibleInterface *item) {
        const QAccessible::State state = item->state();
        if (!state.focusable || state.invisible || state.offscreen)
            return;
        // Grid cells are read through their grid and its headers (below).
        if (item->role() == QAccessible::Cell || item->role() == QAccessible::ColumnHeader ||
            item->role() == QAccessible::RowHeader)
            return;
        ++focusable;
        if (item->text(QAccessible::Name).trimmed().isEmpty())
            unnamed << describe(item);
    });
    if (page < 0)
        window->hide();
    QVERIFY2(unnamed.isEmpty(),
             qPrintable(QStringLiteral("focusable without a name: ") + unnamed.join(QStringLiteral(", "))));
    QVERIFY2(focusable >= atLeast, qPrintable(QString::number(focusable)));
}

void TestAccessibility::gridCellsAndHeadersAreRead_data() {
    QTest::addColumn<int>("page");
    QTest::addColumn<QString>("grid");
    QTest::newRow("breeds") << 1 << "DBGrid1";
    QTest::newRow("judges") << 2 << "DBGridRichter";
    QTest::newRow("addresses") << 3 << "DBGrid2";
}

void TestAccessibility::gridCellsAndHeadersAreRead() {
    QFETCH(int, page);
    QFETCH(QString, grid);

    m_form->PageControl1->setCurrentIndex(page);
    // The addresses are listed once their filter is typed in; "M" finds several.
    if (auto *filter = m_form->PageControl1->widget(page)->findChild<QLineEdit *>(QStringLiteral("Edit3")))
        filter->setText(QStringLiteral("M"));
    auto *view = m_form->findChild<DBGrid *>(grid);
    QVERIFY(view);
    QTRY_VERIFY_WITH_TIMEOUT(view->model()->rowCount() > 1, waitTime());
    // Whatever the page still does after it is shown is done before the tree is read.
    view->grab();
    QVERIFY(settle());
    // Without a screen reader attached (headless), a view does not tell its accessible interface that the list was
    // run again, and cells cached by an earlier walk would point nowhere; a reader that attaches now starts afresh.
    if (QAccessibleInterface *cached = QAccessible::queryAccessibleInterface(view))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(cached));
    QAccessibleInterface *table = QAccessible::queryAccessibleInterface(view);
    // QFAIL rather than QVERIFY: the analyzer cannot see that QVERIFY returns on a null interface.
    if (!table || !table->tableInterface())
        QFAIL("the grid has no accessible table");
    QVERIFY(!table->text(QAccessible::Name).isEmpty());
    QAccessibleTableInterface *cells = table->tableInterface();
    QCOMPARE(cells->columnCount(), view->model()->columnCount());
    QVERIFY(cells->rowCount() > 1);

    // The headers as the tree shows them, the way a screen reader walks the grid.
    QStringList headers;
    QStringList titles;
    for (int i = 0; i < table->childCount(); ++i) {
        QAccessibleInterface *child = table->child(i);
        if (child && child->role() == QAccessible::ColumnHeader)
            headers << child->text(QAccessible::Name);
    }
    for (int column = 0; column < cells->columnCount(); ++column) {
        const QString title = view->model()->headerData(column, Qt::Horizontal).toString();
        QVERIFY(!title.isEmpty());
        titles << title;
        QCOMPARE(cells->columnDescription(column), title);
        // A cell reads as the grid shows it.
        QAccessibleInterface *cell = cells->cellAt(1, column);
        QVERIFY(cell && cell->tableCellInterface());
        QCOMPARE(cell->text(QAccessible::Name), view->model()->index(1, column).data().toString());
    }
    QCOMPARE(headers, titles);
}

void TestAccessibility::navigatorButtonsSayWhatTheyDo() {
    auto *navigator = m_form->findChild<DBNavigator *>(QStringLiteral("DBNavigator1"));
    QVERIFY(navigator);
    QStringList names;
    for (int b = 0; b < DBNavigator::ButtonCount; ++b) {
        QAccessibleInterface *button = QAccessible::queryAccessibleInterface(navigator->button(DBNavigator::Button(b)));
        names << button->text(QAccessible::Name);
        // Sighted users get the same words as a tip.
        QCOMPARE(navigator->button(DBNavigator::Button(b))->toolTip(), names.back());
    }
    QCOMPARE(names, (QStringList{QStringLiteral("Erster Datensatz"), QStringLiteral("Vorheriger Datensatz"),
                                 QStringLiteral("Nächster Datensatz"), QStringLiteral("Letzter Datensatz"),
                                 QStringLiteral("Datensatz einfügen"), QStringLiteral("Datensatz löschen"),
                                 QStringLiteral("Datensatz bearbeiten"), QStringLiteral("Änderungen speichern"),
                                 QStringLiteral("Änderungen verwerfen"), QStringLiteral("Daten aktualisieren")}));
}

int main(int argc, char **argv) {
    hunde::Application app(argc, argv);
    TestAccessibility test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_accessibility.moc"
