/*
 * Checks how a query over a SQLite file behaves: moving through rows, fetching them step by step,
 * signalling changes, binding parameters and reading blobs as values or as streams. Before a test
 * runs, init() builds a fresh five-row table in a temporary folder and points m_connection at it;
 * makeQuery() then sets up a query on that connection, which the test opens itself. Where another
 * program has to change or lock the data, a TestDatabase writes to the same file, so the two sides
 * meet only through the file. Slots ending in _data fill the table of cases for the slot of the
 * same name. Expected pictures and documents are recomputed from a row's number with bildOf() and
 * dateiOf().
 */
#include "DataTestSupport.h"

#include "data/Connection.h"
#include "data/Query.h"
#include "data/StoredBlob.h"

#include <QtTest>
#include <memory>

using hunde::Connection;
using hunde::Field;
using hunde::Query;
using hunde::SelectStatement;
using hunde::Value;

namespace {

// The name at index i belongs to the row with Nr i + 1. The last one carries an apostrophe, double
// quotes, % and _, which SQL text or LIKE would treat specially; parametersAreBound() looks for it
// by index 4.
const char *const RasseNames[] = {"Dackel", "Deutsch Drahthaar", "Beagle", "Weimaraner", "O'Brien \"Setter\" 50%_x"};
// Also the length of the value lists in buildRasse(), which are indexed up to this count, so a new
// breed needs an entry in each of them.
constexpr int RasseCount = 5;

// Each breed's picture and document differ in length and content, zero bytes included.
QByteArray bildOf(int nr) {
    // The number serves as length and seed, so the same nr gives the same bytes on every call:
    // bildOf(1) has 1007 bytes, bildOf(3) has 1021. Tests rely on this to compare contents without
    // keeping a copy.
    return randomBytes(1000 + 7 * nr, quint32(nr));
}

// The seeds start above 100 so that a row's document does not share its picture's seed. The five
// rows get 301 to 305 bytes although the column is declared VARBINARY(200), since SQLite does not
// enforce declared lengths.
QByteArray dateiOf(int nr) {
    return randomBytes(300 + nr, quint32(100 + nr));
}

// Creates the table and its rows in one transaction and gives up at the first statement that
// fails; init() turns the false into a failed test.
bool buildRasse(const QString &fileName) {
    TestDatabase db(fileName);
    if (!db.exec(
            QStringLiteral("BEGIN; CREATE TABLE Rasse (Nr INTEGER PRIMARY KEY, Name VARCHAR(40), EMail VARCHAR(60),"
                           " Jagd BOOLEAN, Gewicht REAL, Beschreibung TEXT, \"Äußeres\" TEXT, Bild BLOB,"
                           " Datei VARBINARY(200))")))
        return false;
    // Rows 2 and 4 have no address; the NULL case of parametersAreBound() expects exactly these
    // two.
    const QVariantList emails{QStringLiteral("dackel@example.org"), QVariant(), QStringLiteral("beagle@example.org"),
                              QVariant(), QStringLiteral("setter@example.org")};
    // Mixes text and numbers on purpose. SQLite keeps text that does not look like a number as
    // text even in a BOOLEAN column, so the column really holds both kinds.
    const QVariantList jagd{QStringLiteral("Y"), 1, QStringLiteral("N"), QStringLiteral("yes"), 0};
    // Tests compare against these weights: rows 2, 4 and 5 lie above 27.0, and the Beagle's 12.0
    // is copied to another row in blobWithoutRowIdIsReadOnlyForTheRowShown().
    const double gewicht[] = {9.5, 30.0, 12.0, 32.5, 27.25};
    for (int i = 0; i < RasseCount; ++i) {
        const int nr = i + 1;
        // The values are bound rather than written into the statement, as the last name's
        // apostrophe would end an SQL string and the pictures contain zero bytes.
        if (!db.exec(QStringLiteral("INSERT INTO Rasse VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                     {nr, QString::fromUtf8(RasseNames[i]), emails[i], jagd[i], gewicht[i],
                      QStringLiteral("Beschreibung %1").arg(nr), QStringLiteral("Fell %1").arg(nr), bildOf(nr),
                      dateiOf(nr)}))
            return false;
    }
    // SQLite rolls back a transaction that is still open when its connection closes, so without
    // this step the file would hold no table.
    return db.exec(QStringLiteral("COMMIT"));
}

// The members are given in the order table, condition, sort order, parameters. Sorting by Nr makes
// the record number equal to Nr when no condition is set; an empty condition selects all rows.
SelectStatement rasse(const QString &condition = {}, const QVariantList &params = {}) {
    return {QStringLiteral("Rasse"), condition, QStringLiteral("Nr"), params};
}

// The content text of one column over the whole result, in result order.
QStringList columnTexts(Query &query, const QString &fieldName) {
    QStringList texts;
    const hunde::Field &field = query.fieldByName(fieldName);
    // Counting fetches the rows still outstanding, so valueAt() can be asked for each row in the
    // loop.
    const int count = query.recordCount();
    for (int row = 0; row < count; ++row)
        texts << hunde::contentText(field.type.kind, query.valueAt(row, field));
    return texts;
}

// Stops at the first empty read, which a QIODevice returns at its end and on an error alike. A
// stream that breaks off therefore yields too few bytes, and the caller's comparison fails.
QByteArray readInPieces(QIODevice &device, qint64 piece) {
    QByteArray all;
    for (;;) {
        const QByteArray part = device.read(piece);
        if (part.isEmpty())
            return all;
        all += part;
    }
}

// Applies moves written as "next", "prior", "first", "last", "count" (every row fetched) or "moveTo <row>".
bool applyMoves(Query &query, const QStringList &moves) {
    // The words run in order against the one query. An unknown word ends the run with false, so a
    // misspelt move in a data row fails the caller's check instead of being skipped; the moves
    // before it have already been made.
    for (const QString &move : moves) {
        // The row number begins at index 7, right after "moveTo ". It counts from zero while
        // recordNo() counts from one, so "moveTo 2" leads to record 3.
        if (move == QLatin1String("next"))
            query.next();
        else if (move == QLatin1String("prior"))
            query.prior();
        else if (move == QLatin1String("first"))
            query.first();
        else if (move == QLatin1String("last"))
            query.last();
        else if (move == QLatin1String("count"))
            query.recordCount();
        else if (move.startsWith(QLatin1String("moveTo ")))
            query.moveTo(move.mid(7).toInt());
        else
            return false;
    }
    return true;
}

// The signals around a query's result, in the order they came.
class SignalLog : public QObject {
public:
    // Records only what comes after its construction, so tests create it once their preparing
    // calls are done. The log is the context object of the connections, which therefore end with
    // it. It needs no Q_OBJECT, as it declares no signals or slots of its own.
    explicit SignalLog(Query *query) {
        connect(query, &Query::resultAboutToChange, this, [this] { entries << QStringLiteral("resultAboutToChange"); });
        connect(query, &Query::resultChanged, this, [this] { entries << QStringLiteral("resultChanged"); });
        connect(query, &Query::currentRowChanged, this,
                [this](int row) { entries << QStringLiteral("currentRowChanged(%1)").arg(row); });
        // A connection within one thread runs the lambda while the signal is being emitted, so
        // fetchedCount() gives what the query holds at exactly that moment, before the announced
        // rows are added.
        connect(query, &Query::rowsAboutToBeFetched, this, [this, query](int first, int last) {
            entries << QStringLiteral("rowsAboutToBeFetched(%1,%2)").arg(first).arg(last);
            fetchedBefore << query->fetchedCount();
        });
        connect(query, &Query::rowsFetched, this, [this, query] {
            entries << QStringLiteral("rowsFetched");
            fetchedAfter << query->fetchedCount();
        });
    }
    QStringList entries;
    QList<int> fetchedBefore; // rows the query held when it announced new ones
    QList<int> fetchedAfter;
};

} // namespace

// Qt Test finds the tests through the private slots and runs init() and cleanup() around each
// case, so a new test must be declared there. A case table is found only by its name: the test's
// name followed by _data.
class TestQuery : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void navigation_data();
    void navigation();
    void closedQueryIgnoresMoves_data();
    void closedQueryIgnoresMoves();
    void recordCountFetchesTheRest();
    void setStatementClosesEveryTime();
    void signalsOfOpenAndFetch();
    void reopenIsOneChangeOfTheResult_data();
    void reopenIsOneChangeOfTheResult();

    void fieldByName_data();
    void fieldByName();
    void parametersAreBound_data();
    void parametersAreBound();
    void orderIsTheStatementsOrder_data();
    void orderIsTheStatementsOrder();
    void missingTable();
    void schemaChangedBehindTheQuery_data();
    void schemaChangedBehindTheQuery();
    void lockedFile_data();
    void lockedFile();

    void blobColumnsAreReadOnDemand();
    void blobValues_data();
    void blobValues();
    void tableShapes_data();
    void tableShapes();
    void rowsChangedByAnotherConnection();
    void largeBlobStream();
    void textDocumentEndsAtItsFirstZeroByte();
    void viewsReadTheirBlobs_data();
    void viewsReadTheirBlobs();
    void storedBlobIsKnownWithoutReadingIt_data();
    void storedBlobIsKnownWithoutReadingIt();
    void storedBlobFollowsTheFile_data();
    void storedBlobFollowsTheFile();
    void blobBeyondTheLengthLimitIsStreamed();
    void blobIsReadOnlyForTheRowAsRead_data();
    void blobIsReadOnlyForTheRowAsRead();
    void blobWithoutRowIdIsReadOnlyForTheRowShown_data();
    void blobWithoutRowIdIsReadOnlyForTheRowShown();

    void failedMoveKeepsPositionAndStates_data();
    void failedMoveKeepsPositionAndStates();
    void fieldOfAnEarlierResultFailsCleanly();

private:
    std::unique_ptr<Query> makeQuery(const SelectStatement &statement);

    // Owns the folder with the database file. It is declared before the connection so that, should
    // cleanup() not have run, the connection is still destroyed first.
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_file;
    // makeQuery() passes this as a plain pointer, so a query must be gone before cleanup() resets
    // the connection. The tests keep their queries in local variables, which ensures that.
    std::unique_ptr<Connection> m_connection;
};

void TestQuery::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    // QVERIFY returns from init() on failure, and Qt Test then does not run the test itself.
    QVERIFY(m_dir->isValid());
    m_file = m_dir->filePath(QStringLiteral("hunde.db"));
    QVERIFY(buildRasse(m_file));
    // Constructed only after buildRasse() has returned and its own database object is gone, so
    // nothing still holds the file when the query first reads it.
    m_connection = std::make_unique<Connection>(QStringLiteral("ZConnection"), m_file);
}

void TestQuery::cleanup() {
    // The connection goes before the folder: some platforms refuse to delete a file that is still
    // open, and the folder would stay behind.
    m_connection.reset();
    m_dir.reset();
}

// Returns the query closed, with its statement set, so that a test can attach spies before
// opening. The object name appears at the start of the failure texts compared below, whichever
// table the statement reads.
std::unique_ptr<Query> TestQuery::makeQuery(const SelectStatement &statement) {
    auto query = std::make_unique<Query>(QStringLiteral("ZQueryRasse"), m_connection.get(), true);
    query->setStatement(statement);
    return query;
}

void TestQuery::navigation_data() {
    QTest::addColumn<QString>("condition");
    QTest::addColumn<QStringList>("moves");
    QTest::addColumn<int>("recordNo");
    QTest::addColumn<bool>("bof");
    QTest::addColumn<bool>("eof");
    QTest::addColumn<QString>("nr"); // of the current row, empty without one

    // A null string means no condition, so these cases see all five rows.
    const QString all;
    const QString one = QStringLiteral("Nr = 3");
    const QString none = QStringLiteral("Nr < 0");
    using L = QStringList;

    // Opening stands on the first row with bof already set, though no move was tried.
    QTest::newRow("opened") << all << L{} << 1 << true << false << "1";
    QTest::newRow("next") << all << L{QStringLiteral("next")} << 2 << false << false << QStringLiteral("2");
    // Reaching the last row by next() leaves eof clear; compare the case after this one.
    QTest::newRow("next onto the last row")
        << all << L{QStringLiteral("next"), QStringLiteral("next"), QStringLiteral("next"), QStringLiteral("next")} << 5
        << false << false << QStringLiteral("5");
    // Four moves lead from record 1 to record 5. The fifth finds no further row: the position
    // stays at 5 and only eof is set.
    QTest::newRow("next on the last row") << all
                                          << L{QStringLiteral("next"), QStringLiteral("next"), QStringLiteral("next"),
                                               QStringLiteral("next"), QStringLiteral("next")}
                                          << 5 << false << true << QStringLiteral("5");
    QTest::newRow("next after eof") << all << L{QStringLiteral("last"), QStringLiteral("next"), QStringLiteral("next")}
                                    << 5 << false << true << QStringLiteral("5");
    // At eof the query still stands on the last row and not behind it, so prior() leads to record
    // 4 and not back to 5.
    QTest::newRow("prior from eof") << all << L{QStringLiteral("last"), QStringLiteral("next"), QStringLiteral("prior")}
                                    << 4 << false << false << QStringLiteral("4");
    // Stepping back onto the first row does not set bof; only a further prior(), as in the next
    // case, does.
    QTest::newRow("prior back to the first row")
        << all << L{QStringLiteral("next"), QStringLiteral("prior")} << 1 << false << false << QStringLiteral("1");
    QTest::newRow("prior on the first row")
        << all << L{QStringLiteral("next"), QStringLiteral("prior"), QStringLiteral("prior")} << 1 << true << false
        << QStringLiteral("1");
    QTest::newRow("prior right after open")
        << all << L{QStringLiteral("prior")} << 1 << true << false << QStringLiteral("1");
    QTest::newRow("first") << all << L{QStringLiteral("next"), QStringLiteral("next"), QStringLiteral("first")} << 1
                           << true << false << QStringLiteral("1");
    // last() sets eof at once, unlike next() arriving on the same row.
    QTest::newRow("last") << all << L{QStringLiteral("last")} << 5 << false << true << QStringLiteral("5");
    QTest::newRow("last then prior") << all << L{QStringLiteral("last"), QStringLiteral("prior")} << 4 << false << false
                                     << QStringLiteral("4");
    QTest::newRow("last then first") << all << L{QStringLiteral("last"), QStringLiteral("first")} << 1 << true << false
                                     << QStringLiteral("1");
    // Opening has fetched a single row, so the count comes first to bring in the row that is then
    // moved to.
    QTest::newRow("moveTo clears bof") << all << L{QStringLiteral("count"), QStringLiteral("moveTo 2")} << 3 << false
                                       << false << QStringLiteral("3");
    QTest::newRow("moveTo clears eof") << all << L{QStringLiteral("last"), QStringLiteral("moveTo 1")} << 2 << false
                                       << false << QStringLiteral("2");
    // moveTo() onto the first row leaves bof clear, whereas first() sets it.
    QTest::newRow("moveTo the first row")
        << all << L{QStringLiteral("next"), QStringLiteral("next"), QStringLiteral("moveTo 0")} << 1 << false << false
        << QStringLiteral("1");
    QTest::newRow("prior after moveTo the first row")
        << all << L{QStringLiteral("next"), QStringLiteral("moveTo 0"), QStringLiteral("prior")} << 1 << true << false
        << QStringLiteral("1");
    // Row 4 is where last() already stands, so the move changes nothing and the eof set by last()
    // remains.
    QTest::newRow("moveTo the current row keeps eof")
        << all << L{QStringLiteral("last"), QStringLiteral("moveTo 4")} << 5 << false << true << QStringLiteral("5");
    QTest::newRow("moveTo the current row keeps bof")
        << all << L{QStringLiteral("moveTo 0")} << 1 << true << false << QStringLiteral("1");
    // The leading first() undoes nothing here but starts from bof; moving to row 4 clears it and,
    // unlike last(), does not set eof.
    QTest::newRow("moveTo the last row") << all
                                         << L{QStringLiteral("first"), QStringLiteral("count"),
                                              QStringLiteral("moveTo 4")}
                                         << 5 << false << false << QStringLiteral("5");
    QTest::newRow("next after moveTo the last row")
        << all
        << L{QStringLiteral("first"), QStringLiteral("count"), QStringLiteral("moveTo 4"), QStringLiteral("next")} << 5
        << false << true << QStringLiteral("5");

    // With a single row the position cannot change, so these cases show the two flags alone:
    // next() trades bof for eof, and prior() trades it back. Nr is "3" while the record number is
    // 1.
    QTest::newRow("one row: opened") << one << L{} << 1 << true << false << "3";
    QTest::newRow("one row: next") << one << L{QStringLiteral("next")} << 1 << false << true << QStringLiteral("3");
    QTest::newRow("one row: last") << one << L{QStringLiteral("last")} << 1 << false << true << QStringLiteral("3");
    QTest::newRow("one row: last, prior")
        << one << L{QStringLiteral("last"), QStringLiteral("prior")} << 1 << true << false << QStringLiteral("3");
    QTest::newRow("one row: next, first")
        << one << L{QStringLiteral("next"), QStringLiteral("first")} << 1 << true << false << QStringLiteral("3");

    // Without rows both flags are set, the record number is 0, and no move changes any of it.
    QTest::newRow("empty: opened") << none << L{} << 0 << true << true << "";
    QTest::newRow("empty: every move") << none << L{QStringLiteral("next"),  QStringLiteral("prior"),
                                                    QStringLiteral("last"),  QStringLiteral("first"),
                                                    QStringLiteral("count"), QStringLiteral("moveTo 0")}
                                       << 0 << true << true << "";
}

void TestQuery::navigation() {
    QFETCH(QString, condition);
    QFETCH(QStringList, moves);
    QFETCH(int, recordNo);
    QFETCH(bool, bof);
    QFETCH(bool, eof);
    QFETCH(QString, nr);

    auto query = makeQuery(rasse(condition));
    query->open();
    QVERIFY(applyMoves(*query, moves));

    QCOMPARE(query->recordNo(), recordNo);
    QCOMPARE(query->isBof(), bof);
    QCOMPARE(query->isEof(), eof);
    // Reads the row's own content as well, so a record number that is right over the wrong row is
    // noticed. On an empty result the text is empty rather than a failure.
    QCOMPARE(query->text(QStringLiteral("Nr")), nr);
}

void TestQuery::closedQueryIgnoresMoves_data() {
    QTest::addColumn<QString>("how");

    QTest::newRow("never opened") << "never opened";
    QTest::newRow("closed") << "closed";
    QTest::newRow("new statement") << "new statement";
}

void TestQuery::closedQueryIgnoresMoves() {
    QFETCH(QString, how);

    auto query = makeQuery(rasse());
    if (how != QLatin1String("never opened")) {
        query->open();
        // Leaves the first row before closing, so the check for record number 0 below proves that
        // the old position was forgotten.
        query->next();
        if (how == QLatin1String("closed"))
            query->close();
        else
            query->setStatement(rasse(QStringLiteral("Nr > 1")));
    }

    // The spies are attached after the query was closed, so the signals of closing are not counted
    // and the moves alone must produce none.
    QSignalSpy rowChanges(query.get(), &Query::currentRowChanged);
    QSignalSpy stateChanges(query.get(), &Query::stateChanged);
    QVERIFY(applyMoves(*query, {QStringLiteral("next"), QStringLiteral("last"), QStringLiteral("prior"),
                                QStringLiteral("first"), QStringLiteral("moveTo 0"), QStringLiteral("moveTo 1")}));

    QVERIFY(!query->isOpen());
    QCOMPARE(query->recordNo(), 0);
    // Counting a closed query gives 0 and does not make it run its statement.
    QCOMPARE(query->recordCount(), 0);
    QCOMPARE(rowChanges.count(), 0);
    QCOMPARE(stateChanges.count(), 0);
}

void TestQuery::recordCountFetchesTheRest() {
    auto query = makeQuery(rasse());
    query->open();
    // Moves to the second of five rows, where neither flag is set, so a count that moved the query
    // would show in the position or in a flag.
    query->next();
    QCOMPARE(query->recordCount(), RasseCount);
    QVERIFY(query->allFetched());
    // Counting is no move.
    QCOMPARE(query->recordNo(), 2);
    QVERIFY(!query->isBof());
    QVERIFY(!query->isEof());

    // An empty result can be counted too, with nothing to fetch.
    auto empty = makeQuery(rasse(QStringLiteral("Nr < 0")));
    empty->open();
    QCOMPARE(empty->recordCount(), 0);
}

void TestQuery::setStatementClosesEveryTime() {
    auto query = makeQuery(rasse());
    query->open();
    query->next();

    SignalLog log(query.get());
    // Hands the query the statement it already has: it must close all the same, and must not take
    // the equal statement as a reason to keep the result.
    query->setStatement(query->statement());
    QVERIFY(!query->isOpen());
    QCOMPARE(query->recordNo(), 0);
    QVERIFY(log.entries.contains(QStringLiteral("resultAboutToChange")));
    QVERIFY(log.entries.contains(QStringLiteral("resultChanged")));

    // After closing, a statement with other parameters takes effect on the next open(): Nr >= 4
    // leaves rows 4 and 5, with 4 as the current one.
    query->setStatement(rasse(QStringLiteral("Nr >= ?"), {4}));
    query->open();
    QCOMPARE(query->text(QStringLiteral("Nr")), QStringLiteral("4"));
    QCOMPARE(query->recordCount(), 2);
}

void TestQuery::reopenIsOneChangeOfTheResult_data() {
    QTest::addColumn<bool>("openBefore");
    QTest::addColumn<QString>("condition");
    QTest::addColumn<QVariantList>("params");
    QTest::addColumn<QStringList>("signalsSeen");
    QTest::addColumn<QString>("failure"); // empty: the run succeeds
    QTest::addColumn<int>("count");

    // The signals expected when a row is found. A close followed by an open would announce the
    // change twice, and the comparison of the complete list would fail.
    const QStringList opened{QStringLiteral("resultAboutToChange"), QStringLiteral("resultChanged"),
                             QStringLiteral("currentRowChanged(0)")};
    // The query stands on Nr 2 before and on Nr 4 afterwards. The new row is announced as row 0
    // because positions count within the new result.
    QTest::newRow("open, other rows") << true << "Nr >= ?" << QVariantList{4} << opened << "" << 2;
    QTest::newRow("open, same rows") << true << "" << QVariantList{} << opened << "" << RasseCount;
    // Row -1 stands for no current row; it is still announced, so that controls can clear what
    // they show.
    QTest::newRow("open, no rows") << true << "Nr > ?" << QVariantList{99}
                                   << QStringList{QStringLiteral("resultAboutToChange"),
                                                  QStringLiteral("resultChanged"),
                                                  QStringLiteral("currentRowChanged(-1)")}
                                   << QStringLiteral("") << 0;
    QTest::newRow("closed") << false << "Nr >= ?" << QVariantList{4} << opened << "" << 2;
    // The unknown column makes the run fail. The earlier result is given up as well: the query
    // ends closed with no rows, and the listeners hear the same signals as for an empty result.
    QTest::newRow("open, failing") << true << "Nr >= ? AND Unbekannt = 1" << QVariantList{4}
                                   << QStringList{QStringLiteral("resultAboutToChange"),
                                                  QStringLiteral("resultChanged"),
                                                  QStringLiteral("currentRowChanged(-1)")}
                                   << "SQL Error: SQL logic error" << 0;
}

void TestQuery::reopenIsOneChangeOfTheResult() {
    QFETCH(bool, openBefore);
    QFETCH(QString, condition);
    QFETCH(QVariantList, params);
    QFETCH(QStringList, signalsSeen);
    QFETCH(QString, failure);
    QFETCH(int, count);

    auto query = makeQuery(rasse());
    if (openBefore) {
        query->open();
        query->next();
    }
    // Attached after the first open() and next(), so that only the reopening is recorded.
    SignalLog log(query.get());
    int states = 0;
    connect(query.get(), &Query::stateChanged, this, [&] { ++states; });
    bool openWhenChanged = false;
    // Noted inside the slot, because views read the query while they handle this signal. Looking
    // only after reopen() has returned would not show whether the new result was already open by
    // then.
    connect(query.get(), &Query::resultChanged, this, [&] { openWhenChanged = query->isOpen(); });

    // failureOf() yields the failure's text, or an empty string when the call succeeds, so one
    // line serves both outcomes.
    QCOMPARE(failureOf([&] { query->reopen(rasse(condition, params)); }), failure);
    // Views reset once and controls read the new row once: no closed result is shown in between.
    QCOMPARE(log.entries, signalsSeen);
    // One change of state is due in each case, also when the query was closed before and when the
    // run fails.
    QCOMPARE(states, 1);
    QCOMPARE(openWhenChanged, failure.isEmpty());
    QCOMPARE(query->isOpen(), failure.isEmpty());
    QCOMPARE(query->recordNo(), count > 0 ? 1 : 0);
    QCOMPARE(query->recordCount(), count);
    if (count > 0) {
        // Only cases with rows get here: without a condition the first row is Nr 1, and the others
        // select from Nr 4 on.
        QCOMPARE(query->text(QStringLiteral("Nr")), condition.isEmpty() ? QStringLiteral("1") : QStringLiteral("4"));
        QVERIFY(!query->value(query->fieldByName(QStringLiteral("Bild"))).isNull());
    }
}

void TestQuery::signalsOfOpenAndFetch() {
    auto query = makeQuery(rasse());
    SignalLog log(query.get());

    query->open();
    // The row that open() fetches itself is covered by resultChanged and must not be announced as
    // a fetch as well.
    QCOMPARE(log.entries, QStringList({QStringLiteral("resultAboutToChange"), QStringLiteral("resultChanged"),
                                       QStringLiteral("currentRowChanged(0)")}));
    QCOMPARE(query->fetchedCount(), 1);

    log.entries.clear();
    // The query holds row 0. Asking for 2 announces rows 1 to 2; asking for 10 announces rows 3 to
    // 4, as only two are left; the last call returns 0 and emits nothing. The announced range must
    // be exact, since a model inserts that many rows on the strength of it.
    QCOMPARE(query->fetchMore(2), 2);
    QCOMPARE(query->fetchMore(10), 2);
    QCOMPARE(query->fetchMore(10), 0);
    QCOMPARE(log.entries, QStringList({QStringLiteral("rowsAboutToBeFetched(1,2)"), QStringLiteral("rowsFetched"),
                                       QStringLiteral("rowsAboutToBeFetched(3,4)"), QStringLiteral("rowsFetched")}));
    // A model inserts the announced rows before they are there, and shows them once they are.
    QCOMPARE(log.fetchedBefore, QList<int>({1, 3}));
    QCOMPARE(log.fetchedAfter, QList<int>({3, 5}));
    // Fetching adds rows behind the current one and does not move it.
    QCOMPARE(query->recordNo(), 1);
}

void TestQuery::fieldByName_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("found"); // the column's own name; empty when there is none

    QTest::newRow("exact") << "EMail"
                           << "EMail";
    QTest::newRow("lower case") << "email"
                                << "EMail";
    QTest::newRow("upper case") << "EMAIL"
                                << "EMail";
    QTest::newRow("umlaut, exact") << "Äußeres"
                                   << "Äußeres";
    // Only the letters A to Z are matched regardless of case. Here u, e, r and s differ in case
    // while Ä and ß are identical, so the column is found.
    QTest::newRow("ASCII letters folded beside an umlaut") << "ÄUßERES"
                                                           << "Äußeres";
    // The first letter differs as ä and Ä, which are outside ASCII, so the name is unknown
    // although a full Unicode comparison would accept it.
    QTest::newRow("umlaut in another case") << "äußeres"
                                            << "";
    QTest::newRow("unknown") << "Foo"
                             << "";
    // The asked name begins with the column name "Name" but is longer; the complete name has to
    // match.
    QTest::newRow("a prefix only") << "Name2"
                                   << "";
    QTest::newRow("empty") << ""
                           << "";
}

void TestQuery::fieldByName() {
    QFETCH(QString, name);
    QFETCH(QString, found);

    auto query = makeQuery(rasse());
    query->open();
    if (found.isEmpty()) {
        // The message repeats the name as the caller wrote it, also when it is empty.
        QCOMPARE(failureOf([&] { query->fieldByName(name); }),
                 QStringLiteral("ZQueryRasse : Field not found : \"%1\"").arg(name));
    } else {
        const hunde::Field &field = query->fieldByName(name);
        QCOMPARE(field.name, found);
        // A field's index is its position in fields(), so it leads back to the same column.
        QCOMPARE(query->fields().at(size_t(field.index)).name, found);
    }
}

void TestQuery::parametersAreBound_data() {
    QTest::addColumn<QString>("condition");
    QTest::addColumn<QVariantList>("params");
    QTest::addColumn<QStringList>("nrs");

    QTest::newRow("quotes, apostrophe, % and _ as they are")
        << QStringLiteral("Name = ?") << QVariantList{QString::fromUtf8(RasseNames[4])}
        << QStringList{QStringLiteral("5")};
    // SQLite's LIKE ignores the case of ASCII letters, so the pattern finds "Deutsch Drahthaar".
    QTest::newRow("% keeps its LIKE meaning")
        << QStringLiteral("Name LIKE ?") << QVariantList{QStringLiteral("%drahthaar")}
        << QStringList{QStringLiteral("2")};
    QTest::newRow("_ keeps its LIKE meaning")
        << QStringLiteral("Name LIKE ?") << QVariantList{QStringLiteral("D_ckel")} << QStringList{QStringLiteral("1")};
    QTest::newRow("an apostrophe inside LIKE")
        << QStringLiteral("Name LIKE ?") << QVariantList{QStringLiteral("%'%")} << QStringList{QStringLiteral("5")};
    // Written into the statement, this text would close the string and its OR would select every
    // row. Bound, it is just a name that no breed has.
    QTest::newRow("statement text in a parameter")
        << QStringLiteral("Name = ?") << QVariantList{QStringLiteral("x' OR '1'='1")} << QStringList{};
    QTest::newRow("bound in order") << QStringLiteral("Nr > ? AND Nr < ?") << QVariantList{1, 4}
                                    << QStringList{QStringLiteral("2"), QStringLiteral("3")};
    // Nr > 4 and Nr < 1 cannot both hold. Together with the case before, this shows that the first
    // value goes to the first question mark.
    QTest::newRow("the same parameters swapped") << "Nr > ? AND Nr < ?" << QVariantList{4, 1} << QStringList{};
    // 2 to the power of 40 has no bits in its lower half, so cutting it to 32 bits would leave 0
    // and select nothing instead of all five rows.
    QTest::newRow("64-bit integer") << "Nr < ?" << QVariantList{qint64(1) << 40}
                                    << QStringList{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"),
                                                   QStringLiteral("4"), QStringLiteral("5")};
    QTest::newRow("floating point") << QStringLiteral("Gewicht > ?") << QVariantList{27.0}
                                    << QStringList{QStringLiteral("2"), QStringLiteral("4"), QStringLiteral("5")};
    // IS finds NULL when NULL is bound, which = would not; rows 2 and 4 have no address.
    QTest::newRow("NULL") << QStringLiteral("EMail IS ?") << QVariantList{QVariant()}
                          << QStringList{QStringLiteral("2"), QStringLiteral("4")};
    // The picture must be bound with its full length for the comparison to find row 4.
    QTest::newRow("bytes") << QStringLiteral("Bild = ?") << QVariantList{bildOf(4)} << QStringList{QStringLiteral("4")};
}

void TestQuery::parametersAreBound() {
    QFETCH(QString, condition);
    QFETCH(QVariantList, params);
    QFETCH(QStringList, nrs);

    auto query = makeQuery(rasse(condition, params));
    query->open();
    QCOMPARE(columnTexts(*query, QStringLiteral("Nr")), nrs);
}

void TestQuery::orderIsTheStatementsOrder_data() {
    QTest::addColumn<QString>("orderBy");
    QTest::addColumn<QStringList>("names");

    // The table's rows are Dackel (1, x'03'), Weimaraner (2, x'01') and Beagle (3, x'02'). Sorting
    // by number, name and picture gives three different orders, so a sort by the wrong column
    // cannot pass by chance.
    const QStringList byNr{QStringLiteral("Dackel"), QStringLiteral("Weimaraner"), QStringLiteral("Beagle")};
    const QStringList byName{QStringLiteral("Beagle"), QStringLiteral("Dackel"), QStringLiteral("Weimaraner")};
    const QStringList byBild{QStringLiteral("Weimaraner"), QStringLiteral("Beagle"), QStringLiteral("Dackel")};

    QTest::newRow("a column") << "Nr" << byNr;
    QTest::newRow("descending") << QStringLiteral("Nr DESC")
                                << QStringList{QStringLiteral("Beagle"), QStringLiteral("Weimaraner"),
                                               QStringLiteral("Dackel")};
    // The result can be sorted by a column whose content is not fetched along with the rows;
    // SQLite compares blobs byte by byte.
    QTest::newRow("the blob column") << "Bild" << byBild;
    // Terms may name the result's columns by position, counted in the table's columns.
    QTest::newRow("position 1") << "1" << byName;
    QTest::newRow("position 1 descending")
        << QStringLiteral("1 DESC")
        << QStringList{QStringLiteral("Weimaraner"), QStringLiteral("Dackel"), QStringLiteral("Beagle")};
    // Position 2 is Nr because the table's columns are Name, Nr, Bild. Anything the query selected
    // in front of them would shift the positions, and a sort by 2 would then use the names.
    QTest::newRow("position 2") << "2" << byNr;
    QTest::newRow("position 3, the blob column") << "3" << byBild;
}

void TestQuery::orderIsTheStatementsOrder() {
    QFETCH(QString, orderBy);
    QFETCH(QStringList, names);

    {
        // The inner block ends this connection before the query opens the file.
        TestDatabase db(m_file);
        // Row ids follow neither the names, the numbers nor the pictures.
        EXEC(db, "CREATE TABLE Rang (Name TEXT, Nr INTEGER, Bild BLOB);"
                 "INSERT INTO Rang VALUES ('Dackel', 1, x'03'), ('Weimaraner', 2, x'01'), ('Beagle', 3, x'02');");
    }
    auto query = makeQuery({QStringLiteral("Rang"), {}, orderBy, {}});
    query->open();
    QCOMPARE(columnTexts(*query, QStringLiteral("Name")), names);
}

void TestQuery::missingTable() {
    auto query = makeQuery({QStringLiteral("Zuechter"), {}, {}, {}});
    SignalLog log(query.get());
    // A table that does not exist is noticed by open(); setting the statement has not failed.
    QCOMPARE(failureOf([&] { query->open(); }), QStringLiteral("SQL Error: SQL logic error"));
    QVERIFY(!query->isOpen());
    QCOMPARE(query->recordNo(), 0);
    QVERIFY(query->fields().empty());
    QVERIFY(!log.entries.contains(QStringLiteral("currentRowChanged(0)")));

    // The same object must work again after the failure, with no remains of the failed statement.
    query->setStatement(rasse());
    query->open();
    QCOMPARE(query->recordCount(), RasseCount);
}

void TestQuery::schemaChangedBehindTheQuery_data() {
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("undo");
    QTest::addColumn<QStringList>("fieldsAfter"); // empty: the run fails

    const QStringList all{QStringLiteral("Nr"),      QStringLiteral("Name"),    QStringLiteral("EMail"),
                          QStringLiteral("Jagd"),    QStringLiteral("Gewicht"), QStringLiteral("Beschreibung"),
                          QStringLiteral("Äußeres"), QStringLiteral("Bild"),    QStringLiteral("Datei")};
    // Existing rows take the default of a newly added column, so the second row is expected to
    // show "braun".
    QTest::newRow("column added") << "ALTER TABLE Rasse ADD COLUMN Farbe VARCHAR(20) DEFAULT 'braun'"
                                  << QStringLiteral("") << all + QStringList{QStringLiteral("Farbe")};
    QStringList withoutBild = all;
    withoutBild.removeAll(QStringLiteral("Bild"));
    QTest::newRow("blob column dropped") << "ALTER TABLE Rasse DROP COLUMN Bild"
                                         << "" << withoutBild;
    // SELECT * copies by position, so the new table must list its columns in the old order. A TEXT
    // column in SQLite leaves blobs as they are, so the picture's bytes survive the change of
    // declaration.
    QTest::newRow("blob column now text")
        << "ALTER TABLE Rasse RENAME TO Alt; CREATE TABLE Rasse (Nr INTEGER PRIMARY KEY, Name VARCHAR(40), EMail "
           "VARCHAR(60), Jagd BOOLEAN, Gewicht REAL, Beschreibung TEXT, \"Äußeres\" TEXT, Bild TEXT, Datei "
           "VARBINARY(200)); INSERT INTO Rasse SELECT * FROM Alt; DROP TABLE Alt"
        << "" << all;
    // The only change that makes the next run fail. Renaming the table back lets the test show
    // that the same query recovers.
    QTest::newRow("table renamed") << "ALTER TABLE Rasse RENAME TO Alt"
                                   << "ALTER TABLE Alt RENAME TO Rasse" << QStringList();
}

void TestQuery::schemaChangedBehindTheQuery() {
    QFETCH(QString, change);
    QFETCH(QString, undo);
    QFETCH(QStringList, fieldsAfter);

    // The same statement again, as every keystroke runs it, with the table changed by another program in between.
    auto query = makeQuery(rasse(QStringLiteral("Nr > ?"), {0}));
    query->open();
    QCOMPARE(query->recordCount(), RasseCount);
    query->close();
    // Runs the same text a second time before the change, so that anything kept from one run to
    // the next is in place and then out of date.
    query->open();
    query->close();
    {
        TestDatabase other(m_file);
        QVERIFY(other.exec(change));
    }
    // Only the parameter changes, the statement's text stays. Nr > 1 leaves four rows, the first
    // of them Nr 2, which is why the checks below expect RasseCount - 1, the name at index 1 and
    // the contents for 2.
    query->setStatement(rasse(QStringLiteral("Nr > ?"), {1}));
    if (fieldsAfter.isEmpty()) {
        QCOMPARE(failureOf([&] { query->open(); }), QStringLiteral("SQL Error: SQL logic error"));
        QVERIFY(!query->isOpen());
        TestDatabase other(m_file);
        QVERIFY(other.exec(undo));
        // No new statement is set here: the one that just failed has to run once the table is back
        // under its name.
        query->open();
        QCOMPARE(query->recordCount(), RasseCount - 1);
        return;
    }
    query->open();
    QStringList names;
    for (const hunde::Field &field : query->fields())
        names << field.name;
    QCOMPARE(names, fieldsAfter);
    QCOMPARE(query->recordCount(), RasseCount - 1);
    // Every column reads what the file holds for the row, blobs included.
    QCOMPARE(query->text(QStringLiteral("Name")), QString::fromUtf8(RasseNames[1]));
    QCOMPARE(query->value(query->fieldByName(QStringLiteral("Datei"))), Value::blob(dateiOf(2)));
    if (fieldsAfter.contains(QStringLiteral("Farbe")))
        QCOMPARE(query->text(QStringLiteral("Farbe")), QStringLiteral("braun"));
    if (fieldsAfter.contains(QStringLiteral("Bild"))) {
        const hunde::Field bild = query->fieldByName(QStringLiteral("Bild"));
        // Compares the bytes alone, because this check also runs when the column is declared TEXT.
        QCOMPARE(query->value(bild).toBytes(), bildOf(2));
        // Typed by the column's declaration as it is now.
        const QString declared = QTest::currentDataTag() == QByteArray("blob column now text") ? QStringLiteral("TEXT")
                                                                                               : QStringLiteral("BLOB");
        QCOMPARE(bild.declaredType, declared);
        QCOMPARE(bild.type.kind, hunde::fieldTypeFromDeclared(declared).kind);
    }
}

void TestQuery::lockedFile_data() {
    QTest::addColumn<bool>("connectedBefore");

    QTest::newRow("connection opens into the lock") << false;
    QTest::newRow("connection already open") << true;
}

void TestQuery::lockedFile() {
    QFETCH(bool, connectedBefore);

    // Opening in advance means that only the reading meets the lock; otherwise the connection's
    // own opening falls into the locked time too.
    if (connectedBefore)
        m_connection->open();
    auto query = makeQuery(rasse());
    {
        TestDatabase other(m_file);
        // In the file's default journal mode an exclusive transaction keeps other connections from
        // reading as well as writing. The sixth row is never committed, so the count after the
        // lock is five again.
        EXEC(other, "BEGIN EXCLUSIVE; INSERT INTO Rasse (Nr, Name) VALUES (6, 'Pudelpointer');");

        QCOMPARE(failureOf([&] { query->open(); }), QStringLiteral("SQL Error: database is locked"));
        QVERIFY(!query->isOpen());
        QCOMPARE(query->recordNo(), 0);
        QVERIFY(query->fields().empty());

        // Ends the transaction and with it the lock, before the query is tried again.
        EXEC(other, "ROLLBACK");
    }
    // Once the other program lets go, the same query opens, with nothing left over from the failed attempt.
    query->open();
    QCOMPARE(query->recordCount(), RasseCount);
    QCOMPARE(query->fields().size(), size_t(9));
}

void TestQuery::blobColumnsAreReadOnDemand() {
    auto query = makeQuery(rasse());
    query->open();

    for (const hunde::Field &field : query->fields()) {
        const bool blobColumn = field.name == QLatin1String("Bild") || field.name == QLatin1String("Datei");
        // The message names the column, since the loop would otherwise not show which one failed.
        QVERIFY2(field.onDemand == blobColumn, qPrintable(field.name));
    }

    const hunde::Field &bild = query->fieldByName(QStringLiteral("Bild"));
    const hunde::Field &datei = query->fieldByName(QStringLiteral("Datei"));
    QCOMPARE(query->value(bild), Value::blob(bildOf(1)));
    QCOMPARE(query->value(datei), Value::blob(dateiOf(1)));
    // Rows other than the current one, fetched or not yet fetched when the query opened.
    QCOMPARE(query->recordCount(), RasseCount);
    // Reads both blobs of each row while the query stays on the first, so they must be found by
    // the row asked for and not by the current one.
    for (int row = 0; row < RasseCount; ++row) {
        QCOMPARE(query->valueAt(row, bild), Value::blob(bildOf(row + 1)));
        QCOMPARE(query->valueAt(row, datei), Value::blob(dateiOf(row + 1)));
    }
    // Now through moves: last() stands on row 5 and prior() on row 4, and value() must follow each
    // of them.
    query->last();
    QCOMPARE(query->value(bild), Value::blob(bildOf(RasseCount)));
    query->prior();
    QCOMPARE(query->value(datei), Value::blob(dateiOf(RasseCount - 1)));
}

// A BLOB column in SQLite stores values of any type unchanged, so numbers, text and NULL can turn
// up there, and they must come back as what they are.
void TestQuery::blobValues_data() {
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<Value>("expected");

    const QByteArray bytes = randomBytes(5000, 7);
    QTest::newRow("bytes") << QVariant(bytes) << Value::blob(bytes);
    // A blob of length zero is a value and must not come back as the NULL of the next case.
    QTest::newRow("empty blob") << QVariant(QByteArray("")) << Value::blob(QByteArray());
    QTest::newRow("NULL") << QVariant() << Value();
    QTest::newRow("integer") << QVariant(qint64(42)) << Value::integer(42);
    QTest::newRow("text") << QVariant(QStringLiteral("kein Bild, nur Text"))
                          << Value::text(QByteArray("kein Bild, nur Text"));
}

void TestQuery::blobValues() {
    QFETCH(QVariant, stored);
    QFETCH(Value, expected);

    {
        TestDatabase db(m_file);
        EXEC(db, "CREATE TABLE Bilder (Name TEXT, Bild BLOB)");
        // Inserted out of name order, so the result's order is not the row ids' order.
        EXEC(db, "INSERT INTO Bilder VALUES ('c', ?)", {bildOf(1)});
        EXEC(db, "INSERT INTO Bilder VALUES ('a', ?)", {stored});
        EXEC(db, "INSERT INTO Bilder VALUES ('b', ?)", {bildOf(2)});
    }
    // By name the result is a, b, c, while the rows were inserted as c, a, b: result row 0 has row
    // id 2, row 1 has 3 and row 2 has 1. Taking the position for the row id would give a wrong
    // picture.
    const QList<Value> values{expected, Value::blob(bildOf(2)), Value::blob(bildOf(1))};

    auto query = makeQuery({QStringLiteral("Bilder"), {}, QStringLiteral("Name"), {}});
    query->open();
    const hunde::Field &bild = query->fieldByName(QStringLiteral("Bild"));
    QVERIFY(bild.onDemand);
    QCOMPARE(query->recordCount(), 3);
    for (int row = 0; row < 3; ++row)
        QCOMPARE(query->valueAt(row, bild), values[row]);
    // Moves back and forth, so that no read can profit from going through the rows in order.
    for (int row : {2, 0, 1}) {
        query->moveTo(row);
        QCOMPARE(query->value(bild), values[row]);
        const std::unique_ptr<QIODevice> stream = query->openStream(bild);
        QVERIFY(stream);
        QVERIFY(stream->isReadable());
        // A stream delivers the same bytes as the value, also for a number or NULL; an existing
        // row without a picture is therefore no failure.
        QCOMPARE(stream->readAll(), values[row].toBytes());
    }
}

// SQLite knows the row id by the names rowid, _rowid_ and oid, in any case, but a real column of
// such a name takes precedence. The shapes cover a free name, one or two names taken, all three
// taken, and a table that has no row id.
void TestQuery::tableShapes_data() {
    QTest::addColumn<QString>("create");
    QTest::addColumn<QStringList>("shadows"); // columns named like the row id

    QTest::newRow("ordinary table") << "CREATE TABLE Form (Name TEXT, Bild BLOB)" << QStringList{};
    QTest::newRow("integer primary key") << "CREATE TABLE Form (Nr INTEGER PRIMARY KEY, Name TEXT, Bild BLOB)"
                                         << QStringList{};
    QTest::newRow("a column rowid") << "CREATE TABLE Form (rowid INTEGER, Name TEXT, Bild BLOB)"
                                    << QStringList{QStringLiteral("rowid")};
    QTest::newRow("columns ROWID and _rowid_")
        << "CREATE TABLE Form (ROWID INTEGER, Name TEXT, _rowid_ INTEGER, Bild BLOB)"
        << QStringList{QStringLiteral("ROWID"), QStringLiteral("_rowid_")};
    // No name is left by which a statement could ask for the row id, so the blobs have to be found
    // in another way.
    QTest::newRow("columns rowid, _rowid_ and oid")
        << "CREATE TABLE Form (rowid INTEGER, _rowid_ INTEGER, oid INTEGER, Name TEXT, Bild BLOB)"
        << QStringList{QStringLiteral("rowid"), QStringLiteral("_rowid_"), QStringLiteral("oid")};
    QTest::newRow("without row id") << "CREATE TABLE Form (Name TEXT PRIMARY KEY, Bild BLOB) WITHOUT ROWID"
                                    << QStringList{};
}

void TestQuery::tableShapes() {
    QFETCH(QString, create);
    QFETCH(QStringList, shadows);

    // Inserted out of name order; a shadowing column holds numbers that are other rows' row ids.
    const QStringList names{QStringLiteral("Pointer"), QStringLiteral("Beagle"), QStringLiteral("Dackel")};
    {
        TestDatabase db(m_file);
        EXEC(db, create);
        for (int i = 0; i < names.size(); ++i) {
            QStringList columns{QStringLiteral("Name"), QStringLiteral("Bild")};
            QVariantList values{names[i], bildOf(10 + i)};
            for (const QString &shadow : shadows) {
                columns << shadow;
                // Counts down while the row ids count up: Pointer has row id 1 and holds 3, Dackel
                // has row id 3 and holds 1. If the column were taken for the row id, these two
                // would show each other's picture.
                values << qint64(names.size() - i);
            }
            // One question mark per column: for three columns "?,?,?," loses its last comma.
            QString placeholders = QStringLiteral("?,").repeated(columns.size());
            placeholders.chop(1);
            EXEC(db,
                 QStringLiteral("INSERT INTO Form (%1) VALUES (%2)").arg(columns.join(QLatin1Char(',')), placeholders),
                 values);
        }
    }
    // Result rows by name: Beagle, Dackel, Pointer.
    const int insertedAs[] = {1, 2, 0};

    auto query = makeQuery({QStringLiteral("Form"), {}, QStringLiteral("Name"), {}});
    query->open();
    QCOMPARE(query->recordCount(), 3);
    const hunde::Field &name = query->fieldByName(QStringLiteral("Name"));
    const hunde::Field &bild = query->fieldByName(QStringLiteral("Bild"));
    for (int row = 0; row < 3; ++row) {
        const int i = insertedAs[row];
        QCOMPARE(query->valueAt(row, name), Value::text(names[i]));
        QCOMPARE(query->valueAt(row, bild), Value::blob(bildOf(10 + i)));
        // The columns named like the row id remain ordinary columns and must show their own
        // numbers.
        for (const QString &shadow : shadows)
            QCOMPARE(query->valueAt(row, query->fieldByName(shadow)), Value::integer(names.size() - i));
    }
    for (int row : {2, 0, 1}) {
        query->moveTo(row);
        const QByteArray expected = bildOf(10 + insertedAs[row]);
        QCOMPARE(query->value(bild), Value::blob(expected));
        const std::unique_ptr<QIODevice> stream = query->openStream(bild);
        QVERIFY(stream);
        QCOMPARE(stream->readAll(), expected);
    }
}

void TestQuery::rowsChangedByAnotherConnection() {
    auto query = makeQuery(rasse());
    query->open();
    QCOMPARE(query->recordCount(), RasseCount); // the read is over: the other connection may write
    const hunde::Field &bild = query->fieldByName(QStringLiteral("Bild"));
    const QByteArray newBild = randomBytes(2000, 99);
    {
        TestDatabase other(m_file);
        // Takes away the rows at positions 0 and 2 of the open result, and in the next statement
        // gives the one at position 3 a new picture. Position 1 stays untouched for comparison.
        EXEC(other, "DELETE FROM Rasse WHERE Nr IN (1, 3)");
        EXEC(other, "UPDATE Rasse SET Bild = ? WHERE Nr = 4", {newBild});
    }

    // Pictures are read when asked for, so they are what the file holds now.
    QCOMPARE(query->valueAt(2, bild), Value());
    QCOMPARE(query->valueAt(3, bild), Value::blob(newBild));
    QCOMPARE(query->valueAt(1, bild), Value::blob(bildOf(2)));
    // The fetched columns of a deleted row stay as they were fetched.
    QCOMPARE(query->text(QStringLiteral("Name")), QString::fromUtf8(RasseNames[0]));

    // A document read as a stream is never taken for empty when its row is gone.
    const QString gone = QStringLiteral("ZQueryRasse : Record not found or changed by another user");
    QCOMPARE(query->value(bild), Value());
    // The two ways of reading differ for a vanished row: value() gives NULL, while openStream()
    // fails with a message.
    QCOMPARE(failureOf([&] { query->openStream(bild); }), gone);

    // Repeats the check on Nr 3, the other deleted row, which is reached by a move after the
    // deletion.
    query->moveTo(2);
    QCOMPARE(query->value(bild), Value());
    QCOMPARE(failureOf([&] { query->openStream(bild); }), gone);
}

void TestQuery::largeBlobStream() {
    // The 13 extra bytes keep the length from being a multiple of a round block size, so the last
    // piece read is a short one.
    const QByteArray big = randomBytes(1024 * 1024 + 13, 2024);
    {
        TestDatabase db(m_file);
        EXEC(db, "UPDATE Rasse SET Bild = ? WHERE Nr = 2", {big});
    }
    // Starting at Nr 2 makes the first result row differ from row id 1, so the stream must go by
    // the row and not by its position.
    auto query = makeQuery(rasse(QStringLiteral("Nr >= ?"), {2}));
    query->open();
    const hunde::Field &bild = query->fieldByName(QStringLiteral("Bild"));

    const std::unique_ptr<QIODevice> stream = query->openStream(bild);
    QVERIFY(stream);
    QVERIFY(!stream->isSequential());
    QCOMPARE(stream->size(), qint64(big.size()));
    // 1048589 bytes in pieces of 4093 make 256 full pieces and a last one of 781.
    QCOMPARE(readInPieces(*stream, 4093), big);
    QVERIFY(stream->atEnd());

    // Jumps forwards and backwards. Ten bytes before the end, a read of 100 returns only the ten
    // that are left, just as mid() does.
    for (const qint64 at : {qint64(0), qint64(777777), qint64(big.size() - 10), qint64(12345)}) {
        QVERIFY(stream->seek(at));
        QCOMPARE(stream->pos(), at);
        QCOMPARE(stream->read(100), big.mid(at, 100));
    }

    // The next row's stream is that row's picture, not the one before.
    query->next();
    // Opened while the first stream still exists, so the two must not share a position or a row.
    const std::unique_ptr<QIODevice> nextStream = query->openStream(bild);
    QCOMPARE(readInPieces(*nextStream, 100), bildOf(3));
    QCOMPARE(query->value(bild), Value::blob(bildOf(3)));
}

void TestQuery::textDocumentEndsAtItsFirstZeroByte() {
    {
        TestDatabase db(m_file);
        // CAST stores the bytes as text, zero byte included. The first four are "%PDF" and the
        // fifth is zero, so the stream must end after four and leave out the two behind it.
        EXEC(db, "UPDATE Rasse SET Bild = CAST(X'2550444600FFFE' AS TEXT) WHERE Nr = 1");
        EXEC(db, "UPDATE Rasse SET Bild = 'nur Text' WHERE Nr = 2");
    }
    auto query = makeQuery(rasse());
    query->open();
    const hunde::Field bild = query->fieldByName(QStringLiteral("Bild"));
    QCOMPARE(query->openStream(bild)->readAll(), QByteArray("%PDF"));
    query->next();
    QCOMPARE(query->openStream(bild)->readAll(), QByteArray("nur Text"));
    query->next();
    QCOMPARE(query->openStream(bild)->readAll(), bildOf(3)); // a blob keeps its zero bytes
}

// A view in SQLite has no stored rows and no row ids of its own, so the blobs cannot be reached in
// the way used for a table.
void TestQuery::viewsReadTheirBlobs_data() {
    QTest::addColumn<QString>("view");

    QTest::newRow("plain view") << "SELECT * FROM Rasse";
    // UNION removes duplicates, but the rows all differ in Nr, so five remain.
    QTest::newRow("union") << "SELECT * FROM Rasse WHERE Nr <= 2 UNION SELECT * FROM Rasse WHERE Nr > 2";
    QTest::newRow("union all") << "SELECT * FROM Rasse WHERE Nr <= 2 UNION ALL SELECT * FROM Rasse WHERE Nr > 2";
    // Each row is joined with itself by Nr, which leaves five rows, though two tables now take
    // part in each.
    QTest::newRow("join") << "SELECT r.* FROM Rasse r JOIN Rasse s ON s.Nr = r.Nr";
    QTest::newRow("distinct") << "SELECT DISTINCT * FROM Rasse";
    // The limit lies above the five rows and cuts nothing off.
    QTest::newRow("limit") << "SELECT * FROM Rasse LIMIT 100";
}

void TestQuery::viewsReadTheirBlobs() {
    QFETCH(QString, view);
    {
        TestDatabase db(m_file);
        EXEC(db, QStringLiteral("CREATE VIEW Ansicht AS ") + view);
    }
    auto query = makeQuery({QStringLiteral("Ansicht"), {}, QStringLiteral("Nr"), {}});
    query->open();
    QCOMPARE(query->recordCount(), RasseCount);
    const hunde::Field bild = query->fieldByName(QStringLiteral("Bild"));
    const hunde::Field datei = query->fieldByName(QStringLiteral("Datei"));
    for (int row = 0; row < RasseCount; ++row) {
        query->moveTo(row);
        // The value and the stream are read from different columns, so both ways are tried on each
        // row of the view.
        QCOMPARE(query->value(bild), Value::blob(bildOf(row + 1)));
        QCOMPARE(query->openStream(datei)->readAll(), dateiOf(row + 1));
    }
}

// Only a value stored as a blob has a place by which it can be opened; for NULL, numbers and text
// storedBlob() must return nothing.
void TestQuery::storedBlobIsKnownWithoutReadingIt_data() {
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<bool>("blob"); // known by its place; otherwise read as a value

    QTest::newRow("bytes") << QVariant(randomBytes(5000, 7)) << true;
    QTest::newRow("empty blob") << QVariant(QByteArray("")) << true;
    QTest::newRow("NULL") << QVariant() << false;
    QTest::newRow("integer") << QVariant(qint64(42)) << false;
    QTest::newRow("text") << QVariant(QStringLiteral("kein Bild")) << false;
}

void TestQuery::storedBlobIsKnownWithoutReadingIt() {
    QFETCH(QVariant, stored);
    QFETCH(bool, blob);
    {
        TestDatabase db(m_file);
        EXEC(db, "CREATE TABLE Bilder (Name TEXT, Bild BLOB)");
        // Inserted first but sorted second: the row under test is the first in the result and has
        // row id 2.
        EXEC(db, "INSERT INTO Bilder VALUES ('b', ?)", {bildOf(1)});
        EXEC(db, "INSERT INTO Bilder VALUES ('a', ?)", {stored});
    }
    auto query = makeQuery({QStringLiteral("Bilder"), {}, QStringLiteral("Name"), {}});
    query->open();
    const hunde::Field bild = query->fieldByName(QStringLiteral("Bild"));
    const std::optional<Query::StoredBlob> place = query->storedBlob(bild);
    QCOMPARE(place.has_value(), blob);
    if (blob) {
        const QByteArray bytes = stored.toByteArray();
        // The size comes with the place, before any stream is opened.
        QCOMPARE(place->size, qint64(bytes.size()));
        const std::unique_ptr<QIODevice> stream = query->openBlob(bild, *place);
        QVERIFY(stream);
        QCOMPARE(stream->readAll(), bytes);
    }

    // The next row is another place, and the first one's blob is not read there.
    query->next();
    const std::optional<Query::StoredBlob> next = query->storedBlob(bild);
    QVERIFY(next);
    QCOMPARE(next->size, qint64(bildOf(1).size()));
    if (place) {
        QVERIFY(*next != *place);
        // The place of the first row yields no stream while the query stands on the second, so a
        // place taken before a move cannot show the wrong row's picture.
        QVERIFY(!query->openBlob(bild, *place));
    }
    QCOMPARE(query->openBlob(bild, *next)->readAll(), bildOf(1));
}

void TestQuery::storedBlobFollowsTheFile_data() {
    QTest::addColumn<QString>("between"); // what happens after the place was taken
    QTest::addColumn<bool>("same");       // the place is still where the query stands

    QTest::newRow("nothing") << "nothing" << true;
    QTest::newRow("the statement run again") << "reopen" << true;
    // A place is not tied to one run of the statement: while the file is unchanged, it stays valid
    // across closing and opening.
    QTest::newRow("closed and opened") << "close and open" << true;
    QTest::newRow("another connection writes the row") << "other writes" << false;
    QTest::newRow("another connection puts another row in its place") << "other replaces" << false;
    QTest::newRow("this connection writes the row") << "own write" << false;
    QTest::newRow("closed") << "close" << false;
}

void TestQuery::storedBlobFollowsTheFile() {
    QFETCH(QString, between);
    QFETCH(bool, same);

    auto query = makeQuery(rasse());
    query->open();
    QCOMPARE(query->recordCount(), RasseCount); // the read is over: the other connection may write
    const std::optional<Query::StoredBlob> before = query->storedBlob(query->fieldByName(QStringLiteral("Bild")));
    QVERIFY(before);
    QCOMPARE(before->size, qint64(bildOf(1).size()));

    // The same length, so only the file's state tells the new picture apart.
    const QByteArray newBild = randomBytes(bildOf(1).size(), 99);
    TestDatabase other(m_file);
    if (between == QLatin1String("reopen")) {
        query->reopen(rasse());
    } else if (between == QLatin1String("close and open")) {
        query->close();
        query->open();
    } else if (between == QLatin1String("other writes")) {
        EXEC(other, "UPDATE Rasse SET Bild = ? WHERE Nr = 1", {newBild});
    } else if (between == QLatin1String("other replaces")) {
        // Deletes and inserts in one transaction, so the query sees both or neither. The new row
        // has the same Nr, which is also its row id, and a picture of the same length.
        EXEC(other, "BEGIN; DELETE FROM Rasse WHERE Nr = 1");
        EXEC(other, "INSERT INTO Rasse (Nr, Name, Bild) VALUES (1, 'Dackel', ?)", {newBild});
        EXEC(other, "COMMIT");
    } else if (between == QLatin1String("own write")) {
        // Writes through the very connection that the query uses, so watching for the changes of
        // other connections would not be enough to notice it.
        hunde::sqlite::StatementPtr update =
            hunde::sqlite::prepare(m_connection->handle(), QStringLiteral("UPDATE Rasse SET Bild = ? WHERE Nr = 1"));
        // SQLite counts parameters from 1.
        hunde::sqlite::bind(update.get(), 1, Value::blob(newBild));
        QCOMPARE(sqlite3_step(update.get()), SQLITE_DONE);
    } else if (between == QLatin1String("close")) {
        query->close();
    }

    // findField() returns nothing when the query is closed, where fieldByName() would fail. The
    // place is then empty as well and differs from the one taken before.
    const std::optional<Field> bild = query->findField(QStringLiteral("Bild"));
    const std::optional<Query::StoredBlob> after = bild ? query->storedBlob(*bild) : std::nullopt;
    QCOMPARE(after == before, same);
    // After a write the old place must give no stream, even though row id and length would still
    // fit.
    const std::unique_ptr<QIODevice> stream = bild ? query->openBlob(*bild, *before) : nullptr;
    QCOMPARE(bool(stream), same);
    if (stream)
        QCOMPARE(stream->readAll(), bildOf(1));
    // Once known anew, the place reads what the file holds now.
    if (after && !same)
        QCOMPARE(query->openBlob(*bild, *after)->readAll(), newBild);
}

void TestQuery::blobIsReadOnlyForTheRowAsRead_data() {
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("journal");
    QTest::addColumn<QString>("change"); // by another program, to the last row, id 3, deleted first when an insert
    QTest::addColumn<bool>("sameRow");   // the row as read is still there, perhaps with new values

    // Nr is an ordinary column here, so nothing but the row's other contents can tell whether a
    // row id still holds the same row.
    const QString noKey = QStringLiteral("CREATE TABLE Hund (Nr INTEGER, Name TEXT, Bild BLOB)");
    // Here the name identifies the row, while its row id can pass to another row independently of
    // it.
    const QString textKey = QStringLiteral("CREATE TABLE Hund (Nr INTEGER, Name TEXT PRIMARY KEY, Bild BLOB)");
    // An INTEGER PRIMARY KEY is the row id itself in SQLite, so the row keeps its identity
    // whatever happens to its name and picture.
    const QString rowIdKey = QStringLiteral("CREATE TABLE Hund (Nr INTEGER PRIMARY KEY, Name TEXT, Bild BLOB)");
    // The newcomer takes the largest row id, which the deleted row held.
    const QString replace = QStringLiteral("INSERT INTO Hund VALUES (4, 'Neu', ?)");
    const QString rename = QStringLiteral("UPDATE Hund SET Name = 'Neu', Bild = ? WHERE Nr = 3");
    // Both modes are needed because writes reach the disk differently: in WAL mode they go to a
    // separate log first, and the database file itself may stay unchanged for a while.
    for (const QString &journal : {QStringLiteral("DELETE"), QStringLiteral("WAL")}) {
        QTest::addRow("no key, row id taken, %s", qPrintable(journal)) << noKey << journal << replace << false;
        QTest::addRow("no key, row changed, %s", qPrintable(journal)) << noKey << journal << rename << false;
        QTest::addRow("text key, row id taken, %s", qPrintable(journal)) << textKey << journal << replace << false;
        QTest::addRow("text key, key changed, %s", qPrintable(journal)) << textKey << journal << rename << false;
    }
    // The only case in which the row remains the row as read: the name changes, but the key does
    // not.
    QTest::newRow("key is the row id, row changed") << rowIdKey << "WAL" << rename << true;
}

// A row id is handed to a new row once its row is deleted: the shown row's blob is read only while the row id still
// holds that row, as its key or, without one, all its other columns identify it; never the newcomer's bytes.
void TestQuery::blobIsReadOnlyForTheRowAsRead() {
    QFETCH(QString, table);
    QFETCH(QString, journal);
    QFETCH(QString, change);
    QFETCH(bool, sameRow);
    // Uses a database and a connection of its own, since the journal mode and the table vary from
    // case to case.
    const QString file = m_dir->filePath(QStringLiteral("hund.db"));
    const QByteArray newcomer = randomBytes(5000, 77);
    TestDatabase other(file);
    QVERIFY(other.exec(QStringLiteral("PRAGMA journal_mode = %1").arg(journal)));
    QVERIFY(other.exec(table));
    for (int nr = 1; nr <= 3; ++nr)
        QVERIFY(other.exec(QStringLiteral("INSERT INTO Hund VALUES (?, ?, ?)"),
                           {nr, QStringLiteral("Hund %1").arg(nr), bildOf(nr)}));
    // Declared before the query, which uses it through a pointer and is therefore destroyed first.
    Connection connection(QStringLiteral("ZConnection"), file);
    Query query(QStringLiteral("ZQueryHund"), &connection, true);
    query.setStatement({QStringLiteral("Hund"), QString(), QStringLiteral("Nr"), {}});
    query.open();
    // Stands on Nr 3, which has row id 3 in all three tables and is the row that gets changed or
    // replaced.
    query.last();
    const Field bild = query.fieldByName(QStringLiteral("Bild"));
    const std::optional<Query::StoredBlob> before = query.storedBlob(bild);
    QVERIFY(before);

    // With row 3 gone the largest row id is 2, so SQLite gives the inserted row 3 again. The row
    // id alone then leads to the newcomer.
    if (change.startsWith(QLatin1String("INSERT")))
        QVERIFY(other.exec(QStringLiteral("DELETE FROM Hund WHERE Nr = 3")));
    QVERIFY(other.exec(change, {newcomer}));
    const std::optional<Query::StoredBlob> after = query.storedBlob(bild);
    QCOMPARE(bool(after), sameRow);
    // If the row is still the one read, its new picture is shown; otherwise the answer is NULL and
    // not the 5000 bytes now stored under its row id.
    QCOMPARE(query.value(bild), sameRow ? Value::blob(newcomer) : Value());
    // Expected in all cases, also for the surviving row: its old place is out of date, and a new
    // one must be taken with storedBlob().
    QCOMPARE(bool(query.openBlob(bild, *before)), false); // the file moved on
    if (after)
        QCOMPARE(query.openBlob(bild, *after)->readAll(), newcomer);
    // Read through a connection of its own, as a thread of its own reads it.
    sqlite3 *own = nullptr;
    QCOMPARE(sqlite3_open_v2(file.toUtf8().constData(), &own, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    const hunde::sqlite::DatabasePtr closeOwn(own);
    // Works without the query and with the old place. Unlike openBlob() it accepts that the file
    // has changed, provided the row is still the same, and then reads the new picture.
    const std::unique_ptr<QIODevice> elsewhere = Query::openStoredBlob(own, *before);
    QCOMPARE(bool(elsewhere), sameRow);
    if (elsewhere)
        QCOMPARE(elsewhere->readAll(), newcomer);
    if (sameRow) {
        QCOMPARE(query.openStream(bild)->readAll(), newcomer);
    } else {
        QCOMPARE(failureOf([&] { query.openStream(bild); }),
                 QStringLiteral("ZQueryHund : Record not found or changed by another user"));
    }
}

void TestQuery::blobWithoutRowIdIsReadOnlyForTheRowShown_data() {
    QTest::addColumn<QString>("create"); // the shape `Form` takes over the breed table
    QTest::addColumn<QString>("table");  // what holds the rows, for another program to write
    QTest::addColumn<bool>("byNr");      // its rows are told apart by Nr, whatever their names and weights

    // The rows are written through Rasse, but the view passes Nr on, so two rows with equal name
    // and weight still differ.
    QTest::newRow("view") << "CREATE VIEW Form AS SELECT * FROM Rasse"
                          << "Rasse" << true;
    // Only name and weight are left beside the blobs, so two rows can look alike to the query.
    QTest::newRow("view without Nr") << "CREATE VIEW Form AS SELECT Name, Gewicht, Bild, Datei FROM Rasse"
                                     << "Rasse" << false;
    QTest::newRow("table without row id")
        << "CREATE TABLE Form (Nr INTEGER PRIMARY KEY, Name TEXT, Gewicht REAL, Bild BLOB, Datei BLOB) WITHOUT ROWID;"
           "INSERT INTO Form SELECT Nr, Name, Gewicht, Bild, Datei FROM Rasse"
        << "Form" << true;
}

// Without row ids the rows are found again by the row as read. Their blobs are not fetched with them, so a blob
// longer than the engine hands out does not keep the result from opening, and one is read only while its row is
// still the row as read and no other row looks the same.
void TestQuery::blobWithoutRowIdIsReadOnlyForTheRowShown() {
    QFETCH(QString, create);
    QFETCH(QString, table);
    QFETCH(bool, byNr);
    // 307200 bytes, well above the limit of 65536 set below. The row holding it only has to be
    // part of the result and is never read in full here.
    const QByteArray big = randomBytes(qsizetype(300) * 1024, 5);
    TestDatabase other(m_file);
    EXEC(other, "UPDATE Rasse SET Bild = ? WHERE Nr = 1", {big});
    EXEC(other, create);
    auto query = makeQuery({QStringLiteral("Form"), {}, QStringLiteral("Name"), {}});
    // Opened by hand because the limit is set on an existing handle and has to be in force before
    // the query runs its statement. It applies to this connection alone.
    m_connection->open();
    sqlite3_limit(m_connection->handle(), SQLITE_LIMIT_LENGTH, 64 * 1024);
    query->open();
    QCOMPARE(query->recordCount(), RasseCount);
    const Field bild = query->fieldByName(QStringLiteral("Bild"));
    QCOMPARE(query->text(QStringLiteral("Name")), QStringLiteral("Beagle")); // Nr 3
    const std::optional<Query::StoredBlob> place = query->storedBlob(bild);
    QVERIFY(place);
    // Such a place carries no row id, so no stream can be opened from it, neither by the query nor
    // on another connection. Its blob is read as one whole value instead.
    QVERIFY(!place->rowId);
    QVERIFY(!place->isStreamed());
    QVERIFY(!query->openBlob(bild, *place));
    QCOMPARE(query->value(bild), Value::blob(bildOf(3)));

    // Read through a connection of its own, as the decoding thread reads it.
    sqlite3 *opened = nullptr;
    QCOMPARE(sqlite3_open_v2(m_file.toUtf8().constData(), &opened, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    const hunde::sqlite::DatabasePtr own(opened);
    QVERIFY(!hunde::openStoredBlob(own.get(), *place));
    // Looks the row up anew at each call with the place taken at the start, so the calls below
    // show what that same place leads to after each change.
    auto whole = [&] {
        const std::optional<hunde::WholeValue> value = hunde::readWholeValue(own.get(), *place);
        return value ? std::optional(value->bytes.toByteArray()) : std::nullopt;
    };
    QCOMPARE(whole(), std::optional(bildOf(3)));

    // Another row made to look the same as far as the row is told apart: neither is then the row shown.
    EXEC(other, QStringLiteral("UPDATE %1 SET Name = 'Beagle', Gewicht = 12.0 WHERE Nr = 2").arg(table));
    // Row 2 now has the Beagle's name and weight. With Nr in the result, row 3 is still unique;
    // without it two rows match, and nothing is returned rather than a guess.
    QCOMPARE(whole().has_value(), byNr);
    // Giving row 2 another name ends the ambiguity, and the old place finds its picture again.
    EXEC(other, QStringLiteral("UPDATE %1 SET Name = 'Pudel' WHERE Nr = 2").arg(table));
    QCOMPARE(whole(), std::optional(bildOf(3)));

    // The row shown changed: a row known by its declared key is still that row, with its new picture; a view's row,
    // known by all its columns, is gone.
    EXEC(other, QStringLiteral("UPDATE %1 SET Name = 'Neu', Bild = ? WHERE Nr = 3").arg(table), {bildOf(9)});
    // Only the table without row ids is written under the name Form and has a declared key. The
    // views are written through Rasse, and for them a new name means another row.
    const bool keyed = table == QLatin1String("Form");
    QCOMPARE(whole(), keyed ? std::optional(bildOf(9)) : std::nullopt);
    QCOMPARE(query->storedBlob(bild).has_value(), keyed);
    query->moveTo(1);
    query->moveTo(0); // read anew
    QCOMPARE(query->value(bild), keyed ? Value::blob(bildOf(9)) : Value());
}

// The engine hands out no value longer than its limit; a blob read piece by piece is never one value.
void TestQuery::blobBeyondTheLengthLimitIsStreamed() {
    const QByteArray big = randomBytes(qsizetype(300) * 1024, 5);
    {
        TestDatabase db(m_file);
        EXEC(db, "UPDATE Rasse SET Bild = ? WHERE Nr = 1", {big});
    }
    auto query = makeQuery(rasse());
    query->open();
    // Set only after open(), which has opened the connection that owns the handle. From here on,
    // the 307200 bytes of row 1 cannot be read as one value.
    sqlite3_limit(m_connection->handle(), SQLITE_LIMIT_LENGTH, 64 * 1024);
    const hunde::Field bild = query->fieldByName(QStringLiteral("Bild"));
    QCOMPARE(failureOf([&] { query->value(bild); }), QStringLiteral("SQL Error: string or blob too big"));

    const std::optional<Query::StoredBlob> place = query->storedBlob(bild);
    QVERIFY(place);
    // The size is known although the value itself is beyond the limit.
    QCOMPARE(place->size, qint64(big.size()));
    // 75 pieces of 4093 bytes and a last one of 225, each far below the limit.
    QCOMPARE(readInPieces(*query->openBlob(bild, *place), 4093), big);
    QCOMPARE(readInPieces(*query->openStream(bild), 4093), big);
}

void TestQuery::failedMoveKeepsPositionAndStates_data() {
    QTest::addColumn<int>("failingNr");
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<QString>("failing");
    QTest::addColumn<int>("recordNo");
    QTest::addColumn<bool>("bof");
    QTest::addColumn<bool>("eof");

    using L = QStringList;
    // Opening has fetched row 1 only, so this next() is the first to reach the failing row 2.
    QTest::newRow("next on the first row") << 2 << L{} << "next" << 1 << true << false;
    QTest::newRow("next on a later row") << 4 << L{QStringLiteral("next"), QStringLiteral("next")}
                                         << QStringLiteral("next") << 3 << false << false;
    // last() has to read on through rows 2 and 3 before row 4 fails. The position and bof must
    // still be those from before the call, not those of the last row that could be read.
    QTest::newRow("last from the first row") << 4 << L{} << "last" << 1 << true << false;
    QTest::newRow("last from a later row")
        << 5 << L{QStringLiteral("next")} << QStringLiteral("last") << 2 << false << false;
    // Counting reads to the end as last() does, and its failure must leave the position alone as
    // well.
    QTest::newRow("count") << 3 << L{QStringLiteral("next")} << QStringLiteral("count") << 2 << false << false;
}

void TestQuery::failedMoveKeepsPositionAndStates() {
    QFETCH(int, failingNr);
    QFETCH(QStringList, before);
    QFETCH(QString, failing);
    QFETCH(int, recordNo);
    QFETCH(bool, bof);
    QFETCH(bool, eof);

    // Rows come in table order without a sort, so reading fails only when the query reaches the failing row.
    {
        TestDatabase db(m_file);
        // The expression builds the smallest 64-bit integer. Its absolute value does not fit into
        // 64 bits, so SQLite reports an error, and CASE confines that to the one row chosen.
        EXEC(db, QStringLiteral("CREATE VIEW Kaputt AS SELECT Nr, Name, CASE WHEN Nr = %1 THEN "
                                "abs(-9223372036854775807 - 1) ELSE Jagd END AS Jagd FROM Rasse")
                     .arg(failingNr));
    }
    auto query = makeQuery({QStringLiteral("Kaputt"), {}, {}, {}});
    query->open();
    QVERIFY(applyMoves(*query, before));
    // Counting starts after the preparing moves, so only the failing one can add to it.
    int stateChanges = 0;
    connect(query.get(), &Query::stateChanged, this, [&] { ++stateChanges; });

    QCOMPARE(failureOf([&] { applyMoves(*query, {failing}); }), QStringLiteral("SQL Error: SQL logic error"));
    QCOMPARE(query->recordNo(), recordNo);
    QCOMPARE(query->isBof(), bof);
    QCOMPARE(query->isEof(), eof);
    // Compares the content too: the view passes the rows on in the order of Nr, so Nr equals the
    // record number.
    QCOMPARE(query->text(QStringLiteral("Nr")), QString::number(recordNo));
    if (failing != QLatin1String("count"))
        QVERIFY(stateChanges > 0); // the navigator reads the states again, so it shows these
    // A failed fetch does not close the query; the rows read so far stay usable.
    QVERIFY(query->isOpen());
}

void TestQuery::fieldOfAnEarlierResultFailsCleanly() {
    auto query = makeQuery(rasse());
    query->open();
    // These are copies, not references as in most other tests, because the fields must outlive the
    // result they were looked up in.
    const hunde::Field name = query->fieldByName(QStringLiteral("Name"));
    const hunde::Field bild = query->fieldByName(QStringLiteral("Bild"));
    QCOMPARE(query->value(name), Value::text(QByteArray(RasseNames[0])));

    // A statement with other columns: the old field's position now names another column.
    query->setStatement({QStringLiteral("Rasse"), {}, QStringLiteral("Nr"), {}});
    query->open();
    const QString stale = QStringLiteral("ZQueryRasse : Field \"Name\" is not in the current result");
    // A field belongs to the result it came from. After the statement is set anew it is refused
    // with a message, also for a row other than the current one and for a stream.
    QCOMPARE(failureOf([&] { query->value(name); }), stale);
    QCOMPARE(failureOf([&] { query->valueAt(1, name); }), stale);
    QCOMPARE(failureOf([&] { query->openStream(bild); }),
             QStringLiteral("ZQueryRasse : Field \"Bild\" is not in the current result"));
    // Closed, there is nothing to show: no value and no failure.
    query->close();
    // The same outdated field that failed a moment ago gives NULL once the query is closed, so
    // controls can still ask during closing.
    QCOMPARE(query->value(name), Value());
    // Looked up again, the field reads the new result.
    query->open();
    QCOMPARE(query->value(query->fieldByName(QStringLiteral("Name"))), Value::text(QByteArray(RasseNames[0])));
}

// Runs the tests with a core application only, so no display is needed. The moc output is included
// below because the class with Q_OBJECT is declared in a source file and not in a header.
QTEST_GUILESS_MAIN(TestQuery)
#include "tst_query.moc"
