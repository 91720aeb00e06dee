/*
 * Exercises a QueryModel on top of a Query: fetching in batches, cell texts and headers, the blank
 * row of an empty result, and a list that ends at a damaged page. init() builds a new file,
 * connection, query and model before a test runs, and cleanup() takes them down in reverse. The
 * query is left closed, so a test can still change the statement or the file's contents before
 * opening it. Expected cells follow by arithmetic from the rows that buildListe() generates.
 */
#include "DataTestSupport.h"

#include "data/Connection.h"
#include "data/Guard.h"
#include "data/Query.h"
#include "data/QueryModel.h"
#include "support/DamagedCatalogue.h"

#include <QAbstractItemModelTester>
#include <QScopeGuard>
#include <QtTest>
#include <memory>

using hunde::Connection;
using hunde::Query;
using hunde::QueryModel;
using hunde::SelectStatement;

namespace {

// Must exceed what opening and two fetches bring in, since the tests check that rows are still
// outstanding then. Rows 998 and 999 in roles_data() and the text "Hund 1000" depend on this
// value.
constexpr int ListeRows = 1000;

// Every third description is NULL; the yes/no column alternates, starting with yes.
bool buildListe(const QString &fileName) {
    TestDatabase db(fileName);
    // The recursion counts i from 1 and i becomes the key, so in key order model row r holds Nr r
    // + 1. Row 4 is therefore "Hund 5".
    return db.exec(
        QStringLiteral(
            "CREATE TABLE Liste (Nr INTEGER PRIMARY KEY, Name VARCHAR(40), Beschreibung TEXT, Jagd BOOLEAN, Bild BLOB);"
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1)"
            " INSERT INTO Liste SELECT i, 'Hund ' || i, CASE WHEN i % 3 = 0 THEN NULL ELSE 'Beschreibung ' || i END,"
            " i % 2, randomblob(100) FROM n;")
            .arg(ListeRows));
}

// Sorting by Nr is what lets the tests map a row index to a known record. The params fill the ?
// placeholders of the condition.
SelectStatement liste(const QString &condition = {}, const QVariantList &params = {}) {
    return {QStringLiteral("Liste"), condition, QStringLiteral("Nr"), params};
}

// Two columns have nothing behind them: the table has no field Zuechter, and "Leer" names no field
// at all. Both are expected to stay blank and not to fail. Nr must stay first, because
// staysConsistentThroughItsLife() reads it at column 0.
std::vector<QueryModel::Column> gridColumns() {
    return {
        {QStringLiteral("Nr."), QStringLiteral("Nr")},
        {QStringLiteral("Rasse"), QStringLiteral("name")}, // the grid's spelling, not the table's
        {QStringLiteral("Beschreibung"), QStringLiteral("Beschreibung")},
        {QStringLiteral("Jagdhund"), QStringLiteral("Jagd")},
        {QStringLiteral("Züchter"), QStringLiteral("Zuechter")},
        {QStringLiteral("Leer"), QString()},
    };
}

// Kept at file scope because collectReport() is a free function with no object to write to. It
// outlives a test, so it has to be cleared before the sink is installed.
QStringList reported;
void collectReport(const QString &message) {
    reported << message;
}

// Gives the first column whose header equals the title, or -1; roles() checks for -1 before it
// builds an index.
int columnTitled(const QAbstractItemModel &model, const QString &title) {
    for (int column = 0; column < model.columnCount(); ++column) {
        if (model.headerData(column, Qt::Horizontal).toString() == title)
            return column;
    }
    return -1;
}

} // namespace

class TestQueryModel : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void closedQueryHasNoRows();
    void rowsAreFetchedAsAsked();
    void fetchThatMeetsADamagedPageEndsTheList_data();
    void fetchThatMeetsADamagedPageEndsTheList();
    void roles_data();
    void roles();
    void emptyResultShowsOneBlankRow();
    void staysConsistentThroughItsLife();
    void blobColumnsShowAPlaceholderWhateverTheTable_data();
    void blobColumnsShowAPlaceholderWhateverTheTable();
    void cellsGetOnlyTheFirstLineOfWhatFits_data();
    void cellsGetOnlyTheFirstLineOfWhatFits();

private:
    // Declared in order of dependence: the query is given a raw pointer to the connection, and the
    // model one to the query. Members are destroyed in reverse, so this order also holds where
    // cleanup() has not run.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<Connection> m_connection;
    std::unique_ptr<Query> m_query;
    std::unique_ptr<QueryModel> m_model;
};

// Qt Test calls this before each test function and, for data-driven tests, before each data row,
// so changes to the file do not carry over from one to the next.
void TestQueryModel::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    const QString file = m_dir->filePath(QStringLiteral("hunde.db"));
    QVERIFY(buildListe(file));
    m_connection = std::make_unique<Connection>(QStringLiteral("ZConnection"), file);
    m_query = std::make_unique<Query>(QStringLiteral("ZQueryRasse"), m_connection.get(), true);
    m_query->setStatement(liste());
    m_model = std::make_unique<QueryModel>(m_query.get(), gridColumns());
}

void TestQueryModel::cleanup() {
    // The model goes before the query it reads, and the query before its connection. The directory
    // is last because QTemporaryDir deletes its files, which Windows refuses while one is still
    // open.
    m_model.reset();
    m_query.reset();
    m_connection.reset();
    m_dir.reset();
}

void TestQueryModel::closedQueryHasNoRows() {
    // Columns come from the grid definition and not from a result, so their number and titles are
    // right before anything is opened.
    QCOMPARE(m_model->rowCount(), 0);
    QCOMPARE(m_model->columnCount(), int(gridColumns().size()));
    QVERIFY(!m_model->canFetchMore({}));
    const auto columns = gridColumns();
    for (int column = 0; column < int(columns.size()); ++column)
        QCOMPARE(m_model->headerData(column, Qt::Horizontal).toString(), columns[size_t(column)].title);

    m_query->open();
    m_query->close();
    QCOMPARE(m_model->rowCount(), 0);
}

void TestQueryModel::rowsAreFetchedAsAsked() {
    m_query->open();
    // Opening shows just the first of the 1,000 rows; the others wait until a view asks.
    QCOMPARE(m_model->rowCount(), 1);
    QVERIFY(m_model->canFetchMore({}));

    int batches = 0;
    while (m_model->canFetchMore({})) {
        const int before = m_model->rowCount();
        m_model->fetchMore({});
        QVERIFY(m_model->rowCount() > before);
        QVERIFY(m_model->rowCount() <= ListeRows);
        // Each fetch has to add a row, so even one row at a time would need only 999 fetches after
        // the first row, and the limit of 1,000 is not reached.
        QVERIFY(++batches < ListeRows);
    }
    QVERIFY(batches > 1); // a view scrolling down asks more than once
    QCOMPARE(m_model->rowCount(), ListeRows);

    const int name = columnTitled(*m_model, QStringLiteral("Rasse"));
    QCOMPARE(m_model->data(m_model->index(ListeRows - 1, name)).toString(), QStringLiteral("Hund 1000"));
    // Row headers count from 1, so section 41 reads "42".
    QCOMPARE(m_model->headerData(0, Qt::Vertical).toString(), QStringLiteral("1"));
    QCOMPARE(m_model->headerData(41, Qt::Vertical).toString(), QStringLiteral("42"));
    QCOMPARE(m_model->headerData(ListeRows - 1, Qt::Vertical).toString(), QStringLiteral("1000"));
}

void TestQueryModel::fetchThatMeetsADamagedPageEndsTheList_data() {
    QTest::addColumn<ListDamage>("damage");

    // The test body does not tell the two kinds of damage apart: both must lead to the same rows
    // and the same single report.
    QTest::newRow("leaf page garbage") << ListDamage::LeafGarbage;
    QTest::newRow("interior page pointing beyond the file") << ListDamage::ChildBeyondTheFile;
}

// The list is read in the order of an index, so the damaged page is first met by a fetch well after the first
// batch, from inside a view's scrolling: the engine's failure is reported once the view is done, the rows read before
// it are listed, and the list ends there, so scrolling on neither reads nor reports again.
void TestQueryModel::fetchThatMeetsADamagedPageEndsTheList() {
    QFETCH(ListDamage, damage);
    const QString file = m_dir->filePath(QStringLiteral("damaged.db"));
    QVERIFY(writeIndexedBreeds(file, 1000));
    const int intact = damageBreedList(file, damage, 600);
    // The damage has to come late enough for several fetches to succeed first, yet within the 600
    // rows asked for.
    QVERIFY(intact > 2 * 256 && intact <= 600);
    Connection connection(QStringLiteral("ZConnection1"), file);
    Query query(QStringLiteral("ZQueryRasse"), &connection, true);
    query.setStatement({QStringLiteral("Rasse"), QString(), QStringLiteral("Rasse"), {}});
    QueryModel model(&query, {{QStringLiteral("Rasse"), QStringLiteral("Rasse")}});
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    tester.setUseFetchMore(false); // the fetching is the test's
    reported.clear();
    hunde::setFailureSink(&collectReport);
    // Removes the sink on every way out, including the early return of a failed QCOMPARE, so later
    // tests do not report into this list.
    const auto noSink = qScopeGuard([] { hunde::setFailureSink(nullptr); });

    query.open();
    int batches = 0;
    // The count is there to stop the loop if the model never ceases to offer rows. It goes up only
    // when there is a fetch to make.
    while (model.canFetchMore({}) && ++batches < 100) {
        model.fetchMore({});
        QCOMPARE(reported, QStringList()); // not from inside the view's fetch
    }
    QCOMPARE(model.rowCount(), intact);
    QVERIFY(batches > 2);
    // The report waits as a posted event. No event loop runs here, so it has to be delivered by
    // hand before it can be compared.
    QCoreApplication::sendPostedEvents();
    QCOMPARE(reported, QStringList{QStringLiteral("SQL Error: database disk image is malformed")});
    QVERIFY(query.isOpen());
    // Names carry their number padded to five digits, so the 540th would be "Rasse 00540". The
    // padding makes the text order of the index agree with the numeric order.
    QCOMPARE(model.data(model.index(intact - 1, 0)).toString(),
             QStringLiteral("Rasse %1").arg(intact, 5, 10, QLatin1Char('0')));

    // Tries to read on in both ways, by a view's fetch and by moving to the last record. Neither
    // may add a row or a second report.
    model.fetchMore({});
    query.last();
    QCOMPARE(query.recordNo(), intact);
    QCoreApplication::sendPostedEvents();
    QCOMPARE(reported.size(), 1);
}

void TestQueryModel::roles_data() {
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("display");
    QTest::addColumn<QString>("content");

    QTest::newRow("integer") << 0 << "Nr."
                             << "1"
                             << "1";
    QTest::newRow("text, field named in another case") << 4 << "Rasse"
                                                       << "Hund 5"
                                                       << "Hund 5";
    QTest::newRow("long text") << 0 << "Beschreibung"
                               << "(MEMO)"
                               << "Beschreibung 1";
    // Row 2 is Nr 3, whose description is NULL. The cell marks this with "(memo)" in lower case,
    // while the content text is simply empty.
    QTest::newRow("long text NULL") << 2 << "Beschreibung"
                                    << "(memo)"
                                    << "";
    // Row 998 is Nr 999, and 999 % 2 = 1 gives yes; row 999 is Nr 1000 and gives no.
    QTest::newRow("yes") << 998 << "Jagdhund"
                         << "True"
                         << "True";
    QTest::newRow("no") << 999 << "Jagdhund"
                        << "False"
                        << "False";
    QTest::newRow("unknown field") << 3 << "Züchter"
                                   << ""
                                   << "";
    QTest::newRow("no field") << 3 << "Leer"
                              << ""
                              << "";
}

void TestQueryModel::roles() {
    QFETCH(int, row);
    QFETCH(QString, title);
    QFETCH(QString, display);
    QFETCH(QString, content);

    m_query->open();
    // Rows 998 and 999 are in the model only after the last batch, so everything is fetched first.
    while (m_model->canFetchMore({}))
        m_model->fetchMore({});
    const int column = columnTitled(*m_model, title);
    QVERIFY(column >= 0);
    const QModelIndex index = m_model->index(row, column);
    QVERIFY(index.isValid());
    QCOMPARE(m_model->data(index, Qt::DisplayRole).toString(), display);
    QCOMPARE(m_model->data(index, QueryModel::ContentTextRole).toString(), content);
}

void TestQueryModel::emptyResultShowsOneBlankRow() {
    // Nr starts at 1, so this condition matches nothing.
    m_query->setStatement(liste(QStringLiteral("Nr < ?"), {0}));
    m_query->open();

    // An open query without records shows one row, where a closed one shows none. canFetchMore()
    // must be false here, or a view would go on asking for rows that do not exist.
    QCOMPARE(m_model->rowCount(), 1);
    QVERIFY(!m_model->canFetchMore({}));
    for (int column = 0; column < m_model->columnCount(); ++column) {
        const QModelIndex index = m_model->index(0, column);
        QCOMPARE(m_model->data(index, Qt::DisplayRole).toString(), QString());
        QCOMPARE(m_model->data(index, QueryModel::ContentTextRole).toString(), QString());
    }
    QCOMPARE(m_model->headerData(0, Qt::Vertical).toString(), QString());
}

void TestQueryModel::staysConsistentThroughItsLife() {
    // Watches the model's signals through the whole sequence below and turns a breach of the item
    // model rules into a test failure. The steps build on each other, since one model is carried
    // through them all.
    QAbstractItemModelTester tester(m_model.get(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    // Left to itself the tester fetches from inside the reset notification, before its own bookkeeping has seen
    // the reset end, and then reports the rows that arrive as inserted during the reset. The fetching is done here.
    tester.setUseFetchMore(false);

    m_query->open();
    QCOMPARE(m_model->rowCount(), 1);
    m_model->fetchMore({});
    m_model->fetchMore({});
    const int shown = m_model->rowCount();
    // Part of the list must still be outstanding, or the checks after recordCount() would show
    // nothing.
    QVERIFY(shown > 1 && shown < ListeRows);
    // Counting reads the rest, which the model takes in only as a view asks for it.
    QCOMPARE(m_query->recordCount(), ListeRows);
    QCOMPARE(m_model->rowCount(), shown);
    QVERIFY(m_model->canFetchMore({}));
    m_model->fetchMore({});
    QVERIFY(m_model->rowCount() > shown);
    // Moving beyond the rows shown makes the model take in rows up to the new record and no
    // further: record 998, counted from 0, needs 999 rows.
    m_query->moveTo(ListeRows - 2);
    QCOMPARE(m_model->rowCount(), ListeRows - 1);
    while (m_model->canFetchMore({}))
        m_model->fetchMore({});
    QCOMPARE(m_model->rowCount(), ListeRows);
    m_query->close();
    QCOMPARE(m_model->rowCount(), 0);

    // Nr > 995 leaves 996 to 1000, which is five rows with Nr 1000 at index 4.
    m_query->setStatement(liste(QStringLiteral("Nr > ?"), {ListeRows - 5}));
    m_query->open();
    QCOMPARE(m_model->rowCount(), 1);
    while (m_model->canFetchMore({}))
        m_model->fetchMore({});
    QCOMPARE(m_model->rowCount(), 5);
    QCOMPARE(m_model->data(m_model->index(4, 0)).toString(), QString::number(ListeRows));

    // Set while the query is open: the model must drop its rows at once, and the blank row comes
    // only with open().
    m_query->setStatement(liste(QStringLiteral("Nr < ?"), {0}));
    QCOMPARE(m_model->rowCount(), 0);
    m_query->open();
    QCOMPARE(m_model->rowCount(), 1);
    // Goes to the end of a result without records and then replaces the statement, so the model
    // passes from the blank row to a full list.
    m_query->last();
    m_query->setStatement(liste());
    m_query->open();
    // Brings in all 1,000 rows without a single fetchMore().
    m_query->last();
    QCOMPARE(m_model->rowCount(), ListeRows);
    m_query->close();
    QCOMPARE(m_model->rowCount(), 0);
}

void TestQueryModel::blobColumnsShowAPlaceholderWhateverTheTable_data() {
    QTest::addColumn<QString>("create");

    QTest::newRow("table") << "CREATE TABLE Bilder (Name VARCHAR(20) PRIMARY KEY, Bild BLOB, Roh VARBINARY(10))";
    // In SQLite neither a WITHOUT ROWID table nor a view offers a row id to find a blob by, unlike
    // the plain table above. The placeholder must not depend on one.
    QTest::newRow("without row id")
        << "CREATE TABLE Bilder (Name VARCHAR(20) PRIMARY KEY, Bild BLOB, Roh VARBINARY(10)) WITHOUT ROWID";
    QTest::newRow("view") << "CREATE TABLE Daten (Name VARCHAR(20) PRIMARY KEY, Bild BLOB, Roh VARBINARY(10));"
                             "CREATE VIEW Bilder AS SELECT * FROM Daten";
}

void TestQueryModel::blobColumnsShowAPlaceholderWhateverTheTable() {
    QFETCH(QString, create);
    {
        TestDatabase db(m_connection->fileName());
        EXEC(db, create);
        // SQLite does not insert into a plain view, so the row goes into the table behind it.
        const QString table =
            create.contains(QLatin1String("VIEW")) ? QStringLiteral("Daten") : QStringLiteral("Bilder");
        EXEC(db, QStringLiteral("INSERT INTO %1 VALUES ('Dackel', ?, ?)").arg(table),
             {QByteArray("\x89PNG\r\n\x1a\n", 8), QByteArray("roh")});
    }
    m_query->setStatement({QStringLiteral("Bilder"), {}, {}, {}});
    // m_model stays attached to the same query, so opening it drives two models at once.
    QueryModel model(m_query.get(), {{QStringLiteral("Name"), QStringLiteral("Name")},
                                     {QStringLiteral("Bild"), QStringLiteral("Bild")},
                                     {QStringLiteral("Roh"), QStringLiteral("Roh")}});
    m_query->open();
    QCOMPARE(model.data(model.index(0, 0)).toString(), QStringLiteral("Dackel"));
    QCOMPARE(model.data(model.index(0, 1)).toString(), QStringLiteral("(BLOB)"));
    QCOMPARE(model.data(model.index(0, 2)).toString(), QStringLiteral("(BLOB)"));
}

void TestQueryModel::cellsGetOnlyTheFirstLineOfWhatFits_data() {
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("shown");

    const QString huge(qsizetype(10) * 1000 * 1000, QLatin1Char('x'));
    QTest::newRow("short") << "Kurzhaar"
                           << "Kurzhaar";
    QTest::newRow("several lines") << "erste Zeile\nzweite Zeile"
                                   << "erste Zeile";
    // Cutting at the line feed alone would leave a carriage return at the end of "erste".
    QTest::newRow("carriage return") << "erste\r\nzweite"
                                     << "erste";
    QTest::newRow("10 MB in one line") << huge << huge.left(hunde::CellTextLimit);
    QTest::newRow("10 MB after a short line") << QStringLiteral("Dackel\n") + huge << QStringLiteral("Dackel");
    // Each ü takes two bytes in UTF-8, so a cut that counts bytes could split one. The expected
    // text is made of whole characters.
    const QString umlauts = QString(2000, QChar(u'ü'));
    QTest::newRow("cut between characters, not through one") << umlauts << umlauts.left(hunde::CellTextLimit);
}

void TestQueryModel::cellsGetOnlyTheFirstLineOfWhatFits() {
    QFETCH(QString, stored);
    QFETCH(QString, shown);
    {
        TestDatabase db(m_connection->fileName());
        // ?1 appears twice, so one bound value fills both a plain text field and a long text
        // field.
        EXEC(db, "UPDATE Liste SET Name = ?1, Beschreibung = ?1 WHERE Nr = 1", {stored});
    }
    // Without this the Beschreibung cell would show "(MEMO)", as roles_data() expects.
    m_model->setShowLongTextContent(true);
    m_query->open();
    for (const QString &title : {QStringLiteral("Rasse"), QStringLiteral("Beschreibung")}) {
        const QModelIndex index = m_model->index(0, columnTitled(*m_model, title));
        QCOMPARE(m_model->data(index, Qt::DisplayRole).toString(), shown);
        // The value itself stays whole for the fields that show it.
        QCOMPARE(m_model->data(index, QueryModel::ContentTextRole).toString(), stored);
    }
}

QTEST_GUILESS_MAIN(TestQueryModel)
#include "tst_query_model.moc"
