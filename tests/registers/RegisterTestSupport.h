#pragma once

// What the tests of the two register pages share: a daten.db of their own, a second connection that reads the file
// back (or plays another program that locks it), a user who types and clicks, and one who answers the dialogs.

#include "app/TForm1.h"
#include "data/DataTestSupport.h"
#include "support/Fixture.h"
#include "support/Waiting.h"
#include "support/WidgetTestSupport.h"
#include "widgets/DBGrid.h"

#include <QAbstractButton>
#include <QApplication>
#include <QHeaderView>
#include <QMessageBox>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QtTest>
#include <memory>

namespace registers {

// The declared types decide how values are shown and written, so the fixture lets a test choose some of them.
struct Schema {
    QString vornameType = QStringLiteral("VARCHAR(40)");
    QString jagdscheinType = QStringLiteral("BOOLEAN");
};

// Judges and addresses as another program keeps them: a small "m", a name that contains another, a row without a
// name, and NULLs. Every column written by an UPDATE of Richter leaves its name in Written, so a test sees exactly
// which columns a post wrote.
inline QString registerDatabase(const Schema &schema = {}) {
    QString sql = QStringLiteral(R"(
        CREATE TABLE Richter (ID INTEGER PRIMARY KEY, Name VARCHAR(40), Vorname VARCHAR(40), Verein VARCHAR(80),
                              Telefon VARCHAR(30), Email VARCHAR(80));
        INSERT INTO Richter VALUES (1, 'Müller', 'Hans', 'JGV Nord', '0711 1', 'hans@example.org');
        INSERT INTO Richter VALUES (2, 'Obermüller', 'Eva', 'JGV Süd', '0711 2', NULL);
        INSERT INTO Richter VALUES (3, 'Abel', 'Karl', NULL, NULL, NULL);
        INSERT INTO Richter VALUES (4, NULL, 'Ohne Name', 'JGV Ost', NULL, NULL);
        INSERT INTO Richter VALUES (5, 'Müller', 'Anna', 'JGV West', '0711 5', NULL);
        INSERT INTO Richter VALUES (6, 'mücke', 'Lea', NULL, NULL, NULL);
        CREATE TABLE Written (Col TEXT);
    )");
    for (const char *column : {"ID", "Name", "Vorname", "Verein", "Telefon", "Email"})
        sql += QStringLiteral("CREATE TRIGGER Written%1 AFTER UPDATE OF %1 ON Richter "
                              "BEGIN INSERT INTO Written VALUES ('%1'); END;")
                   .arg(QLatin1String(column));
    sql += QStringLiteral(R"(
        CREATE TABLE Adressen (ID INTEGER PRIMARY KEY, Name VARCHAR(40), Vorname %1, Strasse VARCHAR(80),
                               PLZ VARCHAR(10), Ort VARCHAR(60), Land VARCHAR(40) DEFAULT 'Deutschland',
                               Telefon VARCHAR(30), Mobil VARCHAR(30), EMail VARCHAR(80), Jagdschein %2,
                               Jagdscheinnummer VARCHAR(30));
        INSERT INTO Adressen VALUES (1, 'Müller', 'Hans', 'Hauptstr. 1', '70173', 'Stuttgart', 'Deutschland',
                                     '0711 1', NULL, NULL, 'Y', 'J-1');
        INSERT INTO Adressen VALUES (2, 'Obermüller', NULL, NULL, NULL, 'Wien', 'Österreich', NULL, NULL, NULL,
                                     NULL, NULL);
        INSERT INTO Adressen VALUES (3, 'Abel', 'Karl', NULL, NULL, NULL, NULL, '0711 3', NULL, NULL, 'N', NULL);
        INSERT INTO Adressen VALUES (4, NULL, 'Ohne Name', NULL, NULL, NULL, NULL, NULL, NULL, NULL, 'Y', NULL);
    )")
               .arg(schema.vornameType, schema.jagdscheinType);
    return sql;
}

// Every row the statement reads from the file through a connection of its own, columns joined by "|", NULL as NULL.
inline QStringList fileRows(const QString &fileName, const QString &sql) {
    QStringList rows;
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(fileName.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt *stmt = nullptr;
        if (sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &stmt, nullptr) == SQLITE_OK) {
            while (sqlite3_step(stmt) == SQLITE_ROW) {
                QStringList columns;
                for (int c = 0; c < sqlite3_column_count(stmt); ++c) {
                    const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(stmt, c));
                    columns << (text ? QString::fromUtf8(text) : QStringLiteral("NULL"));
                }
                rows << columns.join(QLatin1Char('|'));
            }
        } else {
            rows << QStringLiteral("cannot read: %1").arg(QString::fromUtf8(sqlite3_errmsg(db)));
        }
        sqlite3_finalize(stmt);
    }
    sqlite3_close_v2(db);
    return rows;
}

// Answers the program's dialogs as a user would: every failure with OK, keeping its message's first line, and every
// delete confirmation with the answer set, keeping what it asked.
class DialogAnswerer : public QObject {
public:
    enum class Answer { Ok, Cancel, Escape };

    explicit DialogAnswerer(Answer confirmation = Answer::Ok)
        : m_confirmation(confirmation) {
        connect(&m_timer, &QTimer::timeout, this, [this] { answer(); });
        m_timer.start(5);
    }

    QStringList failures;
    QStringList confirmations; // title, text, icon, buttons, default button
    QStringList shown;         // "failure" or "confirmation", in the order they came

private:
    void answer() {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        if (box->objectName() == QLatin1String("ConfirmDialog")) {
            shown << QStringLiteral("confirmation");
            QStringList buttons;
            for (QAbstractButton *button : box->buttons())
                buttons << button->text();
            buttons.sort();
            confirmations << QStringLiteral("%1 / %2 / %3 / %4 / %5")
                                 .arg(box->windowTitle(), box->text())
                                 .arg(box->icon() == QMessageBox::Question ? QStringLiteral("question")
                                                                           : QStringLiteral("other icon"))
                                 .arg(buttons.join(QLatin1Char(',')),
                                      box->defaultButton() ? box->defaultButton()->text() : QString());
            if (m_confirmation == Answer::Escape)
                QTest::keyClick(box, Qt::Key_Escape);
            else
                box->button(m_confirmation == Answer::Ok ? QMessageBox::Ok : QMessageBox::Cancel)->click();
            return;
        }
        shown << QStringLiteral("failure");
        failures << box->text().section(QLatin1Char('\n'), 0, 0);
        box->button(QMessageBox::Ok)->click();
    }

    Answer m_confirmation;
    QTimer m_timer;
};

// Types text into whatever has the keyboard focus, one character at a time with real key events, umlauts included.
inline void typeKeys(const QString &text) {
    for (const QChar ch : text) {
        QWidget *target = QApplication::focusWidget();
        QTest::sendKeyEvent(QTest::Press, target, Qt::Key_unknown, QString(ch), Qt::NoModifier);
        QTest::sendKeyEvent(QTest::Release, target, Qt::Key_unknown, QString(ch), Qt::NoModifier);
    }
}

inline void pressKey(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(QApplication::focusWidget(), key, modifiers);
}

// The cell of the program-drawn number column in a row, in the grid's own coordinates.
inline QRect numberCell(hunde::DBGrid *grid, int row) {
    QHeaderView *rows = grid->verticalHeader();
    return QRect(grid->frameWidth() + grid->indicatorWidth(),
                 grid->viewport()->y() + rows->sectionViewportPosition(row), grid->fixedColumnWidth(),
                 rows->sectionSize(row));
}

// The names of the tab chain from a widget on, as far as the widgets inside the page take the focus by Tab.
inline QStringList tabChain(QWidget *page, QWidget *start, int length) {
    QStringList names;
    QWidget *widget = start;
    for (int i = 0; i < length; ++i) {
        names << widget->objectName();
        widget = widget->nextInFocusChain();
        while (!(widget->focusPolicy() & Qt::TabFocus) || !widget->isVisibleTo(page) || !page->isAncestorOf(widget))
            widget = widget->nextInFocusChain();
    }
    return names;
}

inline void clickCell(hunde::DBGrid *grid, int row, int column) {
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                      grid->visualRect(grid->model()->index(row, column)).center());
}

// The main window with the register tabs, in a folder of its own that holds hunde.db and daten.db.
class RegisterWindow {
public:
    explicit RegisterWindow(const Schema &schema = {}) {
        QVERIFY(m_dir.isValid());
        m_previousDir = QDir::currentPath();
        QDir::setCurrent(m_dir.path());
        QVERIFY(writeFixture(m_dir.filePath(QStringLiteral("hunde.db")), numberedBreeds(2)));
        QVERIFY(writeFixture(datenFile(), registerDatabase(schema)));
        form = std::make_unique<hunde::TForm1>(true);
        form->show();
        QVERIFY(QTest::qWaitForWindowActive(form.get(), waitTime()));
        ready = true;
    }
    ~RegisterWindow() {
        form.reset();
        QDir::setCurrent(m_previousDir);
    }
    RegisterWindow(const RegisterWindow &) = delete;
    RegisterWindow &operator=(const RegisterWindow &) = delete;

    // The headless platform, unlike a desktop, leaves no window active when a dialog closes: a user's next
    // keystroke goes to the main window again.
    bool reactivate() {
        form->activateWindow();
        return QTest::qWaitForWindowActive(form.get(), waitTime());
    }

    QString datenFile() const { return m_dir.filePath(QStringLiteral("daten.db")); }

    // Switches pages as a user does, by clicking the page's tab.
    void clickTab(const QString &caption) {
        QTabBar *bar = form->PageControl1->tabBar();
        for (int i = 0; i < bar->count(); ++i) {
            if (bar->tabText(i) == caption && bar->isTabVisible(i))
                QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(i).center());
        }
    }

    template <class T> T *find(const char *name) const { return form->findChild<T *>(QLatin1String(name)); }

    std::unique_ptr<hunde::TForm1> form;
    bool ready = false;

private:
    QTemporaryDir m_dir;
    QString m_previousDir;
};

} // namespace registers
