#include "app/Application.h"
#include "app/TForm1.h"
#include "breeds/BreedPage.h"
#include "data/Query.h"
#include "support/DamagedCatalogue.h"
#include "support/Fixture.h"
#include "support/Waiting.h"
#include "support/WidgetTestSupport.h"
#include "widgets/DBCheckBox.h"
#include "widgets/DBComboBox.h"
#include "widgets/DBGrid.h"
#include "widgets/DBImage.h"
#include "widgets/DBNavigator.h"

#include <QAccessible>
#include <QBuffer>
#include <QComboBox>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

#include <algorithm>
#include <functional>
#include <optional>

using namespace hunde;

namespace {

// Groups and flags as another hand might have stored them: a group with a suffix, flags in small letters, and a
// breed without group that no filter lists.
const QString Catalogue = QString::fromLatin1(BreedTable) + QStringLiteral(R"(
    INSERT INTO Rasse VALUES (1, 'Dackel', 148, 'DA', 'Erdhunde', 'N', NULL, NULL);
    INSERT INTO Rasse VALUES (2, 'Rauhhaardackel', 148, 'RD', 'Erdhunde', 'n', NULL, NULL);
    INSERT INTO Rasse VALUES (3, 'Beagle', 161, 'BEA', 'Jagende Hunde', 'Y', NULL, NULL);
    INSERT INTO Rasse VALUES (4, 'Österreichische Bracke', 63, 'ÖB', 'Jagende Hunde (Bracken)', 'y', NULL, NULL);
    INSERT INTO Rasse VALUES (5, 'O''Brien "Setter"', 2, 'O_S', 'Vorstehhunde', 'N', NULL, NULL);
    INSERT INTO Rasse VALUES (6, 'Deutsch Drahthaar', 98, 'DD', 'Vorstehhunde', 'N', NULL, NULL);
    INSERT INTO Rasse VALUES (7, 'Ohne Gruppe', 3, 'OG', NULL, 'N', NULL, NULL);
    INSERT INTO Rasse VALUES (8, '50% Pointer', 4, 'P5', 'Vorstehhunde', 'Y', NULL, NULL);
)");

const QStringList AllListed{QStringLiteral("50% Pointer"),
                            QStringLiteral("Beagle"),
                            QStringLiteral("Dackel"),
                            QStringLiteral("Deutsch Drahthaar"),
                            QStringLiteral("O'Brien \"Setter\""),
                            QStringLiteral("Rauhhaardackel"),
                            QStringLiteral("Österreichische Bracke")};

// Answers every error dialog with OK and keeps the first line of its text.
class DialogAnswerer : public QObject {
public:
    DialogAnswerer() {
        connect(&m_timer, &QTimer::timeout, this, [this] {
            if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
                texts << box->text().section(QLatin1Char('\n'), 0, 0);
                box->button(QMessageBox::Ok)->click();
            }
        });
        m_timer.start(5);
    }
    QStringList texts;

private:
    QTimer m_timer;
};

// Types text with real key events, one character at a time, umlauts included.
void type(QWidget *widget, const QString &text) {
    for (const QChar ch : text) {
        QTest::sendKeyEvent(QTest::Press, widget, Qt::Key_unknown, QString(ch), Qt::NoModifier);
        QTest::sendKeyEvent(QTest::Release, widget, Qt::Key_unknown, QString(ch), Qt::NoModifier);
    }
}

// The window's frames: each update request of the window draws one. The controls painted in it are listed by the
// names of the page's controls, a control's inner parts under its own name; the containers behind the count label are
// left out, as they show through wherever a label is drawn. Each frame also keeps what the count label showed once it
// was drawn, and the name filter under which the list was drawn.
class FrameRecorder : public QObject {
public:
    struct Frame {
        QStringList painted;
        QString count;      // the count label's text as drawn in this frame, or as an earlier frame left it
        QString listFilter; // the name filter when the list was drawn in this frame
    };

    FrameRecorder(QWidget *window, QLabel *label)
        : m_window(window)
        , m_label(label) {
        qApp->installEventFilter(this);
    }
    ~FrameRecorder() override { qApp->removeEventFilter(this); }
    QList<Frame> frames;
    // Reads the name filter; set once the window has its controls.
    std::function<QString()> listFilter;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::UpdateRequest && watched == m_window) {
            frames.append({{}, frames.isEmpty() ? m_label->text() : frames.last().count, {}});
        } else if (event->type() == QEvent::Paint && watched->isWidgetType()) {
            auto *widget = static_cast<QWidget *>(watched);
            if (widget->window() == m_window && (widget == m_label || !widget->isAncestorOf(m_label))) {
                if (frames.isEmpty())
                    frames.append({{}, m_label->text(), {}}); // painted outside an update request of the window
                QWidget *named = widget;
                while ((named->objectName().isEmpty() || named->objectName().startsWith(QLatin1String("qt_"))) &&
                       named->parentWidget())
                    named = named->parentWidget();
                Frame &frame = frames.last();
                if (!frame.painted.contains(named->objectName()))
                    frame.painted << named->objectName();
                if (widget == m_label)
                    frame.count = m_label->text();
                if (named->objectName() == QLatin1String("DBGrid1") && listFilter)
                    frame.listFilter = listFilter();
            }
        }
        return false;
    }

private:
    QWidget *m_window;
    QLabel *m_label;
};

// The breeds an empty filter but for the name lets through, counted in the file through a connection of its own.
int breedsNamed(const QString &file, const QString &name) {
    sqlite3 *db = nullptr;
    sqlite3_stmt *stmt = nullptr;
    int count = -1;
    const QByteArray text = name.toUtf8();
    if (sqlite3_open_v2(file.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
        sqlite3_prepare_v2(db,
                           "SELECT count(*) FROM Rasse WHERE Rasse LIKE '%' || ?1 || '%' AND Kuerzel IS NOT NULL "
                           "AND Gruppe IS NOT NULL AND Widerruf IS NOT NULL",
                           -1, &stmt, nullptr) == SQLITE_OK &&
        sqlite3_bind_text(stmt, 1, text.constData(), int(text.size()), SQLITE_TRANSIENT) == SQLITE_OK &&
        sqlite3_step(stmt) == SQLITE_ROW)
        count = sqlite3_column_int(stmt, 0);
    sqlite3_finalize(stmt);
    sqlite3_close_v2(db);
    return count;
}

} // namespace

class TestBreedPage : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void typedFiltersNarrowTheList_data();
    void typedFiltersNarrowTheList();
    void everyKeystrokePutsTheListOnItsFirstRow();
    void resetListsEveryBreedAgain();
    void filterMatchingNothingShowsABlankRowWithoutNumber();
    void countIsReadAsItsNumberAndStandsApart();
    void listAndItsCountAreDrawnInOneFrame_data();
    void listAndItsCountAreDrawnInOneFrame();
    void startUpDrawsThePageOnce();
    void failingFilterIsShownAndTheNextKeystrokeTriesAgain();
    void resetOverALockedCatalogueShowsOneFailure();
    void damagedBreedListIsReportedOnce_data();
    void damagedBreedListIsReportedOnce();
    void tabOrderOfThePage();
    void panelFollowsEveryWayOfMoving();
    void nomenclatureIsWrittenAndHandedToTheDesktop();

private:
    std::unique_ptr<TForm1> makeWindow();
    QStringList listed() const;

    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_previousDir;
    TForm1 *m_form = nullptr;
};

void TestBreedPage::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_previousDir = QDir::currentPath();
    QDir::setCurrent(m_dir->path());
    QVERIFY(writeFixture(m_dir->filePath(QStringLiteral("hunde.db")), Catalogue));
}

void TestBreedPage::cleanup() {
    QDir::setCurrent(m_previousDir);
    m_dir.reset();
    QCOMPARE(Application::escapedFailures(), 0);
}

std::unique_ptr<TForm1> TestBreedPage::makeWindow() {
    auto form = std::make_unique<TForm1>();
    form->show();
    if (!QTest::qWaitForWindowExposed(form.get(), waitTime()))
        return nullptr;
    m_form = form.get();
    return form;
}

QStringList TestBreedPage::listed() const {
    Query *query = m_form->ZQueryRasse;
    QStringList names;
    if (!query->isOpen())
        return names;
    const int count = query->recordCount();
    const Field rasse = query->fieldByName(QStringLiteral("Rasse"));
    for (int row = 0; row < count; ++row)
        names << query->valueAt(row, rasse).toString();
    return names;
}

void TestBreedPage::typedFiltersNarrowTheList_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("abbreviation");
    QTest::addColumn<int>("group");    // item of "Filer Gruppe"
    QTest::addColumn<int>("approval"); // item of "Filter zugelassene Rassen"
    QTest::addColumn<QStringList>("expected");

    using L = QStringList;
    QTest::newRow("nothing typed") << ""
                                   << "" << 0 << 0 << AllListed;
    QTest::newRow("contains, any ASCII case")
        << "dackel" << QStringLiteral("") << 0 << 0 << L{QStringLiteral("Dackel"), QStringLiteral("Rauhhaardackel")};
    QTest::newRow("capitals") << "DACKEL" << QStringLiteral("") << 0 << 0
                              << L{QStringLiteral("Dackel"), QStringLiteral("Rauhhaardackel")};
    QTest::newRow("'ö' is not 'Ö'") << "ö"
                                    << "" << 0 << 0 << L{};
    QTest::newRow("'Ö'") << "Ö" << QStringLiteral("") << 0 << 0 << L{QStringLiteral("Österreichische Bracke")};
    QTest::newRow("'%' lets everything through") << "%"
                                                 << "" << 0 << 0 << AllListed;
    QTest::newRow("'_' is any one character") << "_eag" << QStringLiteral("") << 0 << 0 << L{QStringLiteral("Beagle")};
    QTest::newRow("apostrophe") << "'" << QStringLiteral("") << 0 << 0 << L{QStringLiteral("O'Brien \"Setter\"")};
    QTest::newRow("quotation mark") << "\"S" << QStringLiteral("") << 0 << 0 << L{QStringLiteral("O'Brien \"Setter\"")};
    QTest::newRow("abbreviation contains")
        << "" << QStringLiteral("d") << 0 << 0
        << L{QStringLiteral("Dackel"), QStringLiteral("Deutsch Drahthaar"), QStringLiteral("Rauhhaardackel")};
    QTest::newRow("group by prefix") << "" << QStringLiteral("") << 2 << 0
                                     << L{QStringLiteral("Beagle"), QStringLiteral("Österreichische Bracke")};
    QTest::newRow("group Erdhunde") << "" << QStringLiteral("") << 6 << 0
                                    << L{QStringLiteral("Dackel"), QStringLiteral("Rauhhaardackel")};
    QTest::newRow("approved by the ZUBK: ends in N or n")
        << "" << QStringLiteral("") << 0 << 1
        << L{QStringLiteral("Dackel"), QStringLiteral("Deutsch Drahthaar"), QStringLiteral("O'Brien \"Setter\""),
             QStringLiteral("Rauhhaardackel")};
    QTest::newRow("until revoked: ends in Y or y")
        << "" << QStringLiteral("") << 0 << 2
        << L{QStringLiteral("50% Pointer"), QStringLiteral("Beagle"), QStringLiteral("Österreichische Bracke")};
    QTest::newRow("all four at once") << "e" << QStringLiteral("5") << 1 << 2 << L{QStringLiteral("50% Pointer")};
}

void TestBreedPage::typedFiltersNarrowTheList() {
    QFETCH(QString, name);
    QFETCH(QString, abbreviation);
    QFETCH(int, group);
    QFETCH(int, approval);
    QFETCH(QStringList, expected);

    auto form = makeWindow();
    QVERIFY(form);
    BreedPage *page = form->TabSheet2;
    type(page->Edit2, name);
    type(page->Edit4, abbreviation);
    page->ComboBox1->setCurrentIndex(group);
    page->ComboBox2->setCurrentIndex(approval);

    QCOMPARE(listed(), expected);
    // The list and its count show the same rows.
    QTRY_COMPARE_WITH_TIMEOUT(page->Label9->text(), QString::number(expected.size()), waitTime());
    QCOMPARE(page->DBGrid1->model()->rowCount(), qMax(1, int(expected.size())));
}

void TestBreedPage::everyKeystrokePutsTheListOnItsFirstRow() {
    auto form = makeWindow();
    QVERIFY(form);
    BreedPage *page = form->TabSheet2;
    Query *query = form->ZQueryRasse;
    int opened = 0;
    connect(query, &Query::resultChanged, this, [&] { opened += query->isOpen(); });

    for (const QString &keys : {QStringLiteral("a"), QStringLiteral("c")}) {
        query->recordCount();
        query->moveTo(1);
        QCOMPARE(query->recordNo(), 2);
        type(page->Edit2, keys);
        QCOMPARE(query->recordNo(), 1);
        QCOMPARE(page->DBGrid1->currentIndex().row(), 0);
    }
    QCOMPARE(opened, 2);
    QCOMPARE(listed(), (QStringList{QStringLiteral("Dackel"), QStringLiteral("Rauhhaardackel"),
                                    QStringLiteral("Österreichische Bracke")}));
    // A keystroke that removes a character runs the query as well.
    QTest::keyClick(page->Edit2, Qt::Key_Backspace);
    QCOMPARE(opened, 3);
    QCOMPARE(listed().size(), 5);
}

void TestBreedPage::resetListsEveryBreedAgain() {
    auto form = makeWindow();
    QVERIFY(form);
    BreedPage *page = form->TabSheet2;
    Query *query = form->ZQueryRasse;
    int opened = 0;
    connect(query, &Query::resultChanged, this, [&] { opened += query->isOpen(); });

    // Already reset: the click runs the query exactly once.
    QTest::mouseClick(page->Button2, Qt::LeftButton);
    QCOMPARE(opened, 1);
    QCOMPARE(listed(), AllListed);

    type(page->Edit2, QStringLiteral("ac"));
    type(page->Edit4, QStringLiteral("D"));
    page->ComboBox1->setCurrentIndex(6);
    page->ComboBox2->setCurrentIndex(1);
    QCOMPARE(listed(), (QStringList{QStringLiteral("Dackel"), QStringLiteral("Rauhhaardackel")}));
    query->moveTo(1);

    QTest::mouseClick(page->Button2, Qt::LeftButton);
    QCOMPARE(page->Edit2->text(), QString());
    QCOMPARE(page->Edit4->text(), QString());
    QCOMPARE(page->ComboBox1->currentText(), QStringLiteral("kein Filter"));
    QCOMPARE(page->ComboBox2->currentText(), QStringLiteral("kein Filter"));
    QCOMPARE(listed(), AllListed);
    QCOMPARE(query->recordNo(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(page->Label9->text(), QStringLiteral("7"), waitTime());
}

void TestBreedPage::filterMatchingNothingShowsABlankRowWithoutNumber() {
    auto form = makeWindow();
    QVERIFY(form);
    BreedPage *page = form->TabSheet2;
    DBGrid *grid = page->DBGrid1;
    auto numberCell = [grid] {
        // The "Nr." cell of the first row, in the grid's own coordinates.
        const int top = grid->verticalHeader()->sectionViewportPosition(0) + grid->viewport()->y();
        return QRect(grid->indicatorWidth() + grid->frameWidth(), top, grid->fixedColumnWidth(),
                     grid->verticalHeader()->sectionSize(0));
    };
    QVERIFY(hasDrawing(grid->grab().toImage(), numberCell())); // "1": the cell shows what is drawn in it

    type(page->Edit2, QStringLiteral("zzz"));
    QCOMPARE(grid->model()->rowCount(), 1);
    QVERIFY(!hasDrawing(grid->grab().toImage(), numberCell()));
    QTRY_COMPARE_WITH_TIMEOUT(page->Label9->text(), QStringLiteral("0"), waitTime());
}

void TestBreedPage::countIsReadAsItsNumberAndStandsApart() {
    auto form = makeWindow();
    QVERIFY(form);
    QLabel *count = form->TabSheet2->Label9;
    auto *caption = form->findChild<QLabel *>(QStringLiteral("Label8"));
    QTRY_COMPARE_WITH_TIMEOUT(count->text(), QStringLiteral("7"), waitTime());
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(count);
    QVERIFY(accessible);
    QCOMPARE(accessible->text(QAccessible::Name), QStringLiteral("7"));

    // Whatever the font, the number starts clear of its caption's text, here and in a larger window.
    for (const QSize size : {form->size(), form->size() + QSize(300, 200)}) {
        form->resize(size);
        QTRY_VERIFY_WITH_TIMEOUT(count->geometry().left() >
                                     caption->x() + caption->fontMetrics().horizontalAdvance(caption->text()),
                                 waitTime());
    }
}

void TestBreedPage::listAndItsCountAreDrawnInOneFrame_data() {
    QTest::addColumn<int>("breeds");
    QTest::addColumn<bool>("keystroke");

    // Short lists are read whole before they are drawn; long ones are longer than what is read before drawing.
    QTest::newRow("start-up, short list") << 0 << false;
    QTest::newRow("start-up, long list") << 20000 << false;
    QTest::newRow("keystroke, short list") << 0 << true;
    QTest::newRow("keystroke, long list") << 20000 << true;
}

void TestBreedPage::listAndItsCountAreDrawnInOneFrame() {
    QFETCH(int, breeds);
    QFETCH(bool, keystroke);
    const QString file = m_dir->filePath(QStringLiteral("hunde.db"));
    if (breeds > 0) {
        QVERIFY(writeFixture(file, QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 100 UNION ALL SELECT i + 1 FROM n "
                                                  "WHERE i < %1) INSERT INTO Rasse SELECT i, 'Rasse ' || i, i, 'R', "
                                                  "'Erdhunde', 'N', NULL, NULL FROM n;")
                                       .arg(breeds + 99)));
    }
    // A blinking text cursor draws frames of its own, however slow the machine.
    const int flashTime = QApplication::cursorFlashTime();
    QApplication::setCursorFlashTime(0);
    const auto restoreFlashTime = qScopeGuard([flashTime] { QApplication::setCursorFlashTime(flashTime); });

    auto form = std::make_unique<TForm1>();
    m_form = form.get();
    BreedPage *page = form->TabSheet2;
    std::optional<FrameRecorder> recorder;
    auto record = [&] {
        recorder.emplace(form.get(), page->Label9);
        recorder->listFilter = [page] { return page->Edit2->text(); };
    };
    if (!keystroke)
        record();
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get(), waitTime()));
    QVERIFY(settle());
    if (keystroke) {
        page->Edit2->setFocus();
        QVERIFY(settle());
        QCOMPARE(page->Label9->text(), QString::number(breedsNamed(file, QString())));
        record();
        // "s" keeps every numbered breed of the long list, and three of the others.
        QTest::keyClick(page->Edit2, Qt::Key_S);
        QVERIFY(settle());
        QCOMPARE(page->Label9->text(), QString::number(breedsNamed(file, QStringLiteral("s"))));
    }

    // Every frame that shows the list shows the count of what it lists, from the first one on; start-up and a
    // keystroke draw list and count in one frame.
    QStringList drawn;
    for (const FrameRecorder::Frame &frame : recorder->frames)
        drawn << frame.painted.join(u',');
    QVERIFY2(!recorder->frames.isEmpty() && recorder->frames.first().painted.contains(QStringLiteral("DBGrid1")),
             qPrintable(drawn.join(QLatin1String(" | "))));
    for (const FrameRecorder::Frame &frame : recorder->frames) {
        if (frame.painted.contains(QStringLiteral("DBGrid1")))
            QCOMPARE(frame.count, QString::number(breedsNamed(file, frame.listFilter)));
    }
    // Nothing is drawn again once list and count are there: not the page as the window settles, not the list's scroll
    // bar once it has laid out its rows.
    QVERIFY2(recorder->frames.size() == 1, qPrintable(drawn.join(QLatin1String(" | "))));
}

// Counts how often a widget is painted whole.
class WholePaints final : public QObject {
public:
    explicit WholePaints(QWidget *widget)
        : m_widget(widget) {
        widget->installEventFilter(this);
    }
    int count = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (watched == m_widget && event->type() == QEvent::Paint &&
            static_cast<QPaintEvent *>(event)->region().contains(m_widget->rect()))
            ++count;
        return false;
    }

private:
    QWidget *m_widget;
};

// The page is drawn once at start-up: the layouts settling after the first frame, with nothing moved, drew it whole
// three more times.
void TestBreedPage::startUpDrawsThePageOnce() {
    auto form = std::make_unique<TForm1>();
    m_form = form.get();
    const WholePaints page(form->TabSheet2);
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get(), waitTime()));
    QVERIFY(settle());
    QTRY_COMPARE_WITH_TIMEOUT(form->TabSheet2->Label9->text(), QStringLiteral("7"), waitTime());
    QVERIFY(settle());
    QCOMPARE(page.count, 1);
}

void TestBreedPage::failingFilterIsShownAndTheNextKeystrokeTriesAgain() {
    auto form = makeWindow();
    QVERIFY(form);
    BreedPage *page = form->TabSheet2;
    QTRY_COMPARE_WITH_TIMEOUT(page->Label9->text(), QStringLiteral("7"), waitTime());
    const QString file = m_dir->filePath(QStringLiteral("hunde.db"));
    QVERIFY(writeFixture(file, QStringLiteral("ALTER TABLE Rasse RENAME TO Alt;")));

    DialogAnswerer answerer;
    type(page->Edit2, QStringLiteral("d"));
    QTRY_COMPARE_WITH_TIMEOUT(answerer.texts, QStringList{QStringLiteral("SQL Error: SQL logic error.")}, waitTime());
    QVERIFY(!form->ZQueryRasse->isOpen());
    QCOMPARE(page->DBGrid1->model()->rowCount(), 0);
    QVERIFY(form->isVisible());

    QVERIFY(writeFixture(file, QStringLiteral("ALTER TABLE Alt RENAME TO Rasse;")));
    type(page->Edit2, QStringLiteral("a"));
    QCOMPARE(listed(), (QStringList{QStringLiteral("Dackel"), QStringLiteral("Rauhhaardackel")}));
    QVERIFY(settle());
    QCOMPARE(answerer.texts.size(), 1);
}

void TestBreedPage::resetOverALockedCatalogueShowsOneFailure() {
    auto form = makeWindow();
    QVERIFY(form);
    BreedPage *page = form->TabSheet2;
    type(page->Edit2, QStringLiteral("ac"));
    type(page->Edit4, QStringLiteral("D"));
    page->ComboBox1->setCurrentIndex(6);
    page->ComboBox2->setCurrentIndex(1);
    // Counted: every row is in, and the list holds no read of the file open.
    QTRY_COMPARE_WITH_TIMEOUT(page->Label9->text(), QStringLiteral("2"), waitTime());

    // Another program holds the catalogue locked: each of the click's runs of the list would fail.
    sqlite3 *otherProgram = nullptr;
    QCOMPARE(sqlite3_open(m_dir->filePath(QStringLiteral("hunde.db")).toUtf8().constData(), &otherProgram), SQLITE_OK);
    QCOMPARE(sqlite3_exec(otherProgram, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    DialogAnswerer answerer;
    QTest::mouseClick(page->Button2, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(answerer.texts, QStringList{QStringLiteral("SQL Error: database is locked.")},
                              waitTime());
    QVERIFY(settle());
    QCOMPARE(answerer.texts.size(), 1);
    // The click ended with its first failure: the filters after it are as they were.
    QCOMPARE(page->Edit2->text(), QString());
    QCOMPARE(page->Edit4->text(), QStringLiteral("D"));
    QCOMPARE(page->ComboBox2->currentIndex(), 1);

    sqlite3_exec(otherProgram, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close_v2(otherProgram);
    QTest::mouseClick(page->Button2, Qt::LeftButton);
    QCOMPARE(listed(), AllListed);
    QCOMPARE(answerer.texts.size(), 1);
}

void TestBreedPage::damagedBreedListIsReportedOnce_data() {
    QTest::addColumn<ListDamage>("damage");
    QTest::addColumn<int>("breeds");
    QTest::addColumn<int>("damagedRow"); // in the order of the names, which is the order of the row ids here

    // Start-up reads the first row before the window is shown and the rest for the count once it is; a keystroke reads
    // 2000 rows before the list is drawn and the rest for the count.
    QTest::newRow("leaf page garbage, among the rows read before drawing") << ListDamage::LeafGarbage << 600 << 300;
    QTest::newRow("interior page pointing beyond the file, among the rows read before drawing")
        << ListDamage::ChildBeyondTheFile << 600 << 300;
    QTest::newRow("leaf page garbage, reached only by the count") << ListDamage::LeafGarbage << 3000 << 2500;
    QTest::newRow("interior page pointing beyond the file, reached only by the count")
        << ListDamage::ChildBeyondTheFile << 3000 << 2500;
}

// A page under the breed list that cannot be read is the engine's failure, reported once for each run of the list:
// at start-up, and again for a keystroke whose filter reaches it. The list holds the breeds read before the damage
// and the count says how many those are; moving through the list, held keys included, reads nothing more and reports
// nothing more. A filter that lists only intact rows lists them without a word.
void TestBreedPage::damagedBreedListIsReportedOnce() {
    QFETCH(ListDamage, damage);
    QFETCH(int, breeds);
    QFETCH(int, damagedRow);
    const QString file = m_dir->filePath(QStringLiteral("hunde.db"));
    QVERIFY(QFile::remove(file));
    QVERIFY(writeIndexedBreeds(file, breeds));
    const int intact = damageBreedList(file, damage, damagedRow);
    QVERIFY(intact > 100 && intact <= damagedRow);
    const QStringList malformed{QStringLiteral("SQL Error: database disk image is malformed.")};

    DialogAnswerer answerer;
    auto form = makeWindow();
    QVERIFY(form);
    BreedPage *page = form->TabSheet2;
    Query *query = form->ZQueryRasse;
    DBGrid *grid = page->DBGrid1;
    QTRY_COMPARE_WITH_TIMEOUT(answerer.texts, malformed, waitTime());
    QVERIFY(form->isVisible());
    QVERIFY(query->isOpen());
    QVERIFY(query->allFetched());
    QCOMPARE(query->fetchedCount(), intact);
    QCOMPARE(page->Label9->text(), QString::number(intact));
    const Field rasse = query->fieldByName(QStringLiteral("Rasse"));
    QCOMPARE(query->valueAt(intact - 1, rasse).toString(), QStringLiteral("Rasse %1").arg(intact, 5, 10, QChar(u'0')));

    // To the end of the list and on, with a held key.
    QTest::mouseClick(page->DBNavigator1->button(DBNavigator::Last), Qt::LeftButton);
    grid->setFocus();
    for (int i = 0; i < 20; ++i) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier, QString(), true);
        QApplication::sendEvent(grid, &press);
    }
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Down, Qt::NoModifier);
    QApplication::sendEvent(grid, &release);
    QVERIFY(settle());
    QCOMPARE(query->recordNo(), intact);
    QCOMPARE(grid->model()->rowCount(), intact);
    QVERIFY(!grid->model()->canFetchMore({}));
    QCOMPARE(answerer.texts, malformed);

    // Only breeds before the damage.
    page->Edit2->setText(QStringLiteral("Rasse 000"));
    QVERIFY(settle());
    QCOMPARE(answerer.texts, malformed);
    QCOMPARE(grid->model()->rowCount(), 99);
    QCOMPARE(page->Label9->text(), QStringLiteral("99"));

    // Every breed again, one keystroke: one more report, and the list as far as it could be read.
    QTest::keyClick(page->Edit2, Qt::Key_A, Qt::ControlModifier);
    type(page->Edit2, QStringLiteral("R"));
    QTRY_COMPARE_WITH_TIMEOUT(answerer.texts, malformed + malformed, waitTime());
    QVERIFY(settle());
    QCOMPARE(answerer.texts, malformed + malformed);
    if (intact >= 2000) {
        QCOMPARE(query->fetchedCount(), intact);
        QCOMPARE(page->Label9->text(), QString::number(intact));
    } else {
        // The rows that come before the list is drawn are its first run: without them there is no list.
        QVERIFY(!query->isOpen());
        QCOMPARE(grid->model()->rowCount(), 0);
    }
    QVERIFY(form->isVisible());
}

void TestBreedPage::tabOrderOfThePage() {
    auto form = makeWindow();
    QVERIFY(form);
    BreedPage *page = form->TabSheet2;
    QStringList order;
    QWidget *widget = page->DBGrid1;
    widget->setFocus();
    QTRY_VERIFY_WITH_TIMEOUT(widget->hasFocus(), waitTime());
    for (int i = 0; i < 10; ++i) {
        order << widget->objectName();
        widget = widget->nextInFocusChain();
        while (!(widget->focusPolicy() & Qt::TabFocus) || !widget->isVisibleTo(page) || !page->isAncestorOf(widget))
            widget = widget->nextInFocusChain();
    }
    QCOMPARE(order, (QStringList{QStringLiteral("DBGrid1"), QStringLiteral("Edit2"), QStringLiteral("DBComboBox1"),
                                 QStringLiteral("DBCheckBox1"), QStringLiteral("Button1"), QStringLiteral("ComboBox1"),
                                 QStringLiteral("ComboBox2"), QStringLiteral("Edit4"), QStringLiteral("Button2"),
                                 QStringLiteral("DBGrid1")}));
}

namespace {

// Receives what the program asks the desktop to open, instead of a real viewer.
class OpenRequests : public QObject {
    Q_OBJECT
public:
    OpenRequests() { QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "open"); }
    ~OpenRequests() override { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }
    QList<QUrl> urls;
public slots:
    void open(const QUrl &url) { urls << url; }
};

QByteArray pngOf(QSize size) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace

void TestBreedPage::panelFollowsEveryWayOfMoving() {
    {
        // Beagle gets a picture behind a header, Dackel a bare one; the others have none.
        sqlite3 *db = nullptr;
        QCOMPARE(sqlite3_open(m_dir->filePath(QStringLiteral("hunde.db")).toUtf8().constData(), &db), SQLITE_OK);
        sqlite3_stmt *stmt = nullptr;
        sqlite3_prepare_v2(db, "UPDATE Rasse SET Image = ? WHERE ID = ?", -1, &stmt, nullptr);
        const QByteArray bare = pngOf({40, 30});
        const QByteArray headed = QByteArray::fromHex("03000000") + "png" + pngOf({30, 40});
        for (const auto &[bytes, id] : {std::pair{headed, 3}, std::pair{bare, 1}}) {
            sqlite3_bind_blob(stmt, 1, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
            sqlite3_bind_int(stmt, 2, id);
            QCOMPARE(sqlite3_step(stmt), SQLITE_DONE);
            sqlite3_reset(stmt);
        }
        sqlite3_finalize(stmt);
        sqlite3_close(db);
    }
    auto form = makeWindow();
    QVERIFY(form);
    BreedPage *page = form->TabSheet2;
    auto shown = [page] {
        return QStringLiteral("%1|%2|%3")
            .arg(page->DBComboBox1->currentText())
            .arg(int(page->DBCheckBox1->checkState()))
            .arg(page->DBImage1->pictureSize().isEmpty() ? QStringLiteral("-")
                                                         : QStringLiteral("%1x%2")
                                                               .arg(page->DBImage1->pictureSize().width())
                                                               .arg(page->DBImage1->pictureSize().height()));
    };
    // "50% Pointer": no picture, approved until revoked.
    QCOMPARE(shown(), QStringLiteral("Vorstehhunde|2|-"));
    // The arrow key in the list.
    QTRY_COMPARE_WITH_TIMEOUT(page->Label9->text(), QStringLiteral("7"), waitTime()); // the list has taken in its rows
    page->DBGrid1->setFocus();
    QTest::keyClick(page->DBGrid1, Qt::Key_Down);
    QTRY_COMPARE_WITH_TIMEOUT(shown(), QStringLiteral("Jagende Hunde|2|30x40"), waitTime());
    // The navigator.
    QTest::mouseClick(page->DBNavigator1->button(DBNavigator::Next), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(shown(), QStringLiteral("Erdhunde|0|40x30"), waitTime());
    // The mouse, on the last row: a group that is not one of the items selects nothing.
    const QRect last = page->DBGrid1->visualRect(page->DBGrid1->model()->index(6, 1));
    QTest::mouseClick(page->DBGrid1->viewport(), Qt::LeftButton, {}, last.center());
    QCOMPARE(form->ZQueryRasse->recordNo(), 7);
    QCOMPARE(shown(), QStringLiteral("|2|-"));
    // Clicking the check box changes nothing.
    QTest::mouseClick(page->DBCheckBox1, Qt::LeftButton);
    QCOMPARE(page->DBCheckBox1->checkState(), Qt::Checked);
    // A filter that lists nothing leaves the panel empty.
    type(page->Edit2, QStringLiteral("zzz"));
    QCOMPARE(shown(), QStringLiteral("|1|-"));
}

void TestBreedPage::nomenclatureIsWrittenAndHandedToTheDesktop() {
    const QByteArray document = "%PDF-1.4\n" + QByteArray(5000, '\0') + "%%EOF";
    QVERIFY(writeFixture(
        m_dir->filePath(QStringLiteral("hunde.db")),
        QStringLiteral("UPDATE Rasse SET Nomen = x'%1' WHERE ID = 1;").arg(QString::fromLatin1(document.toHex()))));
    auto form = makeWindow();
    QVERIFY(form);
    BreedPage *page = form->TabSheet2;
    type(page->Edit2, QStringLiteral("Dackel"));
    QCOMPARE(form->ZQueryRasse->text(QStringLiteral("Rasse")), QStringLiteral("Dackel"));

    const QString path = QCoreApplication::applicationDirPath() + QStringLiteral("/temp/Nomenklatur_FCI_148.pdf");
    QFile::remove(path);
    OpenRequests requests;
    QTest::mouseClick(page->Button1, Qt::LeftButton);
    QCOMPARE(requests.urls, QList<QUrl>{QUrl::fromLocalFile(path)});
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), document);
    file.close();
    QFile::remove(path);
}

int main(int argc, char **argv) {
    Application app(argc, argv);
    TestBreedPage test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_breed_page.moc"
