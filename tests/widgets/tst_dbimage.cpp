// The picture view bound to a blob column: how it fits and draws the picture, what it shows of one that does not
// decode, and when it decodes as the query moves, reopens or changes.

#include "DataControlTestSupport.h"
#include "support/Waiting.h"
#include "widgets/DBGrid.h"

#include <QDir>
#include <QFile>
#include <QMutex>
#include <QRandomGenerator>
#include <QThread>
#include <QtEndian>
#include <cstdio>
#include <memory>
#include <thread>

using namespace controltest;

namespace {

const QString WrongFormat = QStringLiteral("Wrong image format");
// In a failure column: whatever the decoder says about data of the named kind that do not decode.
const QString DecoderText = QStringLiteral("<decoder>");

QByteArray withHeader(const QByteArray &extension, const QByteArray &file) {
    QByteArray length(4, '\0');
    qToLittleEndian(qint32(extension.size()), length.data());
    return length + extension + file;
}

QByteArray bmpFile(QSize size) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(TopColor);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "BMP");
    return buffer.data();
}

void compareFailures(const QStringList &actual, const QStringList &expected) {
    QCOMPARE(actual.size(), expected.size());
    for (qsizetype i = 0; i < expected.size(); ++i) {
        if (expected[i] == DecoderText)
            QVERIFY2(!actual[i].isEmpty() && actual[i] != WrongFormat, qPrintable(actual[i]));
        else
            QCOMPARE(actual[i], expected[i]);
    }
}

// True when no pixel of the view differs from the panel behind it.
bool showsOnlyThePanel(const QImage &shown) {
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x)
            if (shown.pixelColor(x, y) != PanelColor)
                return false;
    return true;
}

// Notes the size of the picture every paint of `view` shows, for as long as it lives.
struct PaintWatch final : QObject {
    PaintWatch(DBImage *watched, QList<QSize> &into)
        : view(watched)
        , painted(&into) {
        view->installEventFilter(this);
    }
    ~PaintWatch() override { view->removeEventFilter(this); }
    bool eventFilter(QObject *, QEvent *event) override {
        if (event->type() == QEvent::Paint && !view->picture().isNull())
            painted->append(view->pictureSize());
        return false;
    }
    DBImage *view;
    QList<QSize> *painted;
};

// A decoder held at every read of a stored picture until the gate opens or its row is left, so a test decides how far
// each decoding gets; it notes how far each value, known by its length, was read.
struct DecodingGate {
    DecodingGate() {
        instance = this;
        DBImage::beforeRead = &hold;
    }
    ~DecodingGate() {
        open();
        DBImage::beforeRead = nullptr;
        instance = nullptr;
    }
    void open() { closed = false; }
    qint64 furthest(qint64 size) {
        QMutexLocker lock(&mutex);
        return furthestRead.value(size, -1);
    }

    // The values read since, by their lengths.
    QList<qint64> valuesRead() {
        QMutexLocker lock(&mutex);
        return furthestRead.keys();
    }
    void forget() {
        QMutexLocker lock(&mutex);
        furthestRead.clear();
    }

    static void hold(qint64 offset, qint64 size, const std::atomic<bool> &rowLeft) {
        DecodingGate *gate = instance;
        {
            QMutexLocker lock(&gate->mutex);
            gate->furthestRead[size] = qMax(gate->furthestRead.value(size, -1), offset);
        }
        gate->waitingOn = size;
        // Bounded, so a test that fails never leaves the decoder waiting for good.
        const QDeadlineTimer deadline(waitTime());
        while (gate->closed && !rowLeft && !deadline.hasExpired())
            QThread::yieldCurrentThread();
        gate->waitingOn.compare_exchange_strong(size, -1);
    }

    static inline DecodingGate *instance = nullptr;
    std::atomic<bool> closed = true;
    std::atomic<qint64> waitingOn = -1; // the length of the value whose decoding waits at the gate
    QMutex mutex;
    QMap<qint64, qint64> furthestRead; // by the value's length, where its last read started
};

// Holds each value that is read whole on the decoding thread before its read begins, until the gate opens or its row
// is left; it notes where the reads ran and through which connection.
struct WholeReadGate {
    WholeReadGate() {
        instance = this;
        DBImage::beforeWholeRead = &hold;
    }
    ~WholeReadGate() {
        open();
        DBImage::beforeWholeRead = nullptr;
        instance = nullptr;
    }
    void open() { closed = false; }

    static void hold(sqlite3 *db, const std::atomic<bool> &rowLeft) {
        WholeReadGate *gate = instance;
        gate->onWindowThread = gate->onWindowThread || QThread::currentThread() == qApp->thread();
        gate->reading = db;
        ++gate->reads;
        gate->waiting = true;
        const QDeadlineTimer deadline(waitTime());
        while (gate->closed && !rowLeft && !deadline.hasExpired())
            QThread::yieldCurrentThread();
        gate->waiting = false;
    }

    static inline WholeReadGate *instance = nullptr;
    std::atomic<bool> closed = true;
    std::atomic<bool> waiting = false;
    std::atomic<bool> onWindowThread = false;
    std::atomic<int> reads = 0;
    std::atomic<sqlite3 *> reading = nullptr; // the decoding connection of the last read
};

// Where the breed table's rows come from: the table, a view over a table of the same columns, a table without row
// ids, a table whose picture is a generated column; or a database that only the query's own connection reaches.
QString fileFor(const QString &source, Files &files) {
    if (source == QLatin1String("temporary"))
        return QString();
    if (source == QLatin1String("in memory"))
        return QStringLiteral(":memory:");
    return files.newFile();
}

bool reshape(Catalogue &catalogue, const QString &source) {
    if (source == QLatin1String("view"))
        return catalogue.write(
            QStringLiteral("ALTER TABLE Rasse RENAME TO RasseDaten; CREATE VIEW Rasse AS SELECT * FROM RasseDaten;"));
    if (source == QLatin1String("without row id") || source == QLatin1String("computed column"))
        return catalogue.write(
            QStringLiteral("CREATE TABLE Neu (ID INTEGER PRIMARY KEY, Rasse VARCHAR(80), Gruppe VARCHAR(40), "
                           "Widerruf BOOLEAN, %1) %2; INSERT INTO Neu (ID, Rasse, Gruppe, Widerruf, %3) "
                           "SELECT ID, Rasse, Gruppe, Widerruf, Image FROM Rasse; DROP TABLE Rasse; "
                           "ALTER TABLE Neu RENAME TO Rasse;")
                .arg(source == QLatin1String("computed column")
                         ? QStringLiteral("Stored BLOB, Image BLOB GENERATED ALWAYS AS (Stored) VIRTUAL")
                         : QStringLiteral("Image BLOB"),
                     source == QLatin1String("computed column") ? QString() : QStringLiteral("WITHOUT ROWID"),
                     source == QLatin1String("computed column") ? QStringLiteral("Stored") : QStringLiteral("Image")));
    if (source == QLatin1String("temporary") || source == QLatin1String("in memory")) {
        catalogue.connection.open();
        return catalogue.write(catalogue.fixtureSql, true);
    }
    return true;
}

// The table that holds the rows, to write to them.
QString rowsTable(const QString &source) {
    return source == QLatin1String("view") ? QStringLiteral("RasseDaten") : QStringLiteral("Rasse");
}

} // namespace

class TestDBImage final : public QObject {
    Q_OBJECT
private slots:
    // As the program does at start-up, before anything is decoded.
    void initTestCase() { hunde::allowPictureDecodeMemory(); }
    void init() { startCollectingFailures(); }
    void cleanup() { stopCollectingFailures(); }

    void pictureIsDrawnFittedAtTheTopLeft_data();
    void pictureIsDrawnFittedAtTheTopLeft();
    void pictureThatDoesNotDecodeLeavesTheViewEmpty_data();
    void pictureThatDoesNotDecodeLeavesTheViewEmpty();
    void pictureFollowsTheQuery();
    void pictureReadFailureIsReported();
    void pictureIsKeptWhileTheQueryReopens_data();
    void pictureIsKeptWhileTheQueryReopens();
    void pictureReplacedInTheFileIsShownWhenTheQueryRunsAgain_data();
    void pictureReplacedInTheFileIsShownWhenTheQueryRunsAgain();
    void pictureOfARowChangedBeforeItIsDecoded_data();
    void pictureOfARowChangedBeforeItIsDecoded();
    void pictureLongerThanTheEngineHandsOutIsShown_data();
    void pictureLongerThanTheEngineHandsOutIsShown();
    void pictureOfAComputedColumnIsShown();
    void valueThatCannotBeStreamedIsReadBesideTheWindow_data();
    void valueThatCannotBeStreamedIsReadBesideTheWindow();
    void readingAValueEndsWhenItsRowIsLeft_data();
    void readingAValueEndsWhenItsRowIsLeft();
    void pictureIsReadFromTheFileTheListReads_data();
    void pictureIsReadFromTheFileTheListReads();
    void viewThatGrowsDecodesOnlyTheSamePictureAgain_data();
    void viewThatGrowsDecodesOnlyTheSamePictureAgain();
    void viewWithoutPictureIsNotDrawnWhileTheQueryReopens();
    void pictureStillToBeDecodedWhenTheQueryClosesShowsWhenItOpens();
    void firstFrameIsDrawnBeforeThePictureIsDecoded();
    void fastKeyPressesDecodeOnlyTheLastRow_data();
    void fastKeyPressesDecodeOnlyTheLastRow();
    void rowsLeftWhileDecodingAreNeverShown_data();
    void rowsLeftWhileDecodingAreNeverShown();
    void closingDuringADecodingEndsIt();
    void damagedStorageOfAPictureIsReported_data();
    void damagedStorageOfAPictureIsReported();

private:
    QString newFile() { return m_files.newFile(); }

    Files m_files;
};

void TestDBImage::pictureIsDrawnFittedAtTheTopLeft_data() {
    QTest::addColumn<QSize>("pictureSize");
    QTest::addColumn<QSize>("viewSize");
    QTest::addColumn<int>("frameWidth");
    QTest::addColumn<QSize>("drawn");

    QTest::newRow("wider view") << QSize(400, 300) << QSize(800, 500) << 0 << QSize(666, 500);
    QTest::newRow("taller view") << QSize(400, 300) << QSize(800, 700) << 0 << QSize(800, 600);
    QTest::newRow("same size") << QSize(400, 300) << QSize(400, 300) << 0 << QSize(400, 300);
    QTest::newRow("scaled down") << QSize(400, 300) << QSize(200, 300) << 0 << QSize(200, 150);
    QTest::newRow("inside a frame") << QSize(400, 300) << QSize(804, 504) << 2 << QSize(666, 500);
}

void TestDBImage::pictureIsDrawnFittedAtTheTopLeft() {
    QFETCH(QSize, pictureSize);
    QFETCH(QSize, viewSize);
    QFETCH(int, frameWidth);
    QFETCH(QSize, drawn);
    Breed breed;
    breed.image = blobLiteral(pngFile(pictureSize));
    Catalogue catalogue(newFile(), {breed});
    QVERIFY(catalogue.written);
    PicturePanel panel(viewSize, frameWidth);
    panel.showPicturesOf(catalogue.source);
    catalogue.query.open();
    QTRY_COMPARE_WITH_TIMEOUT(panel.view->pictureSize(), pictureSize, waitTime());
    QCOMPARE(panel.view->picture().size(), drawn); // decoded at the size it is drawn, not larger

    const QImage shown = panel.shown();
    QCOMPARE(shown.size(), viewSize);
    const QRect picture(QPoint(frameWidth, frameWidth), drawn);
    const int middle = picture.top() + drawn.height() / 2;
    QCOMPARE(shown.pixelColor(picture.topLeft()), TopColor);
    QCOMPARE(shown.pixelColor(picture.topRight()), TopColor);
    QCOMPARE(shown.pixelColor(picture.left(), middle - 2), TopColor);
    QCOMPARE(shown.pixelColor(picture.left(), middle + 2), BottomColor);
    QCOMPARE(shown.pixelColor(picture.bottomLeft()), BottomColor);
    QCOMPARE(shown.pixelColor(picture.bottomRight()), BottomColor);
    // Beside and below the picture the panel shows through.
    const QRect content(QPoint(frameWidth, frameWidth), viewSize - QSize(2 * frameWidth, 2 * frameWidth));
    if (picture.right() < content.right())
        QCOMPARE(shown.pixelColor(picture.right() + 1, picture.top()), PanelColor);
    if (picture.bottom() < content.bottom())
        QCOMPARE(shown.pixelColor(picture.left(), picture.bottom() + 1), PanelColor);
    QCOMPARE(shown.pixelColor(content.bottomRight()) == PanelColor, picture.bottomRight() != content.bottomRight());
    QCOMPARE(reportedFailures(), QStringList());
}

void TestDBImage::pictureThatDoesNotDecodeLeavesTheViewEmpty_data() {
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("failure"); // empty: none reported

    const QByteArray png = pngFile(QSize(40, 30));
    QTest::newRow("NULL") << "NULL"
                          << "";
    QTest::newRow("empty") << "X''"
                           << "";
    QTest::newRow("empty text") << "''"
                                << "";
    QTest::newRow("garbage") << blobLiteral(QByteArray::fromHex("00112233445566778899")) << "";
    QTest::newRow("text") << "'kein Bild'"
                          << "";
    QTest::newRow("cut-off PNG without header") << blobLiteral(png.left(40)) << "";
    QTest::newRow("unknown extension") << blobLiteral(withHeader("xyz", png.left(40))) << "";
    QTest::newRow("icon without header") << blobLiteral(QByteArray("\0\0\1\0\1\0", 6) + png) << "";
    QTest::newRow("PNG named bmp") << blobLiteral(withHeader("bmp", png)) << WrongFormat;
    QTest::newRow("garbage named png") << blobLiteral(withHeader("png", "not a picture")) << WrongFormat;
    QTest::newRow("cut-off PNG named png") << blobLiteral(withHeader("png", png.left(40))) << DecoderText;
}

void TestDBImage::pictureThatDoesNotDecodeLeavesTheViewEmpty() {
    QFETCH(QString, stored);
    QFETCH(QString, failure);
    Breed good, bad;
    good.image = blobLiteral(pngFile(QSize(40, 30)));
    bad.image = stored;
    Catalogue catalogue(newFile(), {good, bad});
    QVERIFY(catalogue.written);
    PicturePanel panel(QSize(200, 150));
    panel.showPicturesOf(catalogue.source);
    Query &query = catalogue.query;
    query.open();
    QTRY_VERIFY_WITH_TIMEOUT(!panel.view->picture().isNull(), waitTime());
    QVERIFY(!showsOnlyThePanel(panel.shown()));

    // The previous row's picture goes, and nothing takes its place.
    query.next();
    QVERIFY(panel.view->picture().isNull());
    QVERIFY(showsOnlyThePanel(panel.shown()));
    QVERIFY(panel.view->picture().isNull());
    QStringList expected;
    if (!failure.isEmpty()) {
        expected << failure;
        QTRY_VERIFY_WITH_TIMEOUT(!failures.isEmpty(), waitTime());
    }
    compareFailures(reportedFailures(), expected);
    if (QTest::currentTestFailed())
        return;

    // Each visit to the row tries again.
    query.prior();
    QTRY_VERIFY_WITH_TIMEOUT(!panel.view->picture().isNull(), waitTime());
    query.next();
    QVERIFY(panel.view->picture().isNull());
    if (!failure.isEmpty()) {
        expected << failure;
        QTRY_COMPARE_WITH_TIMEOUT(failures.size(), expected.size(), waitTime());
    }
    QVERIFY(panel.view->picture().isNull());
    compareFailures(reportedFailures(), expected);
}

void TestDBImage::pictureFollowsTheQuery() {
    Breed first, second, none;
    first.image = blobLiteral(pngFile(QSize(40, 30)));
    second.image = blobLiteral(withHeader("png", pngFile(QSize(30, 40))));
    Catalogue catalogue(newFile(), {first, second, none});
    QVERIFY(catalogue.written);
    PicturePanel panel(QSize(200, 150));
    panel.showPicturesOf(catalogue.source);
    QVERIFY(panel.view->picture().isNull());

    Query &query = catalogue.query;
    query.open();
    QTRY_COMPARE_WITH_TIMEOUT(panel.view->pictureSize(), QSize(40, 30), waitTime());
    query.next();
    QTRY_COMPARE_WITH_TIMEOUT(panel.view->pictureSize(), QSize(30, 40), waitTime());
    query.close();
    QVERIFY(showsOnlyThePanel(panel.shown()));
    query.open();
    QTRY_COMPARE_WITH_TIMEOUT(panel.view->pictureSize(), QSize(40, 30), waitTime());
    QVERIFY(!showsOnlyThePanel(panel.shown()));
    query.next();
    query.refresh();
    QTRY_COMPARE_WITH_TIMEOUT(panel.view->pictureSize(), QSize(30, 40), waitTime());
    query.last();
    QVERIFY(panel.view->picture().isNull());
    QVERIFY(showsOnlyThePanel(panel.shown()));

    // A column the result does not have shows nothing, and is no failure.
    query.first();
    panel.view->setDataField(QStringLiteral("Bild"));
    QVERIFY(panel.view->picture().isNull());
    panel.view->setDataField(QStringLiteral("Image"));
    QTRY_COMPARE_WITH_TIMEOUT(panel.view->pictureSize(), QSize(40, 30), waitTime());
    QCOMPARE(reportedFailures(), QStringList());
}

void TestDBImage::pictureReadFailureIsReported() {
    Breed first, second;
    first.image = blobLiteral(pngFile(QSize(40, 30)));
    second.image = blobLiteral(pngFile(QSize(30, 40)));
    Catalogue catalogue(newFile(), {first, second});
    QVERIFY(catalogue.written);
    PicturePanel panel(QSize(200, 150));
    panel.showPicturesOf(catalogue.source);
    Query &query = catalogue.query;
    query.open();
    query.recordCount(); // every row is in, so only the picture is still to be read from the file
    QTRY_COMPARE_WITH_TIMEOUT(panel.view->pictureSize(), QSize(40, 30), waitTime());

    // Another program holds the file, so the next row's picture cannot be read.
    sqlite3 *other = nullptr;
    QCOMPARE(sqlite3_open_v2(catalogue.fileName.toUtf8().constData(), &other, SQLITE_OPEN_READWRITE, nullptr),
             SQLITE_OK);
    const std::unique_ptr<sqlite3, decltype(&sqlite3_close_v2)> closeOther(other, &sqlite3_close_v2);
    QCOMPARE(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    query.next();
    QVERIFY(panel.view->picture().isNull());
    QTRY_VERIFY_WITH_TIMEOUT(!failures.isEmpty(), waitTime());
    QCOMPARE(reportedFailures(), QStringList{QStringLiteral("SQL Error: database is locked")});

    QCOMPARE(sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr), SQLITE_OK);
    query.prior();
    query.next();
    QTRY_COMPARE_WITH_TIMEOUT(panel.view->pictureSize(), QSize(30, 40), waitTime());
    QCOMPARE(reportedFailures().size(), 1);
}

void TestDBImage::pictureIsKeptWhileTheQueryReopens_data() {
    QTest::addColumn<bool>("inPlace"); // run again in place, as a filter runs, or closed and opened

    QTest::newRow("closed and opened") << false;
    QTest::newRow("run again in place") << true;
}

// A filter runs the query again, mostly on the same first breed; leaving the page and coming back closes and opens it.
void TestDBImage::pictureIsKeptWhileTheQueryReopens() {
    QFETCH(bool, inPlace);
    Breed first, second;
    first.image = blobLiteral(pngFile(QSize(40, 30)));
    second.image = blobLiteral(pngFile(QSize(30, 40)));
    Catalogue catalogue(newFile(), {first, second});
    QVERIFY(catalogue.written);
    PicturePanel panel(QSize(200, 150));
    panel.showPicturesOf(catalogue.source);
    Query &query = catalogue.query;
    query.open();
    QTRY_VERIFY_WITH_TIMEOUT(!panel.view->picture().isNull(), waitTime());
    const qint64 decoded = panel.view->picture().cacheKey();
    const QImage shown = panel.shown();

    if (inPlace) {
        query.reopen(query.statement());
    } else {
        query.close();
        QVERIFY(showsOnlyThePanel(panel.shown()));
        query.open();
    }
    QCoreApplication::sendPostedEvents();
    QCOMPARE(panel.view->picture().cacheKey(), decoded); // the same picture, not decoded again
    QCOMPARE(panel.shown(), shown);

    // Other bytes are another picture.
    query.next();
    QTRY_COMPARE_WITH_TIMEOUT(panel.view->pictureSize(), QSize(30, 40), waitTime());
    QCOMPARE_NE(panel.view->picture().cacheKey(), decoded);
    QCOMPARE(reportedFailures(), QStringList());
}

void TestDBImage::pictureReplacedInTheFileIsShownWhenTheQueryRunsAgain_data() {
    QTest::addColumn<bool>("ownConnection"); // written through the query's connection, or by another program
    QTest::addColumn<bool>("inPlace");

    QTest::newRow("another program, run again in place") << false << true;
    QTest::newRow("another program, closed and opened") << false << false;
    QTest::newRow("own connection, run again in place") << true << true;
    QTest::newRow("own connection, closed and opened") << true << false;
}

// The same row of the same table, with other bytes in the file: the new picture shows.
void TestDBImage::pictureReplacedInTheFileIsShownWhenTheQueryRunsAgain() {
    QFETCH(bool, ownConnection);
    QFETCH(bool, inPlace);
    Breed first, second;
    first.image = blobLiteral(pngFile(QSize(40, 30)));
    second.image = blobLiteral(pngFile(QSize(30, 40)));
    Catalogue catalogue(newFile(), {first, second});
    QVERIFY(catalogue.written);
    PicturePanel panel(QSize(200, 150));
    panel.showPicturesOf(catalogue.source);
    Query &query = catalogue.query;
    query.open();
    query.recordCount(); // the read is over, so the file can be written
    QTRY_COMPARE_WITH_TIMEOUT(panel.view->pictureSize(), QSize(40, 30), waitTime());

    QVERIFY(catalogue.write(
        QStringLiteral("UPDATE Rasse SET Image = %1 WHERE ID = 1").arg(blobLiteral(pngFile(QSize(50, 20)))),
        ownConnection));
    if (inPlace) {
        query.reopen(query.statement());
    } else {
        query.close();
        query.open();
    }
    QCOMPARE(query.currentRow(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(panel.view->pictureSize(), QSize(50, 20), waitTime());
    QCOMPARE(reportedFailures(), QStringList());
}

void TestDBImage::pictureOfARowChangedBeforeItIsDecoded_data() {
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("change");    // done by another program after the row became current, to table %1
    QTest::addColumn<QSize>("pictureSize"); // empty: nothing shown
    QTest::addColumn<QStringList>("expectedFailures");
    QTest::addColumn<QSize>("again"); // shown when the query runs again and lands on the row

    const QString newPicture = blobLiteral(pngFile(QSize(50, 20)));
    for (const QString &source : {QStringLiteral("table"), QStringLiteral("view"), QStringLiteral("without row id")}) {
        QTest::addRow("%s, file locked", qPrintable(source))
            << source << "BEGIN EXCLUSIVE" << QSize() << QStringList{QStringLiteral("SQL Error: database is locked")}
            << QSize(30, 40);
        QTest::addRow("%s, row deleted", qPrintable(source))
            << source << "DELETE FROM %1 WHERE ID = 2" << QSize() << QStringList() << QSize();
        // Known by its key, the row is still the row as read; a view's row, known by all its columns, is not.
        QTest::addRow("%s, row changed", qPrintable(source))
            << source
            << QStringLiteral("UPDATE %1 SET Rasse = 'Neu', Image = %2 WHERE ID = 2")
                   .arg(QStringLiteral("%1"), newPicture)
            << (source == QLatin1String("view") ? QSize() : QSize(50, 20)) << QStringList() << QSize(50, 20);
        QTest::addRow("%s, picture replaced", qPrintable(source))
            << source << QStringLiteral("UPDATE %1 SET Image = %2 WHERE ID = 2").arg(QStringLiteral("%1"), newPicture)
            << QSize(50, 20) << QStringList() << QSize(50, 20);
    }
}

// Between the row change and the decoding the event loop runs, and another program may have written the file or
// hold it locked: what the view shows then is what the row holds in the file.
void TestDBImage::pictureOfARowChangedBeforeItIsDecoded() {
    QFETCH(QString, source);
    QFETCH(QString, change);
    QFETCH(QSize, pictureSize);
    QFETCH(QStringList, expectedFailures);
    QFETCH(QSize, again);
    Breed first, second;
    first.image = blobLiteral(pngFile(QSize(40, 30)));
    second.image = blobLiteral(pngFile(QSize(30, 40)));
    Catalogue catalogue(newFile(), {first, second});
    QVERIFY(catalogue.written);
    QVERIFY(reshape(catalogue, source));
    PicturePanel panel(QSize(200, 150));
    panel.showPicturesOf(catalogue.source);
    Query &query = catalogue.query;
    query.open();
    query.recordCount();
    QTRY_COMPARE_WITH_TIMEOUT(panel.view->pictureSize(), QSize(40, 30), waitTime());

    sqlite3 *other = nullptr;
    QCOMPARE(sqlite3_open_v2(catalogue.fileName.toUtf8().constData(), &other, SQLITE_OPEN_READWRITE, nullptr),
             SQLITE_OK);
    const std::unique_ptr<sqlite3, decltype(&sqlite3_close_v2)> closeOther(other, &sqlite3_close_v2);
    query.next();
    QVERIFY(panel.view->picture().isNull());
    QCOMPARE(sqlite3_exec(other, change.arg(rowsTable(source)).toUtf8().constData(), nullptr, nullptr, nullptr),
             SQLITE_OK);
    if (pictureSize.isValid())
        QTRY_COMPARE_WITH_TIMEOUT(panel.view->pictureSize(), pictureSize, waitTime());
    else
        QTRY_COMPARE_WITH_TIMEOUT(reportedFailures().size(), expectedFailures.size(), waitTime());
    QVERIFY(settle([&] { return !panel.view->decodingUnderWay(); })); // any late decoding or report
    QCOMPARE(panel.view->pictureSize(), pictureSize.isValid() ? pictureSize : QSize());
    QCOMPARE(reportedFailures(), expectedFailures);
    if (!sqlite3_get_autocommit(other))
        QCOMPARE(sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr), SQLITE_OK);

    // A filter that lands on the same row reads it again: a picture that could not be read is not known.
    query.reopen({QStringLiteral("Rasse"), QStringLiteral("ID >= 2"), QStringLiteral("ID"), {}});
    if (again.isValid())
        QTRY_COMPARE_WITH_TIMEOUT(panel.view->pictureSize(), again, waitTime());
    QVERIFY(settle([&] { return !panel.view->decodingUnderWay(); }));
    QCOMPARE(panel.view->pictureSize(), again);
    QCOMPARE(reportedFailures(), expectedFailures);
}

void TestDBImage::pictureLongerThanTheEngineHandsOutIsShown_data() {
    QTest::addColumn<QByteArray>("stored");

    const QByteArray bmp = bmpFile(QSize(400, 300));
    QTest::newRow("without header") << bmp;
    QTest::newRow("with header") << withHeader("bmp", bmp);
}

// The engine refuses to hand out a value longer than its limit as a whole, so a picture beyond it shows only when it
// is read piece by piece, as it is decoded.
void TestDBImage::pictureLongerThanTheEngineHandsOutIsShown() {
    QFETCH(QByteArray, stored);
    Breed breed;
    breed.image = blobLiteral(stored);
    Catalogue catalogue(newFile(), {breed});
    QVERIFY(catalogue.written);
    catalogue.connection.open();
    const int limit = 64 * 1024;
    QVERIFY(stored.size() > qint64(4) * limit);
    sqlite3_limit(catalogue.connection.handle(), SQLITE_LIMIT_LENGTH, limit);
    PicturePanel panel(QSize(200, 150));
    panel.showPicturesOf(catalogue.source);
    catalogue.query.open();
    QTRY_COMPARE_WITH_TIMEOUT(panel.view->pictureSize(), QSize(400, 300), waitTime());
    QCOMPARE(panel.view->picture().size(), QSize(200, 150));
    QCOMPARE(panel.shown().pixelColor(100, 75), TopColor);
    QCOMPARE(reportedFailures(), QStringList());
}

// A column computed as it is read holds a blob the engine cannot hand out piece by piece; its picture shows all the
// same, read whole.
void TestDBImage::pictureOfAComputedColumnIsShown() {
    Catalogue catalogue(newFile(), {});
    QVERIFY(catalogue.written);
    QVERIFY(catalogue.write(
        QStringLiteral("DROP TABLE Rasse; CREATE TABLE Rasse (ID INTEGER PRIMARY KEY, Rasse VARCHAR(80), Gruppe "
                       "VARCHAR(40), Widerruf BOOLEAN, Stored BLOB, Image BLOB GENERATED ALWAYS AS (Stored) VIRTUAL);"
                       "INSERT INTO Rasse (ID, Rasse, Stored) VALUES (1, 'Rasse 1', %1);")
            .arg(blobLiteral(pngFile(QSize(400, 300))))));
    PicturePanel panel(QSize(200, 150));
    panel.showPicturesOf(catalogue.source);
    catalogue.query.open();
    QTRY_COMPARE_WITH_TIMEOUT(panel.view->pictureSize(), QSize(400, 300), waitTime());
    QCOMPARE(panel.view->picture().size(), QSize(200, 150));
    QCOMPARE(reportedFailures(), QStringList());
}

void TestDBImage::valueThatCannotBeStreamedIsReadBesideTheWindow_data() {
    QTest::addColumn<QString>("source");

    QTest::newRow("view") << "view";
    QTest::newRow("table without row id") << "without row id";
    QTest::newRow("computed column") << "computed column";
}

// A value the engine hands out only whole is read on the decoding thread as well, after the list and its count are
// there: the window never waits for it.
void TestDBImage::valueThatCannotBeStreamedIsReadBesideTheWindow() {
    QFETCH(QString, source);
    Breed first, second;
    first.image = blobLiteral(pngFile(QSize(40, 30)));
    second.image = blobLiteral(pngFile(QSize(30, 40)));
    Catalogue catalogue(newFile(), {first, second});
    QVERIFY(catalogue.written);
    QVERIFY(reshape(catalogue, source));
    WholeReadGate gate;
    DBGrid grid;
    grid.setColumns({{QStringLiteral("Nr."), QString()}, {QStringLiteral("ID"), QStringLiteral("ID")}});
    grid.setDataSource(&catalogue.source);
    PicturePanel panel(QSize(200, 150));
    panel.showPicturesOf(catalogue.source);
    panel.panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel.panel, waitTime()));
    catalogue.query.open();

    QTRY_VERIFY_WITH_TIMEOUT(gate.waiting, waitTime());
    // While the value's read is held, the window goes on: the list and its count are there, the view still empty.
    QCOMPARE(catalogue.query.recordCount(), 2);
    QCOMPARE(grid.model()->rowCount(), 2);
    QVERIFY(panel.view->picture().isNull());
    gate.open();
    QTRY_COMPARE_WITH_TIMEOUT(panel.view->pictureSize(), QSize(40, 30), waitTime());
    catalogue.query.next();
    QTRY_COMPARE_WITH_TIMEOUT(panel.view->pictureSize(), QSize(30, 40), waitTime());
    QCOMPARE(gate.reads.load(), 2);
    QVERIFY(!gate.onWindowThread);
    QCOMPARE(reportedFailures(), QStringList());
}

void TestDBImage::readingAValueEndsWhenItsRowIsLeft_data() {
    QTest::addColumn<bool>("closing"); // the window closes; otherwise the next row becomes current

    QTest::newRow("row left") << false;
    QTest::newRow("window closed") << true;
}

// A view's value may take the engine any time to compute: leaving its row or closing the window interrupts the
// statement that reads it, and the next row's picture does not wait for it.
void TestDBImage::readingAValueEndsWhenItsRowIsLeft() {
    QFETCH(bool, closing);
    Breed first, second;
    first.image = blobLiteral(pngFile(QSize(40, 30)));
    second.image = blobLiteral(pngFile(QSize(30, 40)));
    Catalogue catalogue(newFile(), {first, second});
    QVERIFY(catalogue.written);
    // The first breed's picture is found only once an endless series of numbers is counted.
    QVERIFY(catalogue.write(QStringLiteral(
        "ALTER TABLE Rasse RENAME TO RasseDaten; CREATE VIEW Rasse AS SELECT ID, Rasse, Gruppe, Widerruf, "
        "(SELECT b.Image FROM RasseDaten b WHERE b.ID = d.ID AND (d.ID <> 1 OR (WITH RECURSIVE c(x) AS (SELECT 1 "
        "UNION ALL SELECT x + 1 FROM c) SELECT count(*) FROM c) = 0)) AS Image FROM RasseDaten d;")));
    WholeReadGate gate;
    gate.open();
    auto panel = std::make_unique<PicturePanel>(QSize(200, 150));
    panel->showPicturesOf(catalogue.source);
    panel->panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel->panel, waitTime()));
    catalogue.query.open();
    QTRY_COMPARE_WITH_TIMEOUT(gate.reads.load(), 1, waitTime());

    // Should the read go on, it is ended here, so that a failing test ends as well.
    std::atomic<bool> ended = false;
    std::atomic<bool> endedByTheTest = false;
    std::thread watchdog([&] {
        const QDeadlineTimer deadline(waitTime());
        while (!ended && !deadline.hasExpired())
            QThread::msleep(1);
        if (!ended) {
            endedByTheTest = true;
            sqlite3_interrupt(gate.reading);
        }
    });
    bool idle = true;
    if (closing) {
        panel.reset();
    } else {
        catalogue.query.next();
        idle = settle([&] { return !panel->view->decodingUnderWay(); });
    }
    ended = true;
    watchdog.join();
    QVERIFY(idle);
    QVERIFY(!endedByTheTest);
    if (!closing) {
        QTRY_COMPARE_WITH_TIMEOUT(panel->view->pictureSize(), QSize(30, 40), waitTime());
        QCOMPARE(gate.reads.load(), 2);
    }
    QCOMPARE(reportedFailures(), QStringList());
}

void TestDBImage::pictureIsReadFromTheFileTheListReads_data() {
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("meanwhile"); // after the first picture, before the second row becomes current

    for (const QString &source : {QStringLiteral("table"), QStringLiteral("view")}) {
        QTest::addRow("%s, another catalogue copied over the file", qPrintable(source)) << source << "replaced";
        QTest::addRow("%s, working directory changed", qPrintable(source)) << source << "directory";
    }
    QTest::newRow("temporary database") << "temporary"
                                        << "";
    QTest::newRow("in-memory database") << "in memory"
                                        << "";
}

// The pictures come from the very file the list reads, whatever its name names meanwhile, and also from a database
// that no other connection reaches.
void TestDBImage::pictureIsReadFromTheFileTheListReads() {
    QFETCH(QString, source);
    QFETCH(QString, meanwhile);
    const QString before = QDir::currentPath();
    QTemporaryDir folder;
    QVERIFY(QDir::setCurrent(folder.path()));
    const auto restore = qScopeGuard([&] { QDir::setCurrent(before); });
    // Opened by a name relative to the working directory, as the program opens its catalogue.
    const QString file = source == QLatin1String("table") || source == QLatin1String("view")
                             ? QStringLiteral("hunde.db")
                             : fileFor(source, m_files);
    Breed first, second;
    first.image = blobLiteral(pngFile(QSize(40, 30)));
    second.image = blobLiteral(pngFile(QSize(30, 40)));
    Catalogue catalogue(file, {first, second});
    QVERIFY(catalogue.written);
    QVERIFY(reshape(catalogue, source));
    PicturePanel panel(QSize(200, 150));
    panel.showPicturesOf(catalogue.source);
    Query &query = catalogue.query;
    query.open();
    query.recordCount(); // the read is over, so the file may be replaced
    QTRY_COMPARE_WITH_TIMEOUT(panel.view->pictureSize(), QSize(40, 30), waitTime());

    if (meanwhile == QLatin1String("replaced")) {
#ifdef Q_OS_WIN
        // The engine keeps the file open without leave to delete it, so Windows lets no other file take its name.
        QSKIP("Windows lets no file replace a catalogue the program has open");
#endif
        Breed other;
        other.image = blobLiteral(pngFile(QSize(50, 20)));
        Catalogue newer(folder.filePath(QStringLiteral("neu.db")), {other, other});
        QVERIFY(newer.written);
        QVERIFY(reshape(newer, source));
        QCOMPARE(std::rename("neu.db", "hunde.db"), 0);
    } else if (meanwhile == QLatin1String("directory")) {
        QVERIFY(QDir::setCurrent(QDir::tempPath()));
    }
    query.next();
    QTRY_COMPARE_WITH_TIMEOUT(panel.view->pictureSize(), QSize(30, 40), waitTime());
    QVERIFY(settle([&] { return !panel.view->decodingUnderWay(); }));
    QCOMPARE(panel.view->pictureSize(), QSize(30, 40));
    QCOMPARE(reportedFailures(), QStringList());
}

void TestDBImage::viewThatGrowsDecodesOnlyTheSamePictureAgain_data() {
    QTest::addColumn<bool>("replaced"); // another program has written another picture into the row meanwhile
    QTest::addColumn<QSize>("decoded"); // after the view has grown

    QTest::newRow("same picture") << false << QSize(400, 300);
    QTest::newRow("picture replaced in the file") << true << QSize(200, 150);
}

// A view that grows beyond what was decoded decodes the picture again for its new size, but only the one shown: what
// the file holds in its place now is another picture, which the row change that shows it will decode.
void TestDBImage::viewThatGrowsDecodesOnlyTheSamePictureAgain() {
    QFETCH(bool, replaced);
    QFETCH(QSize, decoded);
    Breed breed;
    breed.image = blobLiteral(pngFile(QSize(800, 600)));
    Catalogue catalogue(newFile(), {breed});
    QVERIFY(catalogue.written);
    PicturePanel panel(QSize(200, 150));
    panel.showPicturesOf(catalogue.source);
    Query &query = catalogue.query;
    query.open();
    query.recordCount();
    QTRY_COMPARE_WITH_TIMEOUT(panel.view->picture().size(), QSize(200, 150), waitTime());

    if (replaced)
        QVERIFY(catalogue.write(
            QStringLiteral("UPDATE Rasse SET Image = %1 WHERE ID = 1").arg(blobLiteral(pngFile(QSize(600, 800))))));
    panel.panel.resize(500, 400);
    panel.view->resize(400, 300);
    panel.shown(); // the paint that finds the view larger than the copy at hand
    QTRY_COMPARE_WITH_TIMEOUT(panel.view->picture().size(), decoded, waitTime());
    const QImage shown = panel.shown();
    QCOMPARE(panel.view->pictureSize(), QSize(800, 600));
    // Either way the picture fills the grown view, top half above bottom half.
    QCOMPARE(shown.pixelColor(0, 0), TopColor);
    QCOMPARE(shown.pixelColor(399, 299), BottomColor);
    QCOMPARE(reportedFailures(), QStringList());
}

// A view that shows no picture looks the same with its query closed. It lets the panel show through, so each paint
// of it paints the panel as well: a filter that closes and reopens the query must not draw it at all.
void TestDBImage::viewWithoutPictureIsNotDrawnWhileTheQueryReopens() {
    Catalogue catalogue(newFile(), {Breed()});
    QVERIFY(catalogue.written);
    PicturePanel panel(QSize(200, 150));
    panel.showPicturesOf(catalogue.source);
    panel.panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel.panel, waitTime()));
    Query &query = catalogue.query;
    query.open();
    QVERIFY(settle([&] { return !panel.view->decodingUnderWay(); }));

    struct PaintCount : QObject {
        int paints = 0;
        bool eventFilter(QObject *, QEvent *event) override {
            paints += event->type() == QEvent::Paint;
            return false;
        }
    } count;
    panel.view->installEventFilter(&count);
    query.close();
    query.open();
    QVERIFY(settle([&] { return !panel.view->decodingUnderWay(); }));
    QCOMPARE(count.paints, 0);
    QVERIFY(showsOnlyThePanel(panel.shown()));

    // Closed for good, it stays empty as well.
    query.close();
    QVERIFY(settle([&] { return !panel.view->decodingUnderWay(); }));
    QVERIFY(showsOnlyThePanel(panel.shown()));
    panel.view->removeEventFilter(&count);
    QCOMPARE(reportedFailures(), QStringList());
}

// Leaving the page closes the query, perhaps before the picture of a row just reached was decoded.
void TestDBImage::pictureStillToBeDecodedWhenTheQueryClosesShowsWhenItOpens() {
    Breed breed;
    breed.image = blobLiteral(pngFile(QSize(40, 30)));
    Catalogue catalogue(newFile(), {breed});
    QVERIFY(catalogue.written);
    PicturePanel panel(QSize(200, 150));
    panel.showPicturesOf(catalogue.source);
    Query &query = catalogue.query;
    query.open();
    query.close();
    QVERIFY(settle([&] { return !panel.view->decodingUnderWay(); }));
    QVERIFY(showsOnlyThePanel(panel.shown()));

    query.open();
    QTRY_COMPARE_WITH_TIMEOUT(panel.view->pictureSize(), QSize(40, 30), waitTime());
    QVERIFY(!showsOnlyThePanel(panel.shown()));
    QCOMPARE(reportedFailures(), QStringList());
}

// A window opens with a row whose picture is still to be decoded: its first frame is drawn with the view empty, so
// what comes with the window is seen at once, and the picture follows in a frame of its own.
void TestDBImage::firstFrameIsDrawnBeforeThePictureIsDecoded() {
    Breed breed;
    breed.image = blobLiteral(pngFile(QSize(400, 300)));
    Catalogue catalogue(newFile(), {breed});
    QVERIFY(catalogue.written);
    // Whether each paint drew a picture, as the paint leaves the view.
    struct Recording : DBImage {
        QList<bool> drawn;
        void paintEvent(QPaintEvent *event) override {
            DBImage::paintEvent(event);
            drawn.append(!picture().isNull());
        }
    };
    QWidget window;
    window.resize(300, 200);
    auto *view = new Recording;
    view->setParent(&window);
    view->setGeometry(0, 0, 200, 150);
    view->setDataSource(&catalogue.source);
    view->setDataField(QStringLiteral("Image"));
    catalogue.query.open();
    window.show();
    QTRY_VERIFY_WITH_TIMEOUT(!view->picture().isNull(), waitTime());
    QTRY_VERIFY_WITH_TIMEOUT(!view->drawn.isEmpty() && view->drawn.last(), waitTime());
    QCOMPARE(view->drawn.first(), false);
    QCOMPARE(view->pictureSize(), QSize(400, 300));
    QCOMPARE(reportedFailures(), QStringList());
}

void TestDBImage::fastKeyPressesDecodeOnlyTheLastRow_data() {
    QTest::addColumn<int>("presses");
    QTest::addColumn<QSize>("pictureSize"); // empty: nothing shown
    QTest::addColumn<QStringList>("expectedFailures");

    // Row 5 holds a picture whose header names a format its data are not of: passing it decodes nothing, so
    // reports nothing; stopping on it reports it once.
    QTest::newRow("past a broken picture to the last row") << 11 << QSize(41, 30) << QStringList();
    QTest::newRow("onto the broken picture") << 5 << QSize() << QStringList{WrongFormat};
    QTest::newRow("one row") << 1 << QSize(31, 30) << QStringList();
}

// Key presses that arrive faster than pictures decode: every press moves the row, and only the row the presses end
// on has its picture decoded, never one of the rows left on the way.
void TestDBImage::fastKeyPressesDecodeOnlyTheLastRow() {
    QFETCH(int, presses);
    QFETCH(QSize, pictureSize);
    QFETCH(QStringList, expectedFailures);
    QList<Breed> breeds(12);
    QList<qint64> lengths;
    for (int i = 0; i < breeds.size(); ++i) {
        // Bytes after a picture file are no part of it: they make each row's value as long as no other.
        const QByteArray stored =
            i == 5 ? withHeader("png", "not a picture") : bmpFile(QSize(30 + i, 30)) + QByteArray(i, '\0');
        breeds[i].image = blobLiteral(stored);
        QVERIFY(!lengths.contains(stored.size())); // each decoding is known by its value's length
        lengths << stored.size();
    }
    Catalogue catalogue(newFile(), breeds);
    QVERIFY(catalogue.written);
    DBGrid grid;
    grid.setColumns({{QStringLiteral("Nr."), QString()}, {QStringLiteral("ID"), QStringLiteral("ID")}});
    grid.setDataSource(&catalogue.source);
    PicturePanel panel(QSize(200, 150));
    panel.showPicturesOf(catalogue.source);
    panel.panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel.panel, waitTime()));
    DecodingGate decodings;
    decodings.open();
    static int started = 0;
    DBImage::decodingStarted = [] { ++started; };
    const auto stopCounting = qScopeGuard([] { DBImage::decodingStarted = nullptr; });
    catalogue.query.open();
    QTRY_COMPARE_WITH_TIMEOUT(panel.view->pictureSize(), QSize(30, 30), waitTime());
    QVERIFY(settle([&] { return !panel.view->decodingUnderWay(); }));
    decodings.forget();
    started = 0;

    // What every paint of the view would show, from the first press on.
    QList<QSize> painted;
    const PaintWatch watch(panel.view, painted);

    for (int i = 0; i < presses; ++i)
        QTest::keyClick(&grid, Qt::Key_Down);
    QCOMPARE(catalogue.query.currentRow(), presses);
    // Never the picture of a row left on the way, not even while the new one is not ready.
    QVERIFY(panel.view->picture().isNull() || panel.view->pictureSize() == pictureSize);
    if (pictureSize.isValid())
        QTRY_COMPARE_WITH_TIMEOUT(panel.view->pictureSize(), pictureSize, waitTime());
    else
        QTRY_COMPARE_WITH_TIMEOUT(reportedFailures().size(), expectedFailures.size(), waitTime());
    QVERIFY(settle([&] { return !panel.view->decodingUnderWay(); })); // any late decoding or report
    // One decoding, of the last row only.
    QCOMPARE(started, 1);
    QCOMPARE(decodings.valuesRead(), QList<qint64>{lengths[presses]});
    panel.view->repaint();
    QCOMPARE(panel.view->pictureSize(), pictureSize.isValid() ? pictureSize : QSize());
    QCOMPARE(reportedFailures(), expectedFailures);
    for (const QSize &size : std::as_const(painted))
        QCOMPARE(size, pictureSize);
}

void TestDBImage::rowsLeftWhileDecodingAreNeverShown_data() {
    QTest::addColumn<QString>("source");
    QTest::addColumn<int>("presses");
    QTest::addColumn<int>("broken"); // the row whose picture's header names a format its data are not of; -1: none
    QTest::addColumn<QStringList>("expectedFailures");

    // A view's values are decoded from the bytes the engine hands out, a temporary database's from the bytes the
    // query reads: they stop as a blob read piece by piece does.
    for (const QString &source : {QStringLiteral("table"), QStringLiteral("view"), QStringLiteral("without row id"),
                                  QStringLiteral("temporary")}) {
        QTest::addRow("%s, three rows on", qPrintable(source)) << source << 3 << -1 << QStringList();
        QTest::addRow("%s, past a broken picture before it was decoded", qPrintable(source))
            << source << 3 << 1 << QStringList();
        QTest::addRow("%s, onto a broken picture", qPrintable(source)) << source << 2 << 2 << QStringList{WrongFormat};
    }
}

// Decoding runs beside the window: real key presses move on while a picture is still being read. The picture of a row
// left is never read further, never shown and never reported; only the last row's picture arrives.
void TestDBImage::rowsLeftWhileDecodingAreNeverShown() {
    QFETCH(QString, source);
    QFETCH(int, presses);
    QFETCH(int, broken);
    QFETCH(QStringList, expectedFailures);
    QList<Breed> breeds(5);
    QList<qint64> lengths;
    for (int i = 0; i < breeds.size(); ++i) {
        const QByteArray stored =
            i == broken ? withHeader("png", QByteArray(300, 'x')) : bmpFile(QSize(40 + 20 * i, 30));
        breeds[i].image = blobLiteral(stored);
        QVERIFY(!lengths.contains(stored.size())); // each decoding is known by its value's length
        lengths << stored.size();
    }
    Catalogue catalogue(fileFor(source, m_files), breeds);
    QVERIFY(catalogue.written);
    QVERIFY(reshape(catalogue, source));
    DecodingGate gate;
    DBGrid grid;
    grid.setColumns({{QStringLiteral("Nr."), QString()}, {QStringLiteral("ID"), QStringLiteral("ID")}});
    grid.setDataSource(&catalogue.source);
    PicturePanel panel(QSize(200, 150));
    panel.showPicturesOf(catalogue.source);
    QList<QSize> painted;
    const PaintWatch watch(panel.view, painted);
    panel.panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel.panel, waitTime()));
    catalogue.query.open();

    for (int row = 0; row < presses; ++row) {
        QTRY_COMPARE_WITH_TIMEOUT(gate.waitingOn.load(), lengths[row], waitTime());
        QTest::keyClick(&grid, Qt::Key_Down);
        QCOMPARE(catalogue.query.currentRow(), row + 1);
        QVERIFY(panel.view->picture().isNull());
    }
    QTRY_COMPARE_WITH_TIMEOUT(gate.waitingOn.load(), lengths[presses], waitTime());
    gate.open();
    const QSize last = presses == broken ? QSize() : QSize(40 + 20 * presses, 30);
    if (last.isValid())
        QTRY_COMPARE_WITH_TIMEOUT(panel.view->pictureSize(), last, waitTime());
    else
        QTRY_COMPARE_WITH_TIMEOUT(reportedFailures().size(), expectedFailures.size(), waitTime());
    // Every decoding left has ended; none of them was read past its first piece, nor shown, nor reported.
    QTRY_COMPARE_WITH_TIMEOUT(gate.waitingOn.load(), qint64(-1), waitTime());
    for (int row = 0; row < presses; ++row)
        QCOMPARE(gate.furthest(lengths[row]), qint64(0));
    if (last.isValid())
        QVERIFY(gate.furthest(lengths[presses]) > 0);
    panel.view->repaint();
    for (const QSize &size : std::as_const(painted))
        QCOMPARE(size, last);
    QCOMPARE(reportedFailures(), expectedFailures);
}

// The window closes while a picture is being read: the decoding stops at its next read and the view goes cleanly.
void TestDBImage::closingDuringADecodingEndsIt() {
    Breed breed;
    const QByteArray stored = pngFile(QSize(400, 300));
    breed.image = blobLiteral(stored);
    Catalogue catalogue(newFile(), {breed});
    QVERIFY(catalogue.written);
    DecodingGate gate;
    {
        PicturePanel panel(QSize(200, 150));
        panel.showPicturesOf(catalogue.source);
        panel.panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel.panel, waitTime()));
        catalogue.query.open();
        QTRY_COMPARE_WITH_TIMEOUT(gate.waitingOn.load(), qint64(stored.size()), waitTime());
    }
    QCOMPARE(gate.waitingOn.load(), qint64(-1));
    QCOMPARE(gate.furthest(stored.size()), qint64(0));
    QCoreApplication::processEvents();
    QCOMPARE(reportedFailures(), QStringList());
}

void TestDBImage::damagedStorageOfAPictureIsReported_data() {
    QTest::addColumn<qint64>("offset"); // where the damage is written: negative counts pages back from the file's end
    QTest::addColumn<QByteArray>("damage");

    // Each overflow page begins with the number of the next one: a zero in the middle of the chain ends it early.
    QTest::newRow("overflow chain cut") << qint64(-8) << QByteArray(4, '\0');
    // The bytes kept free at the end of each page: the pages then hold less than the chain was written with.
    QTest::newRow("reserved bytes of the header") << qint64(20) << QByteArray(1, '\x08');
}

// A picture whose storage in the file is damaged is not a picture that does not decode: the engine's failure is
// reported, once for each visit of its row, and nothing is shown.
void TestDBImage::damagedStorageOfAPictureIsReported() {
    QFETCH(qint64, offset);
    QFETCH(QByteArray, damage);
    QImage noise(200, 150, QImage::Format_RGB32);
    QRandomGenerator random(7);
    for (int y = 0; y < noise.height(); ++y)
        for (int x = 0; x < noise.width(); ++x)
            noise.setPixel(x, y, random.generate());
    QBuffer large;
    large.open(QIODevice::WriteOnly);
    noise.save(&large, "BMP");
    Breed none, damaged;
    damaged.image = blobLiteral(large.data());
    Catalogue catalogue(newFile(), {none, damaged});
    QVERIFY(catalogue.written);
    {
        QFile file(catalogue.fileName);
        QVERIFY(file.open(QIODevice::ReadWrite));
        const qint64 pageSize = 4096;
        QVERIFY(file.size() / pageSize > 20);
        QVERIFY(file.seek(offset >= 0 ? offset : file.size() + offset * pageSize));
        QCOMPARE(file.write(damage), qint64(damage.size()));
    }
    DBGrid grid;
    grid.setColumns({{QStringLiteral("Nr."), QString()}, {QStringLiteral("ID"), QStringLiteral("ID")}});
    grid.setDataSource(&catalogue.source);
    PicturePanel panel(QSize(200, 150));
    panel.showPicturesOf(catalogue.source);
    panel.panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel.panel, waitTime()));
    catalogue.query.open();

    QCOMPARE(catalogue.query.recordCount(), 2);
    QTRY_COMPARE_WITH_TIMEOUT(grid.model()->rowCount(), 2, waitTime()); // both rows listed, so Down moves at once
    QTRY_VERIFY_WITH_TIMEOUT(grid.currentIndex().isValid(), waitTime());
    const QStringList malformed{QStringLiteral("SQL Error: database disk image is malformed")};
    QTest::keyClick(&grid, Qt::Key_Down);
    QCOMPARE(catalogue.query.currentRow(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(reportedFailures(), malformed, waitTime());
    QVERIFY(panel.view->picture().isNull());
    QVERIFY(showsOnlyThePanel(panel.shown()));

    QTest::keyClick(&grid, Qt::Key_Up);
    QCOMPARE(reportedFailures(), malformed);
    QTest::keyClick(&grid, Qt::Key_Down);
    QTRY_COMPARE_WITH_TIMEOUT(reportedFailures(), malformed + malformed, waitTime());
    QVERIFY(panel.view->picture().isNull());
}

QTEST_MAIN(TestDBImage)
#include "tst_dbimage.moc"
