// Usage: bench_breed_page [--large] [benchmark options]; --help lists them all.
//
// The breed page as a user meets it: the real main window, shown offscreen, typed into with key events. Each figure
// stands beside the least a program could do for the same result, and both are measured in turns inside one
// benchmark, so that a busy machine slows both alike:
//   Keystroke/<catalogue>  a letter typed into the name filter and erased again, each until the list and its new
//                          count are drawn and nothing the keystroke set off waits in the event loop any more,
//                          against a bare program typed into the same way: Qt widgets over SQLite's C interface, the
//                          list's text columns through one statement kept prepared, every row in a plain table model,
//                          the count in a label, the first row's picture decoded at its drawn size
//   StartUp/<catalogue>    the main window created and shown until it has drawn the list and its count, against a
//                          bare Qt window of the same controls (menu bar, one tab, a QTableView over a QSqlQueryModel
//                          of that text-only statement, the count in a label, ten tool buttons, two fields, two
//                          drop-down lists, a check box, the first breed's picture decoded at its drawn size on its
//                          one thread after the frame that drew list and count)
//   StartUpPeak/<catalogue> the peak resident memory of a process that starts either window until its list and count
//                          are drawn, each in a child process of its own (counters app_MB, ref_MB, ratio)
//   StartUpProcess/<catalogue>/<first picture>
//                          start-up as a whole process: each side a child process of this program that starts either
//                          the main window (with its about box, as the program does) or the bare window of StartUp and
//                          runs the event loop, timed from starting the process until it reports the first event
//                          after the frame that drew the list and its right count (counters app_ms, ref_ms, ratio;
//                          ratio_cpu on the processes' CPU time by then, over all their threads). The first breed's
//                          picture is the catalogue's own small one, a 45-megapixel camera JPEG or a 100-megapixel
//                          PNG made at run time and stored in a copy of the catalogue made for the run, that PNG
//                          also with the copy's `Rasse` a view over its table ("png-100MP-view"). The program
//                          decodes it on a thread of its own, so it may be drawn after list and count; the bare window
//                          decodes it on its one thread once list and count are drawn. When each side has drawn the
//                          picture is app_picture_ms and ref_picture_ms, from the same start; each process's peak
//                          resident memory by then app_peak_MB and ref_peak_MB.
//   RowChange/<picture>    an arrow key in the list until the picture view has drawn the new row's picture, against
//                          decoding that picture alone with QImageReader
//   Memory/<catalogue>     resident memory once the list is shown, and after typing a filter and moving over every row
//                          with the picture view following (not on the 100,000-breed catalogue: that walk takes over
//                          ten minutes)
// Counters: app_us and ref_us are medians per operation in wall time; ratio is app_us / ref_us, ratio_cpu the same on
// the process's CPU time (Qt converts and scales large images on several threads). The Time column is the program's
// mean per operation; the CPU column counts the benchmark thread over both sides.
//
// StartUpProcess copies each catalogue once for the run to give its first breed the large pictures: about 6 GB in
// the temporary folder for the 10,000 breeds (shared blocks where the filesystem can), removed after the run.
//
// Resident memory is the process's: run the Memory benchmarks alone (--benchmark_filter=Memory/10000) for a figure
// that earlier benchmarks' freed memory does not blur. They come first in a full run for the same reason.

#include "BareBreedPage.h"
#include "BareWindow.h"
#include "BenchCatalogues.h"
#include "BenchPictures.h"
#include "BenchSupport.h"
#include "ChildProcesses.h"
#include "DemoDatabase.h"
#include "FirstPictureCopies.h"
#include "PaintObservers.h"
#include "TextColumns.h"
#include "WindowBenchSupport.h"
#include "app/TForm1.h"
#include "app/TForm2.h"
#include "breeds/BreedPage.h"
#include "data/Connection.h"
#include "data/Guard.h"
#include "data/Query.h"
#include "data/Sqlite.h"
#include "widgets/DBCheckBox.h"
#include "widgets/DBGrid.h"
#include "widgets/DBImage.h"
#include "widgets/DBNavigator.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QAbstractTableModel>
#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QPainter>
#include <QProcess>
#include <QRadialGradient>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlQueryModel>
#include <QStorageInfo>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <exception>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using bench::processEventsUntil;
using bench::reportedFailures;
using bench::settle;

using namespace bench;

constexpr qint64 MB = qint64(1024) * 1024;

// Many rows, each with the smallest valid picture and document the generator makes.
constexpr int ManyBreeds = 100000;
constexpr qint64 SmallBlobLimit = 20000;

// A filter that keeps every breed of the synthetic catalogues and most of the demo's.
const QString MemoryFilter = QStringLiteral("e");

// ---- measuring ----

// ---- the program's side ----

bool failed(benchmark::State &state) {
    if (reportedFailures.isEmpty())
        return false;
    state.SkipWithError(("the program reported: " + reportedFailures.join(QStringLiteral("; ")).toStdString()).c_str());
    reportedFailures.clear();
    return true;
}

// A failure the program reported explains a stalled wait better than the wait itself.
void skip(benchmark::State &state, const char *why) {
    if (!failed(state))
        state.SkipWithError(why);
}

// The main window as the program starts it: in the folder holding hunde.db, shown.
std::unique_ptr<hunde::TForm1> startWindow(const QString &folder) {
    if (!QDir::setCurrent(folder))
        throw std::runtime_error("cannot enter " + folder.toStdString());
    auto form = std::make_unique<hunde::TForm1>();
    form->show();
    return form;
}

// The main window started as the program starts it, timed until it has drawn its list and beside it the count; the
// count label is set before the list is drawn, so its text alone does not tell that either is on screen yet.
bool startUntilDrawn(std::unique_ptr<hunde::TForm1> &form, const QString &folder, int rows) {
    if (!QDir::setCurrent(folder))
        throw std::runtime_error("cannot enter " + folder.toStdString());
    form = std::make_unique<hunde::TForm1>();
    auto *list = new PaintCounter(form->TabSheet2->DBGrid1->viewport());
    auto *count = new TextPainted(form->TabSheet2->Label9, QString::number(rows));
    form->show();
    return processEventsUntil([&] { return list->paints() > 0 && count->painted(); });
}

bool showsCount(const hunde::TForm1 &form, int count) {
    return form.TabSheet2->Label9->text() == QString::number(count);
}

void sendKey(QWidget *target, int key, const QString &text) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(target, &release);
}

int keyOf(QChar character) {
    return character.toUpper().unicode();
}

// ---- the reference side ----

// Prepares, binds, steps through every row without reading a column, and finalizes: all the engine must do.
int stepTextColumns(sqlite3 *db, const QByteArray &name) {
    return stepEveryRow(prepareTextColumns(db, name));
}

// Its own connection with the program's settings, so the comparison is about the statement alone.
struct Reference {
    explicit Reference(const QString &path)
        : connection(QStringLiteral("BenchReference"), path) {
        connection.open();
    }
    sqlite3 *db() const { return connection.handle(); }
    hunde::Connection connection;
};

// A typed letter that narrows the list to roughly half, so both the narrowed and the full list are timed.
struct Keystroke {
    QChar letter;
    int narrowed = 0;
    int all = 0;
};

Keystroke chooseKeystroke(sqlite3 *db) {
    Keystroke best;
    best.all = stepTextColumns(db, QByteArray());
    for (const char candidate : {'e', 'a', 'i', 'r', 'n', 'o', 's', 't', 'l', '1', '2', '3', '5', '7'}) {
        const int rows = stepTextColumns(db, QByteArray(1, candidate));
        if (rows == 0 || rows == best.all)
            continue;
        if (best.letter.isNull() || std::abs(rows - best.all / 2) < std::abs(best.narrowed - best.all / 2)) {
            best.letter = QLatin1Char(candidate);
            best.narrowed = rows;
        }
    }
    if (best.letter.isNull())
        throw std::runtime_error("no single letter narrows this catalogue");
    return best;
}

PageLayout layoutOf(hunde::TForm1 &form) {
    hunde::BreedPage *page = form.TabSheet2;
    auto on = [page](const QWidget *widget) { return QRect(widget->mapTo(page, QPoint(0, 0)), widget->size()); };
    PageLayout layout;
    layout.window = form.size();
    layout.list = on(page->DBGrid1);
    layout.count = on(page->Label9);
    layout.picture = on(page->DBImage1);
    layout.check = on(page->DBCheckBox1);
    layout.fields[0] = on(page->Edit2);
    layout.fields[1] = on(page->Edit4);
    layout.choices[0] = on(page->ComboBox1);
    layout.choices[1] = on(page->ComboBox2);
    for (const QToolButton *button : page->DBNavigator1->findChildren<QToolButton *>())
        layout.buttons.push_back(on(button));
    return layout;
}

// ---- catalogues ----

struct Catalogue {
    std::string label;
    QString path;   // the database file
    QString folder; // holds it as hunde.db, for the main window to find
    bool large = false;
    // Walking every row with the window following takes about 7 ms a row: over ten minutes at 100,000 breeds.
    bool walked = true;
    bool pictured = true; // its breeds have pictures, so a large one may stand in for the first
};

QString manyBreedsPath() {
    return QDir::tempPath() + QStringLiteral("/hunde-bench-%1-small.db").arg(ManyBreeds);
}

void ensureManyBreeds(const QString &path) {
    if (holdsCatalogue(path, ManyBreeds, 1, SmallBlobLimit, 1, SmallBlobLimit)) {
        std::fprintf(stderr, "Reusing %s\n", qPrintable(QDir::toNativeSeparators(path)));
        return;
    }
    std::fprintf(stderr, "Writing %s ...\n", qPrintable(QDir::toNativeSeparators(path)));
    hunde::demo::writeSyntheticBreedDatabase(path, ManyBreeds, 0, 0);
}

struct PictureKind {
    std::string label;
    const char *format;
    int firstRow; // two rows in a row, starting here, hold pictures of this kind
};

const PictureKind PictureKinds[] = {{"jpeg-2MP", "jpeg", 0}, {"png-4MP", "png", 2}};

// Four breeds: two with 2-megapixel JPEG pictures, then two with 4-megapixel PNG pictures, each stored bare.
void writePictureCatalogue(const QString &path) {
    hunde::demo::writeSyntheticBreedDatabase(path, 4, 0, 0);
    const QByteArray pictures[] = {
        encoded(photoLikePicture(QSize(1632, 1224), 1), "jpeg", 90),
        encoded(photoLikePicture(QSize(1632, 1224), 2), "jpeg", 90),
        encoded(photoLikePicture(QSize(2304, 1728), 3), "png", -1),
        encoded(photoLikePicture(QSize(2304, 1728), 4), "png", -1),
    };
    hunde::Connection connection(QStringLiteral("BenchWriter"), path);
    connection.open();
    sqlite3 *db = connection.handle();
    // The list is ordered by name, and the synthetic names follow the IDs: row n holds ID n + 1.
    for (int row = 0; row < 4; ++row) {
        sqlite3_stmt *update = nullptr;
        sqlite3_prepare_v2(db, "UPDATE Rasse SET Image = ? WHERE ID = ?", -1, &update, nullptr);
        sqlite3_bind_blob(update, 1, pictures[row].constData(), int(pictures[row].size()), SQLITE_STATIC);
        sqlite3_bind_int(update, 2, row + 1);
        const int rc = sqlite3_step(update);
        sqlite3_finalize(update);
        if (rc != SQLITE_DONE)
            throw std::runtime_error(sqlite3_errmsg(db));
    }
}

QByteArray storedPicture(sqlite3 *db, int row) {
    sqlite3_stmt *select = nullptr;
    sqlite3_prepare_v2(db, "SELECT Image FROM Rasse WHERE ID = ?", -1, &select, nullptr);
    sqlite3_bind_int(select, 1, row + 1);
    QByteArray bytes;
    if (sqlite3_step(select) == SQLITE_ROW)
        bytes = QByteArray(static_cast<const char *>(sqlite3_column_blob(select, 0)), sqlite3_column_bytes(select, 0));
    sqlite3_finalize(select);
    if (bytes.isEmpty())
        throw std::runtime_error("the picture catalogue lacks a picture");
    return bytes;
}

// ---- benchmarks ----

void BM_Keystroke(benchmark::State &state, const Catalogue &catalogue) {
    try {
        Keystroke keystroke;
        {
            Reference reference(catalogue.path);
            keystroke = chooseKeystroke(reference.db());
        }
        auto form = startWindow(catalogue.folder);
        if (!processEventsUntil([&] { return showsCount(*form, keystroke.all); })) {
            skip(state, "the list never showed its count");
            return;
        }
        hunde::BreedPage *page = form->TabSheet2;
        auto *appList = new PaintCounter(page->DBGrid1->viewport());
        auto *appCount = new PaintCounter(page->Label9);
        BareBreedPage bare(catalogue.path, *form);
        settle();

        // A key typed into a line edit, until the list and the new count have been drawn.
        auto press = [](QLineEdit *edit, QLabel *count, PaintCounter *list, PaintCounter *counted, QChar letter,
                        int rows) {
            const int listBefore = list->paints();
            const int countBefore = counted->paints();
            edit->setFocus();
            if (letter.isNull())
                sendKey(edit, Qt::Key_Backspace, QString());
            else
                sendKey(edit, keyOf(letter), QString(letter));
            const QString text = QString::number(rows);
            const bool shown = processEventsUntil([&] {
                return count->text() == text && list->paints() > listBefore && counted->paints() > countBefore;
            });
            // A list view lays out new rows on a zero timer and draws its scroll bar and headers in the frame after:
            // what the keystroke left for the event loop is part of it, on either side.
            settle();
            return shown;
        };
        auto app = [&](QChar letter, int rows) {
            return press(page->Edit2, page->Label9, appList, appCount, letter, rows);
        };
        auto ref = [&](QChar letter, int rows) {
            return press(bare.edit(), bare.count(), bare.listPaints(), bare.countPaints(), letter, rows);
        };

        SideBySide figures;
        bool appFirst = true;
        for (auto _ : state) {
            bool shown = true;
            Sample appSample;
            Sample refSample;
            // Taking turns at going first keeps any advantage of a warm cache from settling on one side.
            for (const auto &turn : {std::pair{keystroke.letter, keystroke.narrowed}, {QChar(), keystroke.all}}) {
                // Named, not bound: a lambda may not capture a structured binding before C++20 in every compiler.
                const QChar letter = turn.first;
                const auto rows = turn.second;
                if (appFirst) {
                    appSample += timed([&] { shown = app(letter, rows) && shown; });
                    settle();
                    refSample += timed([&] { shown = ref(letter, rows) && shown; });
                } else {
                    refSample += timed([&] { shown = ref(letter, rows) && shown; });
                    settle();
                    appSample += timed([&] { shown = app(letter, rows) && shown; });
                }
                settle();
            }
            appFirst = !appFirst;
            if (!shown) {
                skip(state, "the count did not follow the keystroke");
                return;
            }
            // Two keystrokes per iteration; the figures are per keystroke.
            appSample.wallUs /= 2;
            appSample.cpuUs /= 2;
            refSample.wallUs /= 2;
            refSample.cpuUs /= 2;
            figures.add(appSample, refSample);
            state.SetIterationTime(appSample.wallUs / 1e6);
        }
        figures.report(state);
        state.counters["rows_all"] = keystroke.all;
        state.counters["rows_typed"] = keystroke.narrowed;
        state.SetLabel(std::string("typed '") + char(keystroke.letter.unicode()) + "'");
        failed(state);
    } catch (const std::exception &e) {
        state.SkipWithError(e.what());
    }
}

void BM_StartUp(benchmark::State &state, const Catalogue &catalogue) {
    try {
        int rows = 0;
        {
            Reference reference(catalogue.path);
            rows = stepTextColumns(reference.db(), QByteArray());
        }
        const QString bareConnection = QStringLiteral("BenchBare");
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), bareConnection);
            db.setDatabaseName(catalogue.path);
        }
        PageLayout layout;
        {
            std::unique_ptr<hunde::TForm1> form;
            if (!startUntilDrawn(form, catalogue.folder, rows)) {
                skip(state, "the window never showed its list and count");
                return;
            }
            layout = layoutOf(*form);
        }
        settle();
        SideBySide figures;
        bool appFirst = true;
        bool shown = true;
        bool sameCount = true;
        for (auto _ : state) {
            std::unique_ptr<hunde::TForm1> form;
            std::optional<BareWindow> bare;
            auto app = [&] { return timed([&] { shown = startUntilDrawn(form, catalogue.folder, rows) && shown; }); };
            // Opening the file belongs to a program's start-up as much as the program's own window does.
            auto ref = [&] {
                return timed([&] {
                    QSqlDatabase::database(bareConnection, true);
                    bare.emplace(bareConnection, layout);
                    shown = processEventsUntil([&] { return bare->shown(); }) && shown;
                    sameCount = bare->count() == rows;
                });
            };
            Sample appSample;
            Sample refSample;
            if (appFirst) {
                appSample = app();
                form.reset();
                settle();
                refSample = ref();
            } else {
                refSample = ref();
                bare.reset();
                QSqlDatabase::database(bareConnection, false).close();
                settle();
                appSample = app();
            }
            form.reset();
            bare.reset();
            QSqlDatabase::database(bareConnection, false).close();
            settle();
            appFirst = !appFirst;
            if (!shown || !sameCount) {
                skip(state, shown ? "the bare window counted other rows" : "a window never showed its list and count");
                break;
            }
            figures.add(appSample, refSample);
            state.SetIterationTime(appSample.wallUs / 1e6);
        }
        QSqlDatabase::removeDatabase(bareConnection);
        figures.report(state);
        state.counters["rows"] = rows;
        failed(state);
    } catch (const std::exception &e) {
        state.SkipWithError(e.what());
    }
}

void BM_RowChange(benchmark::State &state, const Catalogue &catalogue, const PictureKind &kind) {
    try {
        QByteArray pictures[2];
        {
            Reference reference(catalogue.path);
            pictures[0] = storedPicture(reference.db(), kind.firstRow);
            pictures[1] = storedPicture(reference.db(), kind.firstRow + 1);
        }
        auto form = startWindow(catalogue.folder);
        if (!processEventsUntil([&] { return showsCount(*form, 4); })) {
            skip(state, "the list never showed its count");
            return;
        }
        auto *view = form->findChild<hunde::DBImage *>(QStringLiteral("DBImage1"));
        if (!view) {
            state.SkipWithError("the breed page has no picture view DBImage1");
            return;
        }
        if (!view->isVisible() || view->contentsRect().isEmpty()) {
            state.SkipWithError("the picture view DBImage1 is not visible");
            return;
        }
        auto *paints = new PaintCounter(view);
        hunde::Query *query = form->ZQueryRasse;
        hunde::DBGrid *grid = form->TabSheet2->DBGrid1;
        grid->setFocus();
        query->moveTo(kind.firstRow);
        if (!processEventsUntil([&] { return !view->picture().isNull(); })) {
            skip(state, "the picture view never showed the picture");
            return;
        }
        settle();

        // What the program does for a row: move, decode, scale to the view and draw, with the list following.
        auto change = [&](int target) {
            const int before = paints->paints();
            sendKey(grid, target == kind.firstRow ? Qt::Key_Up : Qt::Key_Down, QString());
            return processEventsUntil([&] {
                return query->currentRow() == target && paints->paints() > before && !view->picture().isNull();
            });
        };
        auto decode = [&](const QByteArray &bytes) { bench::decodeWithQtReader(bytes, kind.format); };

        SideBySide figures;
        int row = kind.firstRow;
        bool appFirst = true;
        for (auto _ : state) {
            const int target = row == kind.firstRow ? kind.firstRow + 1 : kind.firstRow;
            const QByteArray &bytes = pictures[target - kind.firstRow];
            bool shown = true;
            Sample app;
            Sample ref;
            if (appFirst) {
                app = timed([&] { shown = change(target); });
                ref = timed([&] { decode(bytes); });
            } else {
                ref = timed([&] { decode(bytes); });
                app = timed([&] { shown = change(target); });
            }
            settle();
            appFirst = !appFirst;
            if (!shown) {
                skip(state, "the picture view did not follow the row change");
                return;
            }
            row = target;
            figures.add(app, ref);
            state.SetIterationTime(app.wallUs / 1e6);
        }
        figures.report(state);
        state.counters["picture_KB"] = double(pictures[0].size() + pictures[1].size()) / 2 / 1024;
        state.counters["view_w"] = view->contentsRect().width();
        state.counters["view_h"] = view->contentsRect().height();
        failed(state);
    } catch (const std::exception &e) {
        state.SkipWithError(e.what());
    }
}

void BM_StartUpPeak(benchmark::State &state, const Catalogue &catalogue) {
    try {
        PageLayout layout;
        {
            std::unique_ptr<hunde::TForm1> form = startWindow(catalogue.folder);
            if (!processEventsUntil([&] { return form->ZQueryRasse->allFetched(); })) {
                skip(state, "the window never counted its list");
                return;
            }
            settle();
            layout = layoutOf(*form);
        }
        settle();
        auto peakOf = [&](const char *side) {
            QProcess child;
            child.start(QCoreApplication::applicationFilePath(),
                        {QStringLiteral("--start-up-peak"), QLatin1String(side), catalogue.folder, layoutText(layout)});
            if (!child.waitForFinished(300000) || child.exitCode() != 0)
                throw std::runtime_error(std::string(side) + " side: " + child.readAllStandardError().toStdString());
            return child.readAllStandardOutput().trimmed().toDouble() / MB;
        };
        std::vector<double> app;
        std::vector<double> ref;
        for (auto _ : state) {
            for (int round = 0; round < 3; ++round) {
                // Taking turns, so a busy machine weighs on both sides alike.
                if (round % 2 == 0) {
                    app.push_back(peakOf("app"));
                    ref.push_back(peakOf("bare"));
                } else {
                    ref.push_back(peakOf("bare"));
                    app.push_back(peakOf("app"));
                }
            }
        }
        state.counters["app_MB"] = median(app);
        state.counters["ref_MB"] = median(ref);
        state.counters["ratio"] = median(ref) > 0 ? median(app) / median(ref) : 0;
        failed(state);
    } catch (const std::exception &e) {
        state.SkipWithError(e.what());
    }
}

// ---- start-up as a whole process ----

void BM_StartUpProcess(benchmark::State &state, const Catalogue &catalogue, const FirstPicture &picture,
                       FirstPictureCopies *copies) {
    try {
        const QString folder = copies->folderWith(catalogue.label, catalogue.path, catalogue.folder, picture);
        int rows = 0;
        {
            Reference reference(catalogue.path);
            rows = stepTextColumns(reference.db(), QByteArray());
        }
        QString layout;
        {
            std::unique_ptr<hunde::TForm1> form;
            if (!startUntilDrawn(form, catalogue.folder, rows)) {
                skip(state, "the window never showed its list and count");
                return;
            }
            layout = layoutText(layoutOf(*form));
        }
        settle();
        // One untimed start of each side, so the file's pages are read from memory on both sides alike.
        startProcess("app", folder, layout, rows);
        startProcess("bare", folder, layout, rows);

        std::vector<double> appMs, refMs, appCpu, refCpu, appPicture, refPicture, appPeak, refPeak;
        bool appDrew = true;
        bool refDrew = true;
        bool appFirst = true;
        for (auto _ : state) {
            ProcessTurn app;
            ProcessTurn ref;
            // Taking turns at going first, so that a busy machine weighs on both sides alike.
            if (appFirst) {
                app = startProcess("app", folder, layout, rows);
                ref = startProcess("bare", folder, layout, rows);
            } else {
                ref = startProcess("bare", folder, layout, rows);
                app = startProcess("app", folder, layout, rows);
            }
            appFirst = !appFirst;
            appMs.push_back(app.shownMs);
            refMs.push_back(ref.shownMs);
            appCpu.push_back(app.cpuMs);
            refCpu.push_back(ref.cpuMs);
            appPicture.push_back(app.pictureMs);
            refPicture.push_back(ref.pictureMs);
            appPeak.push_back(app.peakMB);
            refPeak.push_back(ref.peakMB);
            appDrew = appDrew && app.pictureDrawn;
            refDrew = refDrew && ref.pictureDrawn;
            state.SetIterationTime(app.shownMs / 1e3);
        }
        state.counters["app_ms"] = median(appMs);
        state.counters["ref_ms"] = median(refMs);
        state.counters["ratio"] = median(refMs) > 0 ? median(appMs) / median(refMs) : 0;
        state.counters["ratio_cpu"] = median(refCpu) > 0 ? median(appCpu) / median(refCpu) : 0;
        state.counters["app_picture_ms"] = median(appPicture);
        state.counters["ref_picture_ms"] = median(refPicture);
        state.counters["app_peak_MB"] = median(appPeak);
        state.counters["ref_peak_MB"] = median(refPeak);
        state.counters["rows"] = rows;
        if (picture.format)
            state.counters["picture_MB"] = double(copies->bytesOf(picture).size()) / MB;
        if (!refDrew)
            state.SetLabel("the bare window's picture did not decode");
        if (!appDrew)
            state.SkipWithError("the window never drew its first picture");
        failed(state);
    } catch (const std::exception &e) {
        state.SkipWithError(e.what());
    }
}

void BM_Memory(benchmark::State &state, const Catalogue &catalogue) {
    try {
        int all = 0;
        int filtered = 0;
        {
            Reference reference(catalogue.path);
            all = stepTextColumns(reference.db(), QByteArray());
            filtered = stepTextColumns(reference.db(), MemoryFilter.toUtf8());
        }
        for (auto _ : state) {
            auto form = startWindow(catalogue.folder);
            if (!processEventsUntil([&] { return showsCount(*form, all); })) {
                skip(state, "the list never showed its count");
                return;
            }
            settle();
            const bool peakIsOwn = Memory::resetPeak();
            const qint64 atStartUp = Memory::resident();

            QLineEdit *edit = form->TabSheet2->Edit2;
            edit->setFocus();
            for (const QChar letter : MemoryFilter)
                sendKey(edit, keyOf(letter), QString(letter));
            if (!processEventsUntil([&] { return showsCount(*form, filtered); })) {
                skip(state, "the count did not follow the filter");
                return;
            }
            auto *view = form->findChild<hunde::DBImage *>(QStringLiteral("DBImage1"));
            hunde::Query *query = form->ZQueryRasse;
            int visited = 1;
            int pictures = view && !view->picture().isNull() ? 1 : 0;
            while (true) {
                query->next();
                if (query->isEof())
                    break;
                QCoreApplication::processEvents(QEventLoop::AllEvents);
                ++visited;
                if (view && !view->picture().isNull())
                    ++pictures;
                if (!reportedFailures.isEmpty())
                    break;
            }
            settle();
            const qint64 atEnd = Memory::resident();
            const qint64 peak = Memory::peak();
            int cacheUsed = 0;
            int cacheHighest = 0;
            sqlite3_db_status(query->connection()->handle(), SQLITE_DBSTATUS_CACHE_USED, &cacheUsed, &cacheHighest, 0);

            state.counters["rss_start_MB"] = double(atStartUp) / MB;
            state.counters["rss_end_MB"] = double(atEnd) / MB;
            state.counters["growth_MB"] = double(atEnd - atStartUp) / MB;
            if (peakIsOwn && peak >= 0)
                state.counters["peak_growth_MB"] = double(peak - atStartUp) / MB;
            state.counters["page_cache_MB"] = double(cacheUsed) / MB;
            state.counters["rows_visited"] = visited;
            state.counters["pictures_shown"] = pictures;
            if (!view)
                state.SetLabel("no picture view DBImage1: pictures not decoded");
            if (visited != filtered)
                state.SkipWithError("the move did not reach every listed row");
        }
        failed(state);
    } catch (const std::exception &e) {
        state.SkipWithError(e.what());
    }
}

void printUsage() {
    std::printf(
        "usage: bench_breed_page [--large] [benchmark options]\n"
        "  The breed page of the real main window, shown offscreen, on the demo catalogue and a catalogue\n"
        "  of four large pictures (2-megapixel JPEG, 4-megapixel PNG), each figure beside its reference\n"
        "  in the same run (counters app_us, ref_us, ratio, ratio_cpu).\n"
        "  --large  also a synthetic %d-breed catalogue with large pictures and documents, about %.1f GB,\n"
        "           and a %d-breed one with small ones (about 0.4 GB); both are written once to %s\n"
        "           (%s, %s) and reused by later runs;\n"
        "           bench_breed_query --large writes and reuses the first one as well\n"
        "  Memory/... walks every row, about a minute at 10,000 breeds; its figures are the process's,\n"
        "  so run it alone (--benchmark_filter=Memory/10000) for a figure no other benchmark blurs.\n"
        "  StartUpProcess/... starts each side as a process of its own, with the catalogue's own first picture,\n"
        "  a 45-megapixel JPEG and a 100-megapixel PNG; for the large pictures it copies each catalogue once\n"
        "  for the run, so --large needs room for a copy of both large catalogues there as well.\n\n",
        LargeBreeds, gigabytes(LargeCatalogueBytes), ManyBreeds, qPrintable(QDir::toNativeSeparators(QDir::tempPath())),
        qPrintable(QFileInfo(largeCataloguePath()).fileName()), qPrintable(QFileInfo(manyBreedsPath()).fileName()));
    benchmark::PrintDefaultHelp();
}

} // namespace

int main(int argc, char **argv) {
    if (argc == 6 && std::strcmp(argv[1], "--start-up-process") == 0)
        return reportStartUp(argv[0], QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]),
                             QString::fromLocal8Bit(argv[4]), QString::fromLocal8Bit(argv[5]).toInt());
    if (argc == 5 && std::strcmp(argv[1], "--start-up-peak") == 0)
        return printStartUpPeak(argv[0], QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]),
                                QString::fromLocal8Bit(argv[4]));
    std::optional<bench::Arguments> arguments =
        bench::takeArguments(argc, argv, {.usage = printUsage, .offersLarge = true});
    if (!arguments)
        return 1;
    const std::unique_ptr<QApplication> app = bench::startWindowApplication(*arguments);

    QTemporaryDir run;
    if (!bench::usable(run, "bench_breed_page"))
        return 1;
    std::vector<Catalogue> catalogues;
    Catalogue pictures;
    try {
        const QString demoPath = run.filePath(QStringLiteral("demo.db"));
        hunde::demo::writeBreedDatabase(demoPath);
        catalogues.push_back({"demo", demoPath, folderFor(run, "demo", demoPath), false});
        // The same breeds without pictures: what the list and its count cost apart from the picture view.
        const QString bareDemoPath = run.filePath(QStringLiteral("demo-no-pictures.db"));
        hunde::demo::writeBreedDatabase(bareDemoPath);
        {
            hunde::Connection writer(QStringLiteral("BenchWriter"), bareDemoPath);
            writer.open();
            if (sqlite3_exec(writer.handle(), "UPDATE Rasse SET Image = NULL", nullptr, nullptr, nullptr) != SQLITE_OK)
                throw std::runtime_error(sqlite3_errmsg(writer.handle()));
        }
        catalogues.push_back(
            {"demo-no-pictures", bareDemoPath, folderFor(run, "demo-no-pictures", bareDemoPath), false, false, false});
        if (arguments->large) {
            const QString largePath = largeCataloguePath();
            ensureLargeCatalogue(largePath);
            catalogues.push_back({std::to_string(LargeBreeds), largePath, folderFor(run, "large", largePath), true});
            const QString manyPath = manyBreedsPath();
            ensureManyBreeds(manyPath);
            catalogues.push_back({std::to_string(ManyBreeds), manyPath, folderFor(run, "many", manyPath), true, false});
        }
        const QString picturePath = run.filePath(QStringLiteral("pictures.db"));
        writePictureCatalogue(picturePath);
        pictures = {"pictures", picturePath, folderFor(run, "pictures", picturePath), false};
    } catch (const std::exception &e) {
        std::fprintf(stderr, "bench_breed_page: %s\n", e.what());
        return 1;
    }

    // Memory first, before other benchmarks have left freed memory behind for it to reuse.
    for (const Catalogue &catalogue : catalogues) {
        if (catalogue.walked)
            benchmark::RegisterBenchmark(("Memory/" + catalogue.label).c_str(), BM_Memory, catalogue)
                ->Iterations(1)
                ->Unit(benchmark::kMillisecond);
    }
    for (const Catalogue &catalogue : catalogues)
        benchmark::RegisterBenchmark(("StartUpPeak/" + catalogue.label).c_str(), BM_StartUpPeak, catalogue)
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond);
    for (const Catalogue &catalogue : catalogues) {
        auto *keystroke =
            benchmark::RegisterBenchmark(("Keystroke/" + catalogue.label).c_str(), BM_Keystroke, catalogue)
                ->UseManualTime()
                ->Unit(benchmark::kMicrosecond);
        if (catalogue.large)
            keystroke->Iterations(10);
    }
    for (const Catalogue &catalogue : catalogues) {
        auto *startUp = benchmark::RegisterBenchmark(("StartUp/" + catalogue.label).c_str(), BM_StartUp, catalogue)
                            ->UseManualTime()
                            ->Unit(benchmark::kMillisecond);
        if (catalogue.large)
            startUp->Iterations(6);
        else
            startUp->MinTime(1.0);
    }
    FirstPictureCopies copies(run);
    for (const Catalogue &catalogue : catalogues) {
        if (!catalogue.pictured)
            continue;
        for (const FirstPicture &picture : FirstPictures)
            benchmark::RegisterBenchmark(("StartUpProcess/" + catalogue.label + "/" + picture.label).c_str(),
                                         BM_StartUpProcess, catalogue, picture, &copies)
                ->UseManualTime()
                // A start on the demo catalogue is short enough for more turns, which its spread needs.
                ->Iterations(catalogue.large ? 7 : 15)
                ->Unit(benchmark::kMillisecond);
    }
    for (const PictureKind &kind : PictureKinds)
        benchmark::RegisterBenchmark(("RowChange/" + kind.label).c_str(), BM_RowChange, pictures, kind)
            ->UseManualTime()
            ->MinTime(1.0)
            ->Unit(benchmark::kMillisecond);

    return bench::runRegisteredBenchmarks();
}
