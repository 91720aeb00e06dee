/*
 * Checks how a grid stays tied to its query and its resolution, mostly by comparing a grid that
 * went through changes with one set up directly in the final state. A single database of five
 * breeds, written once at the start, serves the tests that need data, and each of them opens its
 * own connection. The data rows list steps, which the tests replay in order on the grid: binding
 * sources, setting columns, showing, opening or changing the resolution. Afterwards the current
 * row, the model or the column widths have to match. The last test applies the same idea to the
 * scaling of a plain window.
 */
#include "data/Connection.h"
#include "data/DataSource.h"
#include "data/Query.h"
#include "support/Fixture.h"
#include "support/Waiting.h"
#include "widgets/DBGrid.h"
#include "widgets/Design.h"
#include "widgets/WindowScaler.h"

#include <QHeaderView>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QtTest>

using namespace hunde;

namespace {

// The model leaves out the first of these, which sits in the row header: model column 0 is ID and
// column 1 is Rasse, although Rasse is the third entry here.
const std::vector<GridColumn> Columns{{QStringLiteral("Nr."), QStringLiteral(""), 50},
                                      {QStringLiteral("ID"), QStringLiteral("ID"), 50},
                                      {QStringLiteral("Rasse"), QStringLiteral("Rasse"), 250, 0, 280},
                                      {QStringLiteral("FCI"), QStringLiteral("FCI"), 68},
                                      {QStringLiteral("Kürzel"), QStringLiteral("Kuerzel"), 56}};

// Takes the widths by position in the grid's own column list, so the column in the row header is
// included and the list is complete even before there is a model.
QList<int> widths(const DBGrid &grid) {
    QList<int> result;
    for (size_t c = 0; c < grid.gridColumns().size(); ++c)
        result << grid.columnWidthOf(int(c));
    return result;
}

} // namespace

class TestDBGrid : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void followsTheQueryAfterRebuilding_data();
    void followsTheQueryAfterRebuilding();
    void modelWaitsUntilShownOrOpened_data();
    void modelWaitsUntilShownOrOpened();
    void rescalingMatchesAFreshStart_data();
    void rescalingMatchesAFreshStart();
    void windowRescalesLikeAFreshStart();

private:
    QTemporaryDir m_dir;
    QString m_file;
};

// Runs once before the tests; if the file cannot be written, QtTest skips them all.
void TestDBGrid::initTestCase() {
    m_file = m_dir.filePath(QStringLiteral("hunde.db"));
    QVERIFY(writeFixture(m_file, numberedBreeds(5)));
}

void TestDBGrid::followsTheQueryAfterRebuilding_data() {
    QTest::addColumn<QStringList>("setup");
    QTest::newRow("once") << QStringList{QStringLiteral("source")};
    QTest::newRow("source twice") << QStringList{QStringLiteral("source"), QStringLiteral("source")};
    QTest::newRow("columns after source") << QStringList{QStringLiteral("source"), QStringLiteral("columns")};
    QTest::newRow("other query and back")
        << QStringList{QStringLiteral("source"), QStringLiteral("other"), QStringLiteral("source")};
}

// Setting a source or the columns again rebuilds the grid. After each sequence of steps it must
// follow the query it was given last, and only that one, with moves passing in both directions.
void TestDBGrid::followsTheQueryAfterRebuilding() {
    QFETCH(QStringList, setup);
    Connection connection(QStringLiteral("ZConnection1"), m_file);
    Query query(QStringLiteral("ZQueryRasse"), &connection, true);
    Query other(QStringLiteral("Other"), &connection, true);
    DataSource source(QStringLiteral("DSourceRassen"), &query);
    DataSource otherSource(QStringLiteral("Other"), &other);
    for (Query *q : {&query, &other}) {
        q->setStatement({QStringLiteral("Rasse"), QString(), QStringLiteral("Rasse"), {}});
        q->open();
        // Counting brings in every row, so the model has all five at once and the moves below need
        // no waiting.
        q->recordCount();
    }

    // Declared last and so destroyed first, while its sources, queries and connection still exist.
    DBGrid grid;
    grid.setColumns(Columns);
    for (const QString &step : setup) {
        if (step == QLatin1String("source"))
            grid.setDataSource(&source);
        else if (step == QLatin1String("other"))
            grid.setDataSource(&otherSource);
        else
            grid.setColumns(Columns);
    }
    query.next();
    query.next();
    // Two moves on from row 0. The grid counts rows from 0 and recordNo from 1, so row 4 below is
    // record 5.
    QCOMPARE(grid.currentIndex().row(), 2);
    // Moves of a query the grid no longer shows leave it alone.
    other.last();
    QCOMPARE(grid.currentIndex().row(), 2);
    // And a click moves the query it shows.
    grid.setCurrentIndex(grid.model()->index(4, 1));
    QCOMPARE(query.recordNo(), 5);
    // Already at 5 since last() above, so the click left it where it was, while the shown query
    // went from record 3 to 5.
    QCOMPARE(other.recordNo(), 5);
}

void TestDBGrid::modelWaitsUntilShownOrOpened_data() {
    QTest::addColumn<QStringList>("steps");
    QTest::newRow("opened while hidden") << QStringList{QStringLiteral("open")};
    QTest::newRow("shown while closed") << QStringList{QStringLiteral("show")};
    QTest::newRow("shown, then opened") << QStringList{QStringLiteral("show"), QStringLiteral("open")};
    QTest::newRow("opened, then shown") << QStringList{QStringLiteral("open"), QStringLiteral("show")};
}

void TestDBGrid::modelWaitsUntilShownOrOpened() {
    QFETCH(QStringList, steps);
    Connection connection(QStringLiteral("ZConnection1"), m_file);
    Query query(QStringLiteral("ZQueryRasse"), &connection, true);
    DataSource source(QStringLiteral("DSourceRassen"), &query);
    query.setStatement({QStringLiteral("Rasse"), QString(), QStringLiteral("Rasse"), {}});

    DBGrid grid;
    grid.setColumns(Columns);
    grid.setFitColumnsToContents(true);
    grid.setDataSource(&source);
    // Binding alone builds no model; it takes showing the grid or opening the query.
    QVERIFY(!grid.model());
    QList<int> designWidths;
    for (const GridColumn &column : Columns)
        designWidths << design::scaled(column.width, grid.ppi());
    // Fitting to contents is on, but without a model there are no contents, so the widths are the
    // designed ones scaled to the grid's resolution.
    QCOMPARE(widths(grid), designWidths);

    for (const QString &step : steps) {
        if (step == QLatin1String("show")) {
            grid.show();
            QVERIFY(QTest::qWaitForWindowExposed(&grid, waitTime()));
        } else {
            query.open();
            // Leaves the first row, so that the comparison of current rows below shows whether the
            // grid took over the query's position.
            query.next();
        }
    }

    // Whenever it comes, the model is the one a grid made for the query as it stands now has.
    DBGrid fresh;
    fresh.setColumns(Columns);
    fresh.setDataSource(&source);
    fresh.setFitColumnsToContents(true);
    // Both grids have to be shown or both hidden, or the comparison would not be between equals.
    if (grid.isVisible()) {
        fresh.show();
        QVERIFY(QTest::qWaitForWindowExposed(&fresh, waitTime()));
    }
    QVERIFY(grid.model());
    QTRY_COMPARE_WITH_TIMEOUT(grid.model()->rowCount(), fresh.model()->rowCount(), waitTime());
    QCOMPARE(grid.model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Rasse"));
    QCOMPARE(grid.currentIndex().row(), fresh.currentIndex().row());
    QCOMPARE(widths(grid), widths(fresh));
    // The fixed columns are the row header's, and it shows with the grid.
    QCOMPARE(grid.verticalHeader()->sizeHint().width(), grid.indicatorWidth() + grid.fixedColumnWidth());
    QCOMPARE(grid.verticalHeader()->isVisible(), grid.isVisible());
}

// The first number is the resolution the grid starts with, the last the one the fresh grid is made
// for.
void TestDBGrid::rescalingMatchesAFreshStart_data() {
    QTest::addColumn<QList<double>>("resolutions");
    QTest::newRow("96 to 144") << QList<double>{96, 144};
    QTest::newRow("144 to 96") << QList<double>{144, 96};
    QTest::newRow("96 to 120 and back") << QList<double>{96, 120, 96};
    QTest::newRow("144 to 96 to 144") << QList<double>{144, 96, 144};
}

void TestDBGrid::rescalingMatchesAFreshStart() {
    QFETCH(QList<double>, resolutions);
    DBGrid moved;
    moved.setPpi(resolutions.front());
    moved.setColumns(Columns);
    Connection connection(QStringLiteral("ZConnection1"), m_file);
    Query query(QStringLiteral("ZQueryRasse"), &connection, true);
    DataSource source(QStringLiteral("DSourceRassen"), &query);
    moved.setDataSource(&source);
    // The first turn sets the starting resolution once more, which must change nothing.
    for (double ppi : resolutions)
        moved.setPpi(ppi);

    DBGrid fresh;
    fresh.setPpi(resolutions.back());
    fresh.setColumns(Columns);
    fresh.setDataSource(&source);
    // The query was never opened and neither grid is shown, so these are widths without a model.
    QCOMPARE(widths(moved), widths(fresh));
}

// The sizes have to be worked out from the design size every time. From 1468 by 828, 96 ppi gives
// 1174.4 by 662.4, rounded to 1174 by 662, and 144 ppi gives 1761.6 by 993.6, rounded to 1762 by
// 994. Scaling the rounded window by 1.5 instead would give 1761 by 993.
void TestDBGrid::windowRescalesLikeAFreshStart() {
    QWidget window;
    WindowScaler scaler(&window, QSize(1468, 828));
    scaler.scaleToScreen();
    QCOMPARE(window.size(), QSize(1174, 662)); // headless screens have 96 ppi
    scaler.rescale(144);
    QCOMPARE(window.size(), QSize(1762, 994));
    scaler.rescale(96);
    QCOMPARE(window.size(), QSize(1174, 662));
}

QTEST_MAIN(TestDBGrid)
#include "tst_dbgrid.moc"
