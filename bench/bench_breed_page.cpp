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

#include "BenchCatalogues.h"
#include "BenchPictures.h"
#include "BenchSupport.h"
#include "DemoDatabase.h"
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

// What the list shows, with the list's filter and order; "?" rather than "?1" so QSqlQuery binds it by position too.
constexpr const char *TextColumnsSql =
    "SELECT ID, Rasse, FCI, Kuerzel, Gruppe, Widerruf FROM Rasse WHERE Rasse LIKE '%' || ? || '%' "
    "AND Kuerzel LIKE '%' || ? || '%' AND Widerruf LIKE '%' || ? AND Gruppe LIKE ? || '%' ORDER BY Rasse";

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

// Records whether a label was drawn showing a given text.
class TextPainted : public QObject {
public:
    TextPainted(QLabel *label, QString text)
        : QObject(label)
        , m_label(label)
        , m_text(std::move(text)) {
        label->installEventFilter(this);
    }
    bool painted() const { return m_painted; }

protected:
    bool eventFilter(QObject *, QEvent *event) override {
        if (event->type() == QEvent::Paint && m_label->text() == m_text)
            m_painted = true;
        return false;
    }

private:
    QLabel *m_label;
    QString m_text;
    bool m_painted = false;
};

// Records whether a widget was drawn while a condition held, such as a picture being there to draw.
class PaintedWith : public QObject {
public:
    PaintedWith(QWidget *widget, std::function<bool()> condition)
        : QObject(widget)
        , m_condition(std::move(condition)) {
        widget->installEventFilter(this);
    }
    bool painted() const { return m_painted; }

protected:
    bool eventFilter(QObject *, QEvent *event) override {
        if (event->type() == QEvent::Paint && !m_painted && m_condition())
            m_painted = true;
        return false;
    }

private:
    std::function<bool()> m_condition;
    bool m_painted = false;
};

// Calls back from the event loop after each frame that drew one of the watched widgets.
class AfterPaint : public QObject {
public:
    AfterPaint(QObject *parent, std::function<void()> then)
        : QObject(parent)
        , m_then(std::move(then)) {}
    void watch(QWidget *widget) { widget->installEventFilter(this); }

protected:
    bool eventFilter(QObject *, QEvent *event) override {
        if (event->type() == QEvent::Paint)
            QMetaObject::invokeMethod(this, m_then, Qt::QueuedConnection);
        return false;
    }

private:
    std::function<void()> m_then;
};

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

sqlite3_stmt *prepareTextColumns(sqlite3 *db, const QByteArray &name) {
    sqlite3_stmt *stmt = nullptr;
    if (sqlite3_prepare_v2(db, TextColumnsSql, -1, &stmt, nullptr) != SQLITE_OK) {
        sqlite3_finalize(stmt);
        throw std::runtime_error(sqlite3_errmsg(db));
    }
    sqlite3_bind_text(stmt, 1, name.constData(), int(name.size()), SQLITE_STATIC);
    for (int parameter = 2; parameter <= 4; ++parameter)
        sqlite3_bind_text(stmt, parameter, "", 0, SQLITE_STATIC);
    return stmt;
}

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

// Where the breed page's controls stand in a real main window, so that the bare window draws the same areas.
struct PageLayout {
    QSize window;
    QRect list, count, picture, check;
    QRect fields[2], choices[2];
    std::vector<QRect> buttons; // the navigator's ten
};

// The layout as numbers on a command line, for a child process that must not build a main window to learn it.
QString layoutText(const PageLayout &layout) {
    QStringList numbers{QString::number(layout.window.width()), QString::number(layout.window.height())};
    std::vector<QRect> rects{layout.list,      layout.count,     layout.picture,    layout.check,
                             layout.fields[0], layout.fields[1], layout.choices[0], layout.choices[1]};
    rects.insert(rects.end(), layout.buttons.begin(), layout.buttons.end());
    for (const QRect &rect : rects)
        numbers << QString::number(rect.x()) << QString::number(rect.y()) << QString::number(rect.width())
                << QString::number(rect.height());
    return numbers.join(QLatin1Char(','));
}

PageLayout layoutFromText(const QString &text) {
    std::vector<int> numbers;
    for (const QString &number : text.split(QLatin1Char(',')))
        numbers.push_back(number.toInt());
    if (numbers.size() < 2 + 8 * 4)
        throw std::runtime_error("not a layout: " + text.toStdString());
    PageLayout layout;
    layout.window = QSize(numbers[0], numbers[1]);
    auto rect = [&](size_t i) {
        return QRect(numbers[2 + 4 * i], numbers[3 + 4 * i], numbers[4 + 4 * i], numbers[5 + 4 * i]);
    };
    layout.list = rect(0);
    layout.count = rect(1);
    layout.picture = rect(2);
    layout.check = rect(3);
    layout.fields[0] = rect(4);
    layout.fields[1] = rect(5);
    layout.choices[0] = rect(6);
    layout.choices[1] = rect(7);
    for (size_t i = 8; 2 + 4 * (i + 1) <= numbers.size(); ++i)
        layout.buttons.push_back(rect(i));
    return layout;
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

// Draws a picture as it is, at the size it was decoded at.
class PictureView : public QWidget {
public:
    using QWidget::QWidget;
    QImage image;

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.drawImage(0, 0, image);
    }
};

// A program written with Qt alone that shows the same window: a menu bar, one tab, the statement in a QSqlQueryModel
// with every row fetched for the count, a table view, the count in a label, ten tool buttons, two fields, two
// drop-down lists and a check box where the page has them, and the first breed's picture decoded at its drawn size
// on the one thread once list and count are drawn, as the program shows it.
class BareWindow {
public:
    BareWindow(const QString &connectionName, const PageLayout &layout) {
        QSqlDatabase db = QSqlDatabase::database(connectionName);
        if (!db.isOpen())
            throw std::runtime_error("QSqlDatabase: " + db.lastError().text().toStdString());
        // The page cache the program's connection sets: what the engine keeps of the file is the same on both sides.
        QSqlQuery(db).exec(QStringLiteral("PRAGMA cache_size = 10000"));
        QSqlQuery query(db);
        query.prepare(QString::fromLatin1(TextColumnsSql));
        for (int parameter = 0; parameter < 4; ++parameter)
            query.addBindValue(QString(QLatin1String("")));
        if (!query.exec())
            throw std::runtime_error("QSqlQuery: " + query.lastError().text().toStdString());
        m_model.setQuery(std::move(query));
        while (m_model.canFetchMore())
            m_model.fetchMore();

        QMenuBar *menu = m_window.menuBar();
        menu->addMenu(QStringLiteral("Datei"))->addAction(QStringLiteral("Schließen"));
        menu->addMenu(QStringLiteral("Hilfe"))->addAction(QStringLiteral("über"));
        auto *tabs = new QTabWidget(&m_window);
        m_window.setCentralWidget(tabs);
        auto *page = new QWidget;
        tabs->addTab(page, QStringLiteral("Rassen"));
        m_view = new QTableView(page);
        m_view->setModel(&m_model);
        m_view->setGeometry(layout.list);
        m_count = new QLabel(QString::number(m_model.rowCount()), page);
        m_count->setGeometry(layout.count);
        for (const QRect &at : layout.buttons)
            (new QToolButton(page))->setGeometry(at);
        for (const QRect &at : layout.fields)
            (new QLineEdit(page))->setGeometry(at);
        for (const QRect &at : layout.choices) {
            auto *choice = new QComboBox(page);
            choice->addItems({QStringLiteral("kein Filter"), QStringLiteral("Vorstehhunde")});
            choice->setGeometry(at);
        }
        (new QCheckBox(QStringLiteral("bis auf Widerruf zugelassen"), page))->setGeometry(layout.check);
        m_picture = new PictureView(page);
        m_picture->setGeometry(layout.picture);
        m_listPaints = new PaintCounter(m_view->viewport());
        m_countPainted = new TextPainted(m_count, m_count->text());
        m_pictureDrawn = new PaintedWith(m_picture, [this] { return !m_picture->image.isNull(); });
        m_window.resize(layout.window);
        m_window.show();
        // After the frame that drew list and count: a call queued at once would run before the window's first
        // frame, whose paints are posted at low priority, and a large picture would hold list and count back.
        auto *afterFrame = new AfterPaint(m_picture, [this, connectionName] {
            if (shown() && !m_pictureStarted) {
                m_pictureStarted = true;
                showFirstPicture(connectionName);
            }
        });
        afterFrame->watch(m_view->viewport());
        afterFrame->watch(m_count);
    }
    bool shown() const { return m_listPaints->paints() > 0 && m_countPainted->painted(); }
    bool pictureShown() const { return m_pictureDone; }
    // Drawn with the picture, once it is decoded; never when the picture did not decode.
    bool pictureDrawn() const { return m_pictureDrawn->painted(); }
    bool pictureDecoded() const { return !m_picture->image.isNull(); }
    int count() const { return m_model.rowCount(); }

private:
    void showFirstPicture(const QString &connectionName) {
        QSqlQuery query(QSqlDatabase::database(connectionName));
        query.prepare(QStringLiteral("SELECT Image FROM Rasse WHERE ID = ?"));
        query.addBindValue(m_model.rowCount() > 0 ? m_model.index(0, 0).data() : QVariant());
        if (query.exec() && query.next()) {
            QByteArray bytes = query.value(0).toByteArray();
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::ReadOnly);
            QImageReader reader(&buffer);
            const QSize size = reader.size();
            if (size.isValid())
                reader.setScaledSize(size.scaled(m_picture->size(), Qt::KeepAspectRatio));
            m_picture->image = reader.read();
            m_picture->update();
        }
        m_pictureDone = true;
    }

    QSqlQueryModel m_model; // outlives the view
    QMainWindow m_window;
    QTableView *m_view = nullptr;
    QLabel *m_count = nullptr;
    PictureView *m_picture = nullptr;
    PaintCounter *m_listPaints = nullptr;
    TextPainted *m_countPainted = nullptr;
    PaintedWith *m_pictureDrawn = nullptr;
    bool m_pictureStarted = false;
    bool m_pictureDone = false;
};

// The least a program could do for a keystroke on the breed page, written with Qt and SQLite's C interface alone: a
// line edit, one statement of the list's text columns prepared once and bound anew for each keystroke, its rows in a
// plain table model (the vertical header numbers them), the count in a label, and the first row's picture read by its
// key, decoded at the size it is drawn (not again when its bytes are the ones shown) and drawn. Its widgets stand
// where the main window's do, at their sizes.
class BareBreedPage {
public:
    BareBreedPage(const QString &path, hunde::TForm1 &form)
        : m_connection(QStringLiteral("BenchBare"), path) {
        m_connection.open();
        sqlite3 *db = m_connection.handle();
        m_list.reset(prepare(db, TextColumnsSql));
        m_picture.reset(prepare(db, "SELECT Image FROM Rasse WHERE ID = ?"));

        hunde::BreedPage *page = form.TabSheet2;
        auto place = [&form](QWidget *widget, const QWidget *like) {
            widget->setGeometry(QRect(like->mapTo(&form, QPoint(0, 0)), like->size()));
        };
        m_window.resize(form.size());
        m_edit = new QLineEdit(&m_window);
        place(m_edit, page->Edit2);
        m_view = new QTableView(&m_window);
        m_view->setModel(&m_model);
        m_view->setSelectionBehavior(QAbstractItemView::SelectRows);
        // The list's cells lay out their text as the program's do: on one line, cut off with an ellipsis.
        m_view->setWordWrap(page->DBGrid1->wordWrap());
        m_view->setTextElideMode(page->DBGrid1->textElideMode());
        place(m_view, page->DBGrid1);
        m_count = new QLabel(&m_window);
        place(m_count, page->Label9);
        m_image = new ImageView(&m_window);
        place(m_image, page->DBImage1);
        m_window.show();

        QObject::connect(m_edit, &QLineEdit::textChanged, [this](const QString &text) { filter(text.toUtf8()); });
        filter(QByteArray());
        for (int column = 0; column < m_model.columnCount(); ++column)
            m_view->horizontalHeader()->resizeSection(column, page->DBGrid1->columnWidthOf(column + 2));
        m_listPaints = new PaintCounter(m_view->viewport());
        m_countPaints = new PaintCounter(m_count);
    }

    QLineEdit *edit() const { return m_edit; }
    QLabel *count() const { return m_count; }
    PaintCounter *listPaints() const { return m_listPaints; }
    PaintCounter *countPaints() const { return m_countPaints; }

private:
    struct Row {
        qint64 id = 0;
        QByteArray columns[5]; // Rasse, FCI, Kuerzel, Gruppe, Widerruf as the engine gives them as text
    };

    class Model : public QAbstractTableModel {
    public:
        std::vector<Row> rows;
        int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : int(rows.size()); }
        int columnCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : 4; }
        QVariant data(const QModelIndex &index, int role) const override {
            if (role != Qt::DisplayRole)
                return {};
            const Row &row = rows[size_t(index.row())];
            return index.column() == 0 ? QString::number(row.id) : QString::fromUtf8(row.columns[index.column() - 1]);
        }
        void reset(sqlite3_stmt *stmt) {
            beginResetModel();
            rows.clear(); // the previous result goes first, as it does in any program
            int rc = SQLITE_ROW;
            while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
                Row row;
                row.id = sqlite3_column_int64(stmt, 0);
                for (int column = 1; column <= 5; ++column)
                    row.columns[column - 1] =
                        QByteArray(reinterpret_cast<const char *>(sqlite3_column_text(stmt, column)),
                                   sqlite3_column_bytes(stmt, column));
                rows.push_back(std::move(row));
            }
            sqlite3_reset(stmt);
            endResetModel();
            if (rc != SQLITE_DONE)
                throw std::runtime_error(sqlite3_errstr(rc));
        }
    };

    class ImageView : public QWidget {
    public:
        using QWidget::QWidget;
        QImage image;

    protected:
        void paintEvent(QPaintEvent *) override {
            QPainter painter(this);
            painter.drawImage(0, 0, image);
        }
    };

    static sqlite3_stmt *prepare(sqlite3 *db, const char *sql) {
        sqlite3_stmt *stmt = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) != SQLITE_OK) {
            sqlite3_finalize(stmt);
            throw std::runtime_error(sqlite3_errmsg(db));
        }
        return stmt;
    }

    void filter(const QByteArray &name) {
        sqlite3_bind_text(m_list.get(), 1, name.constData(), int(name.size()), SQLITE_TRANSIENT);
        for (int parameter = 2; parameter <= 4; ++parameter)
            sqlite3_bind_text(m_list.get(), parameter, "", 0, SQLITE_STATIC);
        m_model.reset(m_list.get());
        m_count->setText(QString::number(m_model.rows.size()));
        showPicture(m_model.rows.empty() ? QByteArray() : readPicture(m_model.rows.front().id));
    }

    QByteArray readPicture(qint64 id) {
        sqlite3_stmt *stmt = m_picture.get();
        sqlite3_bind_int64(stmt, 1, id);
        QByteArray bytes;
        if (sqlite3_step(stmt) == SQLITE_ROW)
            bytes = QByteArray(static_cast<const char *>(sqlite3_column_blob(stmt, 0)), sqlite3_column_bytes(stmt, 0));
        sqlite3_reset(stmt);
        return bytes;
    }

    void showPicture(const QByteArray &bytes) {
        if (bytes == m_shownBytes)
            return;
        m_shownBytes = bytes;
        QBuffer buffer(&m_shownBytes);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer);
        const QSize size = reader.size();
        if (size.isValid())
            reader.setScaledSize(size.scaled(m_image->size(), Qt::KeepAspectRatio));
        m_image->image = reader.read();
        m_image->update();
    }

    hunde::Connection m_connection; // closed after the statements are finalized
    hunde::sqlite::StatementPtr m_list;
    hunde::sqlite::StatementPtr m_picture;
    Model m_model; // outlives the view
    QWidget m_window;
    QLineEdit *m_edit = nullptr;
    QTableView *m_view = nullptr;
    QLabel *m_count = nullptr;
    ImageView *m_image = nullptr;
    QByteArray m_shownBytes;
    PaintCounter *m_listPaints = nullptr;
    PaintCounter *m_countPaints = nullptr;
};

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

// A folder of its own in which the catalogue is hunde.db; large files are linked rather than copied.
QString folderFor(const QTemporaryDir &run, const std::string &label, const QString &file) {
    QString folder = run.filePath(QString::fromStdString(label));
    QDir().mkpath(folder);
    const QString link = folder + QStringLiteral("/hunde.db");
    if (!QFile::link(file, link))
        throw std::runtime_error("cannot link " + file.toStdString() + " into " + folder.toStdString());
    return folder;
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

// In a child process of its own, so that neither side's peak is the other's or an earlier benchmark's: starts one
// side in the catalogue's folder, waits until its list and count are drawn and what that set off is done, and
// prints the process's peak resident memory in bytes.
int printStartUpPeak(const char *program, const QString &side, const QString &folder, const QString &layout) {
    bench::Arguments arguments;
    arguments.qtArgv[0] = const_cast<char *>(program);
    const std::unique_ptr<QApplication> application = bench::startWindowApplication(arguments);
    try {
        std::unique_ptr<hunde::TForm1> form;
        std::optional<BareWindow> bare;
        if (side == QLatin1String("app")) {
            if (!QDir::setCurrent(folder))
                throw std::runtime_error("cannot enter " + folder.toStdString());
            form = std::make_unique<hunde::TForm1>();
            auto *list = new PaintCounter(form->TabSheet2->DBGrid1->viewport());
            form->show();
            if (!processEventsUntil([&] { return list->paints() > 0 && form->ZQueryRasse->allFetched(); }))
                throw std::runtime_error("the window never showed its list");
        } else {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("BenchBare"));
            db.setDatabaseName(folder + QStringLiteral("/hunde.db"));
            if (!db.open())
                throw std::runtime_error("QSqlDatabase: " + db.lastError().text().toStdString());
            bare.emplace(QStringLiteral("BenchBare"), layoutFromText(layout));
            if (!processEventsUntil([&] { return bare->shown() && bare->pictureShown(); }))
                throw std::runtime_error("the bare window never showed its list");
        }
        settle();
        std::printf("%lld\n", static_cast<long long>(Memory::peak()));
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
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

// The first breed's picture, the one a start-up shows: the catalogue's own small one, or a large one put in its place.
struct FirstPicture {
    std::string label;
    const char *format = nullptr; // null: the catalogue's own picture
    QSize size;
    bool view = false; // `Rasse` a view over the table, whose pictures the engine hands out only whole
};

const FirstPicture FirstPictures[] = {
    {"small", nullptr, {}},
    {"jpeg-45MP", "jpeg", QSize(8256, 5504)},
    {"png-100MP", "png", QSize(10000, 10000)},
    {"png-100MP-view", "png", QSize(10000, 10000), true},
};

// A camera's photograph, grain and all, as its JPEG comes out of the camera; a scan as a PNG with a scanner's grain
// over flat shapes, which draw quickly, stored with zlib's fastest level (11 on the PNG writer's scale of 0 to 100,
// where 1 would store the pixels uncompressed).
QByteArray makeFirstPicture(const FirstPicture &picture) {
    const bool jpeg = std::string(picture.format) == "jpeg";
    const QImage image =
        jpeg ? photoLikePicture(picture.size, 45) : photoLikePicture(picture.size, 100, {.soft = false, .grain = true});
    return jpeg ? encoded(image, "jpeg", 92) : encoded(image, "png", -1, 11);
}

// The catalogue's breed shown first at start-up: the first row of the list's statement.
qint64 firstBreedId(sqlite3 *db) {
    sqlite3_stmt *stmt = prepareTextColumns(db, QByteArray());
    const qint64 id = sqlite3_step(stmt) == SQLITE_ROW ? sqlite3_column_int64(stmt, 0) : -1;
    sqlite3_finalize(stmt);
    if (id < 0)
        throw std::runtime_error("the catalogue lists no breed");
    return id;
}

void storeFirstPicture(const QString &path, const QByteArray &bytes) {
    hunde::Connection writer(QStringLiteral("BenchWriter"), path);
    writer.open();
    sqlite3 *db = writer.handle();
    sqlite3_stmt *update = nullptr;
    sqlite3_prepare_v2(db, "UPDATE Rasse SET Image = ? WHERE ID = ?", -1, &update, nullptr);
    sqlite3_bind_blob64(update, 1, bytes.constData(), sqlite3_uint64(bytes.size()), SQLITE_STATIC);
    sqlite3_bind_int64(update, 2, firstBreedId(db));
    const int rc = sqlite3_step(update);
    sqlite3_finalize(update);
    if (rc != SQLITE_DONE || sqlite3_changes(db) != 1)
        throw std::runtime_error(std::string("cannot store the first picture: ") + sqlite3_errmsg(db));
}

// The catalogues with another first picture. The catalogues themselves are written once and reused by later runs, so
// they are never changed: each gets one copy for the run, made when a case first needs it, whose first breed's
// picture is replaced case by case. The filesystem may share the copy's blocks with the catalogue's; where it cannot,
// the copy is a whole one (about 6 GB for the 10,000 breeds), and a case is skipped when the folder lacks the room.
class FirstPictureCopies {
public:
    explicit FirstPictureCopies(const QTemporaryDir &run)
        : m_run(run) {}

    // The folder in which the catalogue is hunde.db with `picture` as its first breed's picture.
    QString folderWith(const Catalogue &catalogue, const FirstPicture &picture) {
        if (!picture.format)
            return catalogue.folder;
        Copy &copy = copyOf(catalogue);
        if (copy.stored != picture.label) {
            if (copy.view)
                execute(copy.path, "DROP VIEW Rasse; ALTER TABLE RasseDaten RENAME TO Rasse;");
            copy.view = false;
            storeFirstPicture(copy.path, bytesOf(picture));
            if (picture.view)
                execute(copy.path,
                        "ALTER TABLE Rasse RENAME TO RasseDaten; CREATE VIEW Rasse AS SELECT * FROM RasseDaten;");
            copy.view = picture.view;
            copy.stored = picture.label;
        }
        return copy.folder;
    }

    const QByteArray &bytesOf(const FirstPicture &picture) {
        auto found = m_pictures.find(picture.label);
        if (found == m_pictures.end()) {
            std::fprintf(stderr, "Making a %s first picture ...\n", picture.label.c_str());
            found = m_pictures.emplace(picture.label, makeFirstPicture(picture)).first;
        }
        return found->second;
    }

private:
    struct Copy {
        QString path;
        QString folder;
        std::string stored; // the first picture it holds now
        bool view = false;  // its `Rasse` is a view over the table
    };

    static void execute(const QString &path, const char *sql) {
        hunde::Connection writer(QStringLiteral("BenchWriter"), path);
        writer.open();
        if (sqlite3_exec(writer.handle(), sql, nullptr, nullptr, nullptr) != SQLITE_OK)
            throw std::runtime_error(std::string("cannot reshape the copy: ") + sqlite3_errmsg(writer.handle()));
    }

    Copy &copyOf(const Catalogue &catalogue) {
        auto found = m_copies.find(catalogue.label);
        if (found != m_copies.end())
            return found->second;
        const QString label = QString::fromStdString(catalogue.label) + QStringLiteral("-first-picture");
        const QString path = m_run.filePath(label + QStringLiteral(".db"));
        const qint64 size = QFileInfo(catalogue.path).size();
        // Room for the copy and the largest first picture beside it.
        const qint64 available = QStorageInfo(m_run.path()).bytesAvailable();
        if (available >= 0 && available < size + 1024 * MB)
            throw std::runtime_error(QStringLiteral("a copy of %1 with another first picture needs %2 GB, only %3 GB "
                                                    "are free")
                                         .arg(QDir::toNativeSeparators(catalogue.path))
                                         .arg(gigabytes(size + 1024 * MB), 0, 'f', 1)
                                         .arg(gigabytes(available), 0, 'f', 1)
                                         .toStdString());
        std::fprintf(stderr, "Copying %s (%.1f GB) to give its first breed other pictures ...\n",
                     qPrintable(QDir::toNativeSeparators(catalogue.path)), gigabytes(size));
        if (!QFile::copy(catalogue.path, path))
            throw std::runtime_error("cannot copy " + catalogue.path.toStdString() + " to " + path.toStdString());
        Copy copy{path, folderFor(m_run, label.toStdString(), path), {}, false};
        return m_copies.emplace(catalogue.label, std::move(copy)).first->second;
    }

    const QTemporaryDir &m_run;
    std::map<std::string, QByteArray> m_pictures;
    std::map<std::string, Copy> m_copies;
};

// What a child process started for one side tells through standard output: a line "shown <CPU microseconds>" at the
// first event after the frame that drew the list and its right count, and "picture 1" after the first frame that
// drew the first breed's picture ("picture 0" when the bare window's picture did not decode), followed by the
// process's peak resident memory in bytes by then. The event after the
// frame, not the frame's own paint events: a widget's paint event is seen before it is drawn, and whatever the
// window queued for later (the bare window's decoding) runs only after that event.
class StartUpReport : public QObject {
public:
    std::function<bool()> listAndCount;                // drawn together
    std::function<std::optional<bool>()> pictureDrawn; // nothing while the picture is still to come

    void check() {
        if (!m_shown) {
            if (!listAndCount || !listAndCount())
                return;
            m_shown = true;
            std::printf("shown %.0f\n", processCpuMicroseconds());
            std::fflush(stdout);
        }
        if (m_pictured || !pictureDrawn)
            return;
        if (const std::optional<bool> drawn = pictureDrawn()) {
            m_pictured = true;
            std::printf("picture %d %lld\n", *drawn ? 1 : 0, static_cast<long long>(Memory::peak()));
            std::fflush(stdout);
            QCoreApplication::exit(0);
        }
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override {
        check();
        // Something must follow the frame even when the window has nothing left to do.
        if (event->type() == QEvent::Paint && !m_wakePosted) {
            m_wakePosted = true;
            QCoreApplication::postEvent(this, new QEvent(QEvent::User));
        }
        return false;
    }
    bool event(QEvent *event) override {
        if (event->type() != QEvent::User)
            return QObject::event(event);
        m_wakePosted = false;
        check();
        return true;
    }

private:
    bool m_shown = false;
    bool m_pictured = false;
    bool m_wakePosted = false;
};

void endChildOnFailure(const QString &message) {
    std::fprintf(stderr, "the window reported: %s\n", qPrintable(message));
    QCoreApplication::exit(1);
}

// The child process of one side of StartUpProcess: starts either window as a program would, runs the event loop as
// a program does and reports through StartUpReport, then ends.
int reportStartUp(const char *program, const QString &side, const QString &folder, const QString &layout, int rows) {
    bench::Arguments arguments;
    arguments.qtArgv[0] = const_cast<char *>(program);
    const std::unique_ptr<QApplication> application = bench::startWindowApplication(arguments);
    hunde::setFailureSink(&endChildOnFailure);
    StartUpReport report;
    application->installEventFilter(&report);
    QTimer::singleShot(std::chrono::minutes(5), [] {
        std::fprintf(stderr, "the window did not show its list, count and picture within five minutes\n");
        QCoreApplication::exit(2);
    });
    try {
        std::unique_ptr<hunde::TForm1> form;
        std::optional<BareWindow> bare;
        if (side == QLatin1String("app")) {
            // As the program starts: the window, its about box, shown.
            if (!QDir::setCurrent(folder))
                throw std::runtime_error("cannot enter " + folder.toStdString());
            form = std::make_unique<hunde::TForm1>();
            form->setAboutWindow(new hunde::TForm2(form.get()));
            auto *list = new PaintCounter(form->TabSheet2->DBGrid1->viewport());
            auto *count = new TextPainted(form->TabSheet2->Label9, QString::number(rows));
            hunde::DBImage *view = form->TabSheet2->DBImage1;
            auto *picture = new PaintedWith(view, [view] { return !view->picture().isNull(); });
            report.listAndCount = [list, count] { return list->paints() > 0 && count->painted(); };
            report.pictureDrawn = [picture]() -> std::optional<bool> {
                return picture->painted() ? std::optional(true) : std::nullopt;
            };
            form->show();
        } else {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("BenchBare"));
            db.setDatabaseName(folder + QStringLiteral("/hunde.db"));
            if (!db.open())
                throw std::runtime_error("QSqlDatabase: " + db.lastError().text().toStdString());
            bare.emplace(QStringLiteral("BenchBare"), layoutFromText(layout));
            if (bare->count() != rows)
                throw std::runtime_error("the bare window counted other rows");
            report.listAndCount = [&bare] { return bare->shown(); };
            report.pictureDrawn = [&bare]() -> std::optional<bool> {
                if (bare->pictureDrawn())
                    return true;
                return bare->pictureShown() && !bare->pictureDecoded() ? std::optional(false) : std::nullopt;
            };
        }
        return QApplication::exec();
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}

struct ProcessTurn {
    double shownMs = 0;   // from starting the process until it reported list and count drawn
    double cpuMs = 0;     // the process's CPU time by then, over all its threads
    double pictureMs = 0; // until it reported the first picture drawn
    bool pictureDrawn = false;
    double peakMB = 0; // the process's peak resident memory by then
};

// Starts one side's child process and times it from the start until its lines arrive; throws std::runtime_error
// with what the child said when it fails or falls silent.
ProcessTurn startProcess(const char *side, const QString &folder, const QString &layout, int rows) {
    QProcess child;
    const auto start = std::chrono::steady_clock::now();
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--start-up-process"), QLatin1String(side), folder, layout, QString::number(rows)});
    auto failure = [&](const char *what) {
        child.kill();
        child.waitForFinished();
        return std::runtime_error(std::string(side) + " side " + what + ": " +
                                  child.readAllStandardError().trimmed().toStdString());
    };
    auto nextLine = [&] {
        const QDeadlineTimer deadline(std::chrono::minutes(5));
        while (!child.canReadLine()) {
            if (deadline.hasExpired())
                throw failure("fell silent");
            if (!child.waitForReadyRead(int(std::max<qint64>(deadline.remainingTime(), 1))) &&
                child.state() == QProcess::NotRunning && !child.canReadLine())
                throw failure("ended early");
        }
        return child.readLine().trimmed();
    };
    auto elapsedMs = [&] {
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    };
    ProcessTurn turn;
    const QByteArray shown = nextLine();
    turn.shownMs = elapsedMs();
    if (!shown.startsWith("shown "))
        throw failure("said something else");
    turn.cpuMs = shown.mid(6).toDouble() / 1000;
    const QByteArray picture = nextLine();
    turn.pictureMs = elapsedMs();
    turn.pictureDrawn = picture.startsWith("picture 1");
    turn.peakMB = picture.split(' ').value(2).toDouble() / MB;
    if (!child.waitForFinished(60000) || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0)
        throw failure("did not end cleanly");
    return turn;
}

void BM_StartUpProcess(benchmark::State &state, const Catalogue &catalogue, const FirstPicture &picture,
                       FirstPictureCopies *copies) {
    try {
        const QString folder = copies->folderWith(catalogue, picture);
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
