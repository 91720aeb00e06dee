// The picture view inside the real main window, offscreen: a row change with its picture beside decoding the same
// picture alone at full size, holding the down arrow through a catalogue of photos, and the memory that showing one
// huge picture takes. Every picture is made here at run time.

#include "BenchPictures.h"
#include "BenchSupport.h"
#include "DemoDatabase.h"
#include "WindowBenchSupport.h"

#include "app/TForm1.h"
#include "breeds/BreedPage.h"
#include "data/Connection.h"
#include "data/Guard.h"
#include "data/Query.h"
#include "pictures/Picture.h"
#include "widgets/DBGrid.h"
#include "widgets/DBImage.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImageReader>
#include <QKeyEvent>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using bench::processEventsUntil;
using bench::reportedFailures;
using bench::settle;

using bench::encoded;
using bench::Memory;
using bench::photoLikePicture;
using bench::PhotoStyle;
using bench::Sample;
using bench::SideBySide;
using bench::timed;

// Fewer shapes with hard edges: the photographs these figures have always been measured with.
constexpr PhotoStyle Photo{.shapes = 20, .soft = false};

constexpr double MB = 1024.0 * 1024.0;

void skip(benchmark::State &state, const std::string &why) {
    std::string text = why;
    if (!reportedFailures.isEmpty())
        text += "; the program reported: " + reportedFailures.join(QStringLiteral("; ")).toStdString();
    reportedFailures.clear();
    state.SkipWithError(text.c_str());
}

// Counts the paints of the picture view that draw a picture, and which pictures they drew.
class PaintWatch : public QObject {
public:
    explicit PaintWatch(hunde::DBImage *view)
        : QObject(view)
        , m_view(view) {
        view->installEventFilter(this);
    }
    int paints() const { return m_paints; }
    int picturesDrawn() const { return int(m_keys.size()); }
    qint64 lastDrawn() const { return m_keys.empty() ? 0 : m_keys.back(); }

protected:
    bool eventFilter(QObject *, QEvent *event) override {
        if (event->type() == QEvent::Paint) {
            ++m_paints;
            if (!m_view->picture().isNull() && (m_keys.empty() || m_keys.back() != m_view->picture().cacheKey()))
                m_keys.push_back(m_view->picture().cacheKey());
        }
        return false;
    }

private:
    hunde::DBImage *m_view;
    int m_paints = 0;
    std::vector<qint64> m_keys;
};

// The memory the engine's page cache of the window's connection holds.
int pageCacheBytes(hunde::Query *query) {
    int used = 0;
    int highwater = 0;
    sqlite3_db_status(query->connection()->handle(), SQLITE_DBSTATUS_CACHE_USED, &used, &highwater, 0);
    return used;
}

// A scanned page: black text-like bars on white, one bit a pixel.
QImage faxPage(QSize size) {
    QImage image(size, QImage::Format_Mono);
    image.fill(0);
    image.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
    for (int y = 200; y + 40 < size.height() - 200; y += 90)
        for (int x = 200; x + 300 < size.width() - 200; x += 420)
            for (int row = y; row < y + 40; ++row)
                for (int column = x; column < x + 300; ++column)
                    image.setPixel(column, row, 1);
    return image;
}

// A breed catalogue whose rows hold the given pictures, in list order; rows beyond them hold none.
void writeCatalogue(const QString &path, int rows, const std::vector<QByteArray> &pictures) {
    hunde::demo::writeSyntheticBreedDatabase(path, rows, 0, 0);
    hunde::Connection connection(QStringLiteral("BenchWriter"), path);
    connection.open();
    sqlite3 *db = connection.handle();
    sqlite3_exec(db, "UPDATE Rasse SET Image = NULL", nullptr, nullptr, nullptr);
    // The list is ordered by name, and the synthetic names follow the IDs: row n holds ID n + 1.
    for (size_t row = 0; row < pictures.size(); ++row) {
        sqlite3_stmt *update = nullptr;
        sqlite3_prepare_v2(db, "UPDATE Rasse SET Image = ? WHERE ID = ?", -1, &update, nullptr);
        sqlite3_bind_blob64(update, 1, pictures[row].constData(), sqlite3_uint64(pictures[row].size()), SQLITE_STATIC);
        sqlite3_bind_int(update, 2, int(row) + 1);
        const int rc = sqlite3_step(update);
        sqlite3_finalize(update);
        if (rc != SQLITE_DONE)
            throw std::runtime_error(sqlite3_errmsg(db));
    }
}

// The main window as the program starts it, in a folder of its own holding the catalogue as hunde.db.
struct Window {
    explicit Window(const QString &folder) {
        if (!QDir::setCurrent(folder))
            throw std::runtime_error("cannot enter " + folder.toStdString());
        form = std::make_unique<hunde::TForm1>();
        form->show();
        view = form->findChild<hunde::DBImage *>(QStringLiteral("DBImage1"));
        if (!view)
            throw std::runtime_error("the breed page has no picture view DBImage1");
        query = form->ZQueryRasse;
        grid = form->TabSheet2->DBGrid1;
        grid->setFocus();
        watch = new PaintWatch(view);
    }
    // The row is current and its picture has been painted.
    bool shows(int row) const {
        return query->currentRow() == row && !view->picture().isNull() &&
               watch->lastDrawn() == view->picture().cacheKey();
    }

    std::unique_ptr<hunde::TForm1> form;
    hunde::DBImage *view = nullptr;
    hunde::Query *query = nullptr;
    hunde::DBGrid *grid = nullptr;
    PaintWatch *watch = nullptr;
};

void sendKey(QWidget *target, int key) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
    QApplication::sendEvent(target, &release);
}

// The benchmark library may call a benchmark more than once; each call gets a folder of its own.
QString folderWith(const QTemporaryDir &run, const QString &name, const QString &catalogue) {
    static int calls = 0;
    QString folder = run.filePath(name + QString::number(++calls));
    QDir().mkpath(folder);
    if (!QFile::link(catalogue, folder + QStringLiteral("/hunde.db")))
        throw std::runtime_error("cannot link " + catalogue.toStdString());
    return folder;
}

struct PictureKind {
    std::string label;
    const char *format;
    QSize size;
};

const PictureKind RowChangeKinds[] = {
    {"jpeg-2MP", "jpeg", QSize(1632, 1224)},
    {"jpeg-24MP", "jpeg", QSize(6000, 4000)},
    {"png-4MP", "png", QSize(2304, 1728)},
};

// Two rows of pictures of one kind, stepped between with the arrow keys; the reference decodes the same picture
// alone, at its full size, as Qt's reader gives it.
void BM_RowChange(benchmark::State &state, const QTemporaryDir *run, PictureKind kind) {
    try {
        const int quality = std::string(kind.format) == "jpeg" ? 90 : -1;
        const std::vector<QByteArray> pictures = {encoded(photoLikePicture(kind.size, 1, Photo), kind.format, quality),
                                                  encoded(photoLikePicture(kind.size, 2, Photo), kind.format, quality)};
        static int calls = 0;
        const QString path =
            run->filePath(QStringLiteral("rows-%1-%2.db").arg(QString::fromStdString(kind.label)).arg(++calls));
        writeCatalogue(path, 2, pictures);
        Window window(folderWith(*run, QString::fromStdString("rows-" + kind.label), path));
        if (!processEventsUntil([&] { return window.shows(0); }))
            return skip(state, "the first picture was never shown");
        settle();

        auto change = [&](int target) {
            sendKey(window.grid, target == 0 ? Qt::Key_Up : Qt::Key_Down);
            return processEventsUntil([&] { return window.shows(target); });
        };
        auto decode = [&](const QByteArray &bytes) { bench::decodeWithQtReader(bytes, kind.format); };
        // Qt refuses pictures beyond its allocation limit at full size; the reference must decode them all.
        QImageReader::setAllocationLimit(1024);

        SideBySide figures;
        int row = 0;
        bool appFirst = true;
        for (auto _ : state) {
            const int target = 1 - row;
            bool shown = true;
            Sample app, ref;
            if (appFirst) {
                app = timed([&] { shown = change(target); });
                ref = timed([&] { decode(pictures[size_t(target)]); });
            } else {
                ref = timed([&] { decode(pictures[size_t(target)]); });
                app = timed([&] { shown = change(target); });
            }
            if (!shown)
                return skip(state, "the picture was not shown after the row change");
            settle();
            figures.add(app, ref);
            state.SetIterationTime(app.wallUs / 1e6);
            row = target;
            appFirst = !appFirst;
        }
        figures.report(state);
        state.counters["decoded_w"] = window.view->picture().width();
        state.counters["decoded_h"] = window.view->picture().height();
    } catch (const std::exception &e) {
        state.SkipWithError(e.what());
    }
}

// Holding the down arrow: key presses at 30 a second over 300 rows of 2-megapixel JPEGs, each arriving through the
// event queue as the window system delivers them. Measured: how long after the last press its row's picture is
// shown, whether every press moved the row, and how many pictures were decoded on the way.
void BM_HoldDown(benchmark::State &state, const QTemporaryDir *run) {
    try {
        constexpr int rows = 300;
        constexpr int distinct = 12;
        std::vector<QByteArray> kinds;
        kinds.reserve(distinct);
        for (int i = 0; i < distinct; ++i)
            kinds.push_back(encoded(photoLikePicture(QSize(1632, 1224), quint32(10 + i), Photo), "jpeg", 90));
        std::vector<QByteArray> pictures;
        pictures.reserve(rows);
        for (int row = 0; row < rows; ++row)
            pictures.push_back(kinds[size_t(row % distinct)]);
        const QString path = run->filePath(QStringLiteral("hold.db"));
        writeCatalogue(path, rows, pictures);
        const QString folder = folderWith(*run, QStringLiteral("hold"), path);
        const double interval = 1000.0 / 30.0;

        for (auto _ : state) {
            Window window(folder);
            if (!processEventsUntil([&] { return window.shows(0); }))
                return skip(state, "the first picture was never shown");
            settle();
            const int paintsBefore = window.watch->paints();
            const int drawnBefore = window.watch->picturesDrawn();
            QElapsedTimer clock;
            clock.start();
            double worstLateness = 0;
            for (int press = 1; press < rows; ++press) {
                const double due = press * interval;
                while (double(clock.nsecsElapsed()) / 1e6 < due)
                    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 1);
                worstLateness = std::max(worstLateness, double(clock.nsecsElapsed()) / 1e6 - due);
                QCoreApplication::postEvent(window.grid,
                                            new QKeyEvent(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier, {}, true));
                QCoreApplication::postEvent(window.grid,
                                            new QKeyEvent(QEvent::KeyRelease, Qt::Key_Down, Qt::NoModifier, {}, true));
            }
            const double lastPress = double(clock.nsecsElapsed()) / 1e6;
            if (!processEventsUntil([&] { return window.shows(rows - 1); }))
                return skip(state, "the last row's picture was never shown");
            const double shownAfter = double(clock.nsecsElapsed()) / 1e6 - lastPress;
            state.SetIterationTime(shownAfter / 1e3);
            state.counters["last_shown_ms"] = shownAfter;
            state.counters["rows_moved"] = window.query->currentRow();
            state.counters["presses"] = rows - 1;
            state.counters["worst_press_late_ms"] = worstLateness;
            state.counters["pictures_drawn"] = window.watch->picturesDrawn() - drawnBefore;
            state.counters["paints"] = window.watch->paints() - paintsBefore;
        }
    } catch (const std::exception &e) {
        state.SkipWithError(e.what());
    }
}

struct HugeKind {
    std::string label;
    const char *format;
    QSize size;
    bool oneBit = false;
};

const HugeKind HugeKinds[] = {
    {"tiff-fax-4680x6400", "tiff", QSize(4680, 6400), true},
    {"jpeg-45MP", "jpeg", QSize(8256, 5504)},
    {"png-100MP", "png", QSize(10000, 10000)},
    {"jpeg-100MP", "jpeg", QSize(10000, 10000)},
    {"tiff-100MP", "tiff", QSize(10000, 10000)},
    {"bmp-100MP", "bmp", QSize(10000, 10000)},
};

// The peak resident memory while a row change shows one huge picture, above what the window held before, beside
// what the picture takes decoded at the size it is drawn.
void BM_PeakMemory(benchmark::State &state, const QTemporaryDir *run, const HugeKind &kind) {
    try {
        QByteArray bytes;
        {
            const QImage picture =
                kind.oneBit ? faxPage(kind.size)
                            : photoLikePicture(kind.size, 7, {.shapes = Photo.shapes, .soft = false, .grain = false});
            // One-bit pages compress as fax machines send them; the others as their writers do by default.
            const bool jpeg = std::string(kind.format) == "jpeg";
            bytes = encoded(picture, kind.format, jpeg ? 90 : -1, kind.oneBit ? 1 : -1);
        }
        const QString path = run->filePath(QString::fromStdString("huge-" + kind.label + ".db"));
        // Row 0 holds no picture, row 1 the huge one.
        writeCatalogue(path, 2, {QByteArray(), bytes});
        Window window(folderWith(*run, QString::fromStdString("huge-" + kind.label), path));
        if (!processEventsUntil([&] { return window.query->isOpen() && window.query->currentRow() == 0; }))
            return skip(state, "the list never opened");
        settle();
        for (auto _ : state) {
            const bool ownPeak = Memory::resetPeak();
            const qint64 before = Memory::resident();
            const int cacheBefore = pageCacheBytes(window.query);
            double wallMs = 0;
            bool shown = false;
            const Sample sample = timed([&] {
                sendKey(window.grid, Qt::Key_Down);
                shown = processEventsUntil([&] { return window.shows(1); });
            });
            wallMs = sample.wallUs / 1e3;
            if (!shown)
                return skip(state, "the huge picture was not shown");
            const qint64 peak = Memory::peak();
            const QImage &decoded = window.view->picture();
            const double drawnMB = double(decoded.sizeInBytes()) / MB;
            state.SetIterationTime(wallMs / 1e3);
            if (ownPeak && peak >= 0)
                state.counters["peak_growth_MB"] = double(peak - before) / MB;
            state.counters["drawn_MB"] = drawnMB;
            state.counters["limit_MB"] = 1.2 * drawnMB + 30;
            state.counters["file_MB"] = double(bytes.size()) / MB;
            // Part of the growth: the connection's page cache, which a blob read through the engine fills with its
            // pages up to the size the connection sets, however large the blob.
            state.counters["page_cache_growth_MB"] = double(pageCacheBytes(window.query) - cacheBefore) / MB;
            state.counters["show_ms"] = wallMs;

            // The same picture decoded straight from its stored blob, read piece by piece, as the view reads it,
            // with the page cache already filled by the view's reading.
            {
                const std::unique_ptr<QIODevice> stream =
                    window.query->openStream(window.query->fieldByName(QStringLiteral("Image")));
                const bool streamPeak = Memory::resetPeak();
                const qint64 streamBefore = Memory::resident();
                const hunde::DecodedPicture fromBlob =
                    hunde::decodePicture(*stream, window.view->contentsRect().size(), window.view->devicePixelRatioF());
                const qint64 streamPeakBytes = Memory::peak();
                if (fromBlob.image.size() != decoded.size())
                    return skip(state, "the picture decoded from its blob differs in size from the one shown");
                if (streamPeak && streamPeakBytes >= 0)
                    state.counters["blob_peak_growth_MB"] = double(streamPeakBytes - streamBefore) / MB;
            }
            sendKey(window.grid, Qt::Key_Up);
            processEventsUntil([&] { return window.query->currentRow() == 0; });
            settle();
        }
    } catch (const std::exception &e) {
        state.SkipWithError(e.what());
    }
}

} // namespace

int main(int argc, char **argv) {
    std::optional<bench::Arguments> arguments = bench::takeArguments(argc, argv, {});
    if (!arguments)
        return 1;
    const std::unique_ptr<QApplication> app = bench::startWindowApplication(*arguments);

    QTemporaryDir run;
    if (!bench::usable(run, "bench_pictures"))
        return 1;
    // Memory first, before other benchmarks have left freed memory behind for it to reuse.
    for (const HugeKind &kind : HugeKinds)
        benchmark::RegisterBenchmark(("PeakMemory/" + kind.label).c_str(), BM_PeakMemory, &run, kind)
            ->UseManualTime()
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond);
    for (const PictureKind &kind : RowChangeKinds)
        benchmark::RegisterBenchmark(("RowChange/" + kind.label).c_str(), BM_RowChange, &run, kind)
            ->UseManualTime()
            ->MinTime(1.0)
            ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("HoldDown/jpeg-2MP-300rows-30Hz", BM_HoldDown, &run)
        ->UseManualTime()
        ->Iterations(2)
        ->Unit(benchmark::kMillisecond);

    return bench::runRegisteredBenchmarks();
}
