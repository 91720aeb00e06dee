// The picture view inside the real main window, offscreen, typed into with key events. Every picture is made here at
// run time.
//   PeakMemory/<picture>   the peak resident memory while a row change shows one huge picture, above what the window
//                          held before, beside what the picture takes decoded at the size it is drawn
//   RowChange/<picture>    an arrow key until the new row's picture is drawn, against decoding it alone at full size
//   HoldDown/<picture>     the down arrow pressed 30 times a second through 300 rows of 2- or 24-megapixel JPEGs: how
//                          long after the last press its row's picture is drawn, beside decoding that picture alone at
//                          its drawn size (margin_ms: that decoding time plus 100 ms, less the wait); whether every
//                          press moved the row; and which picture every paint of the view drew, told apart by
//                          comparing it with the catalogue's pictures decoded for the view. The rows before the last
//                          cycle through a few photos and the last row holds one of its own, so whatever is drawn
//                          after the last press and is not that photo is an earlier row's picture.
//   KeystrokeDuringDecode/png-100MP/<breed-kept|breed-left>
//                          a letter typed into the name filter while the current breed's 100-megapixel PNG decodes,
//                          until the new list and its count are drawn, beside the same key typed into the same
//                          catalogue without the picture (limit_ms: that plus 50 ms); the letter keeps the breed
//                          current, so its decoding goes on beside the key, or leaves it, so its decoding stops
//   CloseDuringDecode/png-100MP
//                          the main window closed and destroyed while that PNG decodes, until its destructor has
//                          returned, beside closing the same catalogue's window without the picture
// Counters are medians over the iterations. Waits on the decoding thread's work sleep in the event loop, as the
// program's loop does: a busy wait would take a core from that thread on a small machine.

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
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <unordered_map>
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
    // Called for every paint that draws a picture, with the picture about to be drawn.
    std::function<void(const QImage &)> onPicture;

protected:
    bool eventFilter(QObject *, QEvent *event) override {
        if (event->type() == QEvent::Paint) {
            ++m_paints;
            const QImage &picture = m_view->picture();
            if (!picture.isNull() && (m_keys.empty() || m_keys.back() != picture.cacheKey()))
                m_keys.push_back(picture.cacheKey());
            if (!picture.isNull() && onPicture)
                onPicture(picture);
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

void sendKey(QWidget *target, int key, const QString &text = QString()) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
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

// Counts the down-arrow presses the list is given and remembers when the last of them arrived.
class PressWatch : public QObject {
public:
    explicit PressWatch(QWidget *list)
        : QObject(list) {
        list->installEventFilter(this);
    }
    int presses() const { return m_presses; }

protected:
    bool eventFilter(QObject *, QEvent *event) override {
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Down)
            ++m_presses;
        return false;
    }

private:
    int m_presses = 0;
};

// A picture as the view decodes it for drawing: the same decoder, reading through a device as the view reads its
// blob, at the view's drawn size.
hunde::DecodedPicture decodedForView(const QByteArray &bytes, const hunde::DBImage &view) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    return hunde::decodePicture(buffer, view.contentsRect().size(), view.devicePixelRatioF());
}

// The median wall time of decoding a picture for the view, alone, in milliseconds.
double decodingMs(const QByteArray &bytes, const hunde::DBImage &view, int times) {
    std::vector<double> samples;
    samples.reserve(size_t(times));
    for (int i = 0; i < times; ++i)
        samples.push_back(
            timed([&] { benchmark::DoNotOptimize(decodedForView(bytes, view).image.constBits()); }).wallUs / 1e3);
    return bench::median(samples);
}

struct HoldKind {
    std::string label;
    QSize size;
    // The rows before the last cycle through this many photos; the last row holds one of its own, so a picture of
    // any earlier row differs from it.
    int distinct;
    int iterations;
};

const HoldKind HoldKinds[] = {
    {"jpeg-2MP-300rows-30Hz", QSize(1632, 1224), 12, 3},
    {"jpeg-24MP-300rows-30Hz", QSize(6000, 4000), 10, 7},
};

// Reads of stored pictures by the view's decoding thread, seen through the view's hook for tests: they tell that a
// decoding is under way, whether it still goes on, and when a picture of a given length was first and last read.
std::atomic<int> decodingReads{0};
std::atomic<qint64> watchedLength{-1};
std::atomic<qint64> watchedFirstReadNs{0};
std::atomic<qint64> watchedLastReadNs{0};

qint64 nowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void countDecodingRead(qint64, qint64 length, const std::atomic<bool> &rowLeft) {
    decodingReads.fetch_add(1, std::memory_order_relaxed);
    if (length == watchedLength && !rowLeft) {
        const qint64 now = nowNs();
        qint64 unset = 0;
        watchedFirstReadNs.compare_exchange_strong(unset, now);
        watchedLastReadNs = now;
    }
}

// Counts the reads while it lives; with a length, also times the reads of the picture that long.
class CountingReads {
public:
    explicit CountingReads(qint64 length = -1) {
        watchedLength = length;
        watchedFirstReadNs = 0;
        watchedLastReadNs = 0;
        hunde::DBImage::beforeRead = &countDecodingRead;
    }
    ~CountingReads() {
        hunde::DBImage::beforeRead = nullptr;
        watchedLength = -1;
    }
    CountingReads(const CountingReads &) = delete;
    CountingReads &operator=(const CountingReads &) = delete;
};

// Holding the down arrow: key presses at 30 a second over 300 rows of JPEGs, each arriving through the event queue
// as the window system delivers them. Measured: how long after the last press its row's picture is shown, beside
// decoding that picture alone for the same drawn size; whether every press moved the row; and which picture every
// paint of the view drew: each is told apart by comparing it with the catalogue's pictures decoded for the view.
// Counters are medians over the iterations; the label names any check that failed: a press lost or another row's
// picture drawn in any iteration, or the last picture later than its decoding plus 100 ms in the median (a shared
// machine may delay a single iteration: late_iterations counts them).
void BM_HoldDown(benchmark::State &state, const QTemporaryDir *run, const HoldKind &kind) {
    try {
        constexpr int rows = 300;
        constexpr int presses = rows - 1;
        const double interval = 1000.0 / 30.0;
        if (kind.distinct < 1)
            throw std::runtime_error("the rows need at least one photo to cycle through");
        const int last = kind.distinct; // the last row's own picture, after the cycled ones
        std::vector<QByteArray> kinds;
        kinds.reserve(size_t(kind.distinct) + 1);
        for (int i = 0; i <= kind.distinct; ++i)
            kinds.push_back(encoded(photoLikePicture(kind.size, quint32(10 + i), Photo), "jpeg", 90));
        auto pictureOf = [&](int row) { return row == rows - 1 ? last : row % kind.distinct; };
        std::vector<QByteArray> pictures;
        pictures.reserve(rows);
        for (int row = 0; row < rows; ++row)
            pictures.push_back(kinds[size_t(pictureOf(row))]);
        const QString path = run->filePath(QStringLiteral("hold-%1.db").arg(QString::fromStdString(kind.label)));
        writeCatalogue(path, rows, pictures);
        pictures.clear();
        const QString folder = folderWith(*run, QStringLiteral("hold"), path);

        std::vector<QImage> expected; // each picture decoded for the view, once its drawn size is known
        std::vector<double> shownMs, decodeMs, marginMs, latenessMs, drawn, paints, readStartMs, readEndMs;
        const bool lastLengthUnique = std::count_if(kinds.begin(), kinds.end(), [&](const QByteArray &bytes) {
                                          return bytes.size() == kinds[size_t(last)].size();
                                      }) == 1;
        int lost = 0;
        int wrongForRow = 0;
        int earlierAfterLast = 0;
        int unknown = 0;
        int lateIterations = 0;
        for (auto _ : state) {
            Window window(folder);
            if (!processEventsUntil([&] { return window.shows(0); }))
                return skip(state, "the first picture was never shown");
            if (expected.empty())
                for (const QByteArray &bytes : kinds)
                    expected.push_back(decodedForView(bytes, *window.view).image);
            auto *delivered = new PressWatch(window.grid);
            // Which picture a paint draws, compared once for each picture the view decoded.
            std::unordered_map<qint64, int> identified;
            window.watch->onPicture = [&](const QImage &image) {
                auto [known, fresh] = identified.try_emplace(image.cacheKey(), -1);
                if (fresh)
                    for (size_t i = 0; i < expected.size() && known->second < 0; ++i)
                        if (image == expected[i])
                            known->second = int(i);
                const int shown = known->second;
                if (shown < 0)
                    ++unknown;
                else if (shown != pictureOf(window.query->currentRow()))
                    ++wrongForRow;
                if (delivered->presses() == presses && shown != last)
                    ++earlierAfterLast;
            };
            // The last row's picture decoded alone, with the window idle, at the size the view draws it.
            const double lastDecodeMs = decodingMs(kinds[size_t(last)], *window.view, 3);
            settle();
            // The last row's picture is the only one of its length: its reads are timed.
            const CountingReads reads(lastLengthUnique ? kinds[size_t(last)].size() : -1);
            const int paintsBefore = window.watch->paints();
            const int drawnBefore = window.watch->picturesDrawn();
            QElapsedTimer clock;
            clock.start();
            double worstLateness = 0;
            // Between presses the event loop sleeps, as the program's does, until a timer wakes it for the next one:
            // a busy wait would take a core from the decoding thread.
            QTimer wake;
            wake.setTimerType(Qt::PreciseTimer);
            wake.setSingleShot(true);
            for (int press = 1; press <= presses; ++press) {
                const double due = press * interval;
                wake.start(std::max(0, int(std::ceil(due - double(clock.nsecsElapsed()) / 1e6))));
                while (double(clock.nsecsElapsed()) / 1e6 < due)
                    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
                worstLateness = std::max(worstLateness, double(clock.nsecsElapsed()) / 1e6 - due);
                QCoreApplication::postEvent(window.grid,
                                            new QKeyEvent(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier, {}, true));
                QCoreApplication::postEvent(window.grid,
                                            new QKeyEvent(QEvent::KeyRelease, Qt::Key_Down, Qt::NoModifier, {}, true));
            }
            const double lastPress = double(clock.nsecsElapsed()) / 1e6;
            const qint64 lastPressNs = nowNs();
            if (!bench::sleepUntil([&] { return window.shows(rows - 1); }))
                return skip(state, "the last row's picture was never shown");
            const double shownAfter = double(clock.nsecsElapsed()) / 1e6 - lastPress;
            const bool readsTimed = watchedFirstReadNs > 0;
            if (readsTimed) {
                readStartMs.push_back(double(watchedFirstReadNs - lastPressNs) / 1e6);
                readEndMs.push_back(double(watchedLastReadNs - lastPressNs) / 1e6);
            }
            // Whatever the view still draws once the last picture is on screen counts as well.
            settle();
            state.SetIterationTime(shownAfter / 1e3);
            lost = std::max(lost, std::abs(presses - window.query->currentRow()));
            lateIterations += shownAfter > lastDecodeMs + 100 ? 1 : 0;
            shownMs.push_back(shownAfter);
            decodeMs.push_back(lastDecodeMs);
            marginMs.push_back(lastDecodeMs + 100 - shownAfter);
            if (readsTimed && marginMs.back() == *std::min_element(marginMs.begin(), marginMs.end())) {
                state.counters["worst_read_start_ms"] = readStartMs.back();
                state.counters["worst_read_end_ms"] = readEndMs.back();
                state.counters["worst_shown_ms"] = shownAfter;
            }
            latenessMs.push_back(worstLateness);
            drawn.push_back(window.watch->picturesDrawn() - drawnBefore);
            paints.push_back(window.watch->paints() - paintsBefore);
            window.watch->onPicture = nullptr;
        }
        state.counters["last_shown_ms"] = bench::median(shownMs);
        state.counters["last_decode_ms"] = bench::median(decodeMs);
        state.counters["margin_ms"] = bench::median(marginMs);
        state.counters["worst_margin_ms"] = *std::min_element(marginMs.begin(), marginMs.end());
        state.counters["late_iterations"] = lateIterations;
        // Where the time after the last press went: until the view's thread began to read the last row's picture
        // (the previous row's decoding stopping first), and until it read its last byte; the worst_ counters above
        // tell the same of the iteration with the smallest margin.
        if (!readStartMs.empty()) {
            state.counters["last_read_start_ms"] = bench::median(readStartMs);
            state.counters["last_read_end_ms"] = bench::median(readEndMs);
        }
        state.counters["last_picture_MB"] = double(kinds[size_t(last)].size()) / MB;
        if (!expected.empty()) {
            state.counters["decoded_w"] = expected[size_t(last)].width();
            state.counters["decoded_h"] = expected[size_t(last)].height();
        }
        state.counters["presses"] = presses;
        state.counters["presses_lost"] = lost;
        state.counters["earlier_shown_after_last"] = earlierAfterLast;
        state.counters["wrong_row_pictures"] = wrongForRow;
        state.counters["unknown_pictures"] = unknown;
        state.counters["worst_press_late_ms"] = bench::median(latenessMs);
        state.counters["pictures_drawn"] = bench::median(drawn);
        state.counters["paints"] = bench::median(paints);
        std::string missed;
        if (lost > 0)
            missed += " presses lost;";
        if (bench::median(marginMs) < 0)
            missed += " last picture later than its decoding + 100 ms;";
        if (earlierAfterLast > 0 || wrongForRow > 0)
            missed += " another row's picture shown;";
        if (unknown > 0)
            missed += " a picture not told apart;";
        state.SetLabel(missed.empty() ? "all checks held" : "MISSED:" + missed);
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

// A few breeds named "Synthetische Rasse 000001" onwards, the first of them holding a 100-megapixel PNG photograph;
// and the same breeds without any picture. Made once for the run.
struct HugePngCatalogue {
    static constexpr int Breeds = 20;
    QByteArray png;
    QString withPicture; // folders holding the catalogue as hunde.db
    QString withoutPicture;
    double decodeMs = 0; // the picture decoded alone for the view, with the window idle
    QSize drawn;         // the size it is decoded at for the view
};

const HugePngCatalogue &hugePngCatalogue(const QTemporaryDir &run) {
    static std::optional<HugePngCatalogue> made;
    if (made)
        return *made;
    HugePngCatalogue catalogue;
    // With the grain a camera leaves, the file is about as large as a real photograph's and inflating it takes as
    // long; compression level 1 keeps the run's own encoding short.
    catalogue.png = encoded(photoLikePicture(QSize(10000, 10000), 3, Photo), "png", -1, 1);
    const QString with = run.filePath(QStringLiteral("during-picture.db"));
    const QString without = run.filePath(QStringLiteral("during-none.db"));
    writeCatalogue(with, HugePngCatalogue::Breeds, {catalogue.png});
    writeCatalogue(without, HugePngCatalogue::Breeds, {});
    catalogue.withPicture = folderWith(run, QStringLiteral("during-picture"), with);
    catalogue.withoutPicture = folderWith(run, QStringLiteral("during-none"), without);
    {
        // The drawn size is the same in either window.
        Window idle(catalogue.withoutPicture);
        settle();
        catalogue.decodeMs = decodingMs(catalogue.png, *idle.view, 3);
        catalogue.drawn = decodedForView(catalogue.png, *idle.view).image.size();
    }
    made = std::move(catalogue);
    return *made;
}

// Waits until the window lists every breed of the catalogue with its count.
bool listsEveryBreed(const Window &window) {
    const QString all = QString::number(HugePngCatalogue::Breeds);
    return processEventsUntil([&] { return window.form->TabSheet2->Label9->text() == all; });
}

// Waits until the window's picture is being decoded: its first reads have happened and it is not shown yet. False
// when the picture was shown before that could be seen.
bool decodingUnderWay(const Window &window) {
    const int start = decodingReads;
    return processEventsUntil([&] { return decodingReads - start >= 16 || !window.view->picture().isNull(); }) &&
           window.view->picture().isNull();
}

struct FilterKey {
    std::string label;
    char letter;
    bool keepsBreed; // the breed with the picture stays the current row, and its decoding goes on
};

const FilterKey FilterKeys[] = {{"png-100MP/breed-kept", '1', true}, {"png-100MP/breed-left", '2', false}};

int rowsNamedWith(const QString &folder, char letter) {
    hunde::Connection connection(QStringLiteral("BenchCounter"), folder + QStringLiteral("/hunde.db"));
    connection.open();
    sqlite3_stmt *count = nullptr;
    sqlite3_prepare_v2(connection.handle(), "SELECT count(*) FROM Rasse WHERE Rasse LIKE '%' || ? || '%'", -1, &count,
                       nullptr);
    sqlite3_bind_text(count, 1, &letter, 1, SQLITE_TRANSIENT);
    const int rows = sqlite3_step(count) == SQLITE_ROW ? sqlite3_column_int(count, 0) : -1;
    sqlite3_finalize(count);
    return rows;
}

// A letter typed into the name filter, until the list and the count of its new result have been drawn and what the
// keystroke left for the event loop has run, as the breed page's keystroke benchmark types it.
bool typeLetter(hunde::TForm1 &form, char letter, int rows) {
    hunde::BreedPage *page = form.TabSheet2;
    bench::PaintCounter list(page->DBGrid1->viewport());
    bench::PaintCounter count(page->Label9);
    page->Edit2->setFocus();
    const QString text(QLatin1Char{letter});
    sendKey(page->Edit2, QChar(QLatin1Char{letter}).toUpper().unicode(), text);
    const QString shownCount = QString::number(rows);
    const bool shown = processEventsUntil(
        [&] { return page->Label9->text() == shownCount && list.paints() > 0 && count.paints() > 0; });
    settle();
    return shown;
}

// A letter typed into the name filter while the current breed's 100-megapixel PNG decodes, until list and count are
// drawn, beside the same key typed into the same catalogue without the picture. The decoding thread has one of the
// machine's cores; the letter either keeps the breed with the picture current, so its decoding goes on, or leaves
// it, so its decoding is stopped on the way. Medians over the iterations; the two sides take turns at going first.
void BM_KeystrokeDuringDecode(benchmark::State &state, const QTemporaryDir *run, const FilterKey &key) {
    try {
        const HugePngCatalogue &catalogue = hugePngCatalogue(*run);
        const CountingReads counting;
        const int rows = rowsNamedWith(catalogue.withoutPicture, key.letter);
        std::vector<double> duringMs, ownMs;
        int decodingThroughout = 0;
        bool appFirst = true;
        for (auto _ : state) {
            double during = 0;
            double own = 0;
            auto typeDuringDecode = [&] {
                Window window(catalogue.withPicture);
                if (!listsEveryBreed(window) || !decodingUnderWay(window))
                    throw std::runtime_error("the picture was shown before a key could be typed during its decoding");
                const int readsBefore = decodingReads;
                bool shown = false;
                during = timed([&] { shown = typeLetter(*window.form, key.letter, rows); }).wallUs / 1e3;
                if (!shown)
                    throw std::runtime_error("the list and its count were not drawn after the key");
                if (window.view->picture().isNull() && decodingReads > readsBefore)
                    ++decodingThroughout;
            };
            auto typeWithoutPicture = [&] {
                Window window(catalogue.withoutPicture);
                if (!listsEveryBreed(window))
                    throw std::runtime_error("the list never showed its count");
                settle();
                bool shown = false;
                own = timed([&] { shown = typeLetter(*window.form, key.letter, rows); }).wallUs / 1e3;
                if (!shown)
                    throw std::runtime_error("the list and its count were not drawn after the key");
            };
            if (appFirst) {
                typeDuringDecode();
                typeWithoutPicture();
            } else {
                typeWithoutPicture();
                typeDuringDecode();
            }
            appFirst = !appFirst;
            duringMs.push_back(during);
            ownMs.push_back(own);
            state.SetIterationTime(during / 1e3);
        }
        const double during = bench::median(duringMs);
        const double own = bench::median(ownMs);
        state.counters["key_ms"] = during;
        state.counters["own_key_ms"] = own;
        state.counters["limit_ms"] = own + 50;
        state.counters["worst_key_ms"] = *std::max_element(duringMs.begin(), duringMs.end());
        state.counters["decode_ms"] = catalogue.decodeMs;
        state.counters["decoded_w"] = catalogue.drawn.width();
        state.counters["decoded_h"] = catalogue.drawn.height();
        state.counters["file_MB"] = double(catalogue.png.size()) / MB;
        state.counters["rows_typed"] = rows;
        // In how many iterations the decoding still read after the key was drawn, so that it ran beside the key
        // throughout.
        if (key.keepsBreed)
            state.counters["decoding_throughout"] = decodingThroughout;
        state.SetLabel(during <= own + 50 ? "within own cost + 50 ms" : "MISSED: beyond own cost + 50 ms");
    } catch (const std::exception &e) {
        skip(state, e.what());
    }
}

// Closing the main window while the current breed's 100-megapixel PNG decodes, until the window is hidden and its
// destructor has returned (the picture view's stops its decoding and waits for it), beside closing the same
// catalogue's window without the picture. Medians over the iterations, the two sides taking turns at going first.
void BM_CloseDuringDecode(benchmark::State &state, const QTemporaryDir *run) {
    try {
        const HugePngCatalogue &catalogue = hugePngCatalogue(*run);
        const CountingReads counting;
        std::vector<double> duringMs, idleMs;
        int readAfterClose = 0;
        bool appFirst = true;
        auto close = [](Window &window) {
            bool closed = false;
            const double ms = timed([&] {
                                  closed = window.form->close();
                                  window.form.reset();
                              }).wallUs /
                              1e3;
            if (!closed)
                throw std::runtime_error("the window refused to close");
            return ms;
        };
        for (auto _ : state) {
            double during = 0;
            double idle = 0;
            auto closeDuringDecode = [&] {
                Window window(catalogue.withPicture);
                if (!listsEveryBreed(window) || !decodingUnderWay(window))
                    throw std::runtime_error("the picture was shown before the window closed during its decoding");
                during = close(window);
                // The destructor waited for the decoding thread: nothing reads any more.
                const int reads = decodingReads;
                settle();
                readAfterClose += decodingReads - reads;
            };
            auto closeWithoutPicture = [&] {
                Window window(catalogue.withoutPicture);
                if (!listsEveryBreed(window))
                    throw std::runtime_error("the list never showed its count");
                settle();
                idle = close(window);
            };
            if (appFirst) {
                closeDuringDecode();
                closeWithoutPicture();
            } else {
                closeWithoutPicture();
                closeDuringDecode();
            }
            appFirst = !appFirst;
            duringMs.push_back(during);
            idleMs.push_back(idle);
            state.SetIterationTime(during / 1e3);
        }
        state.counters["close_ms"] = bench::median(duringMs);
        state.counters["idle_close_ms"] = bench::median(idleMs);
        state.counters["worst_close_ms"] = *std::max_element(duringMs.begin(), duringMs.end());
        state.counters["decode_ms"] = catalogue.decodeMs;
        state.counters["reads_after_close"] = readAfterClose;
    } catch (const std::exception &e) {
        skip(state, e.what());
    }
}

} // namespace

int main(int argc, char **argv) {
    std::optional<bench::Arguments> arguments = bench::takeArguments(argc, argv, {});
    if (!arguments)
        return 1;
    const std::unique_ptr<QApplication> app = bench::startWindowApplication(*arguments);
    // Qt refuses pictures beyond its allocation limit at full size; the reference decoder of the row changes must
    // decode them all. Set at start-up like the program's own limit, which it only raises.
    QImageReader::setAllocationLimit(1024);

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
    for (const HoldKind &kind : HoldKinds)
        benchmark::RegisterBenchmark(("HoldDown/" + kind.label).c_str(), BM_HoldDown, &run, kind)
            ->UseManualTime()
            ->Iterations(kind.iterations)
            ->Unit(benchmark::kMillisecond);

    for (const FilterKey &key : FilterKeys)
        benchmark::RegisterBenchmark(("KeystrokeDuringDecode/" + key.label).c_str(), BM_KeystrokeDuringDecode, &run,
                                     key)
            ->UseManualTime()
            ->Iterations(9)
            ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("CloseDuringDecode/png-100MP", BM_CloseDuringDecode, &run)
        ->UseManualTime()
        ->Iterations(9)
        ->Unit(benchmark::kMillisecond);

    return bench::runRegisteredBenchmarks();
}
