#pragma once

// The bare window that start-up is compared with, built where the breed page's controls stand in the real window;
// the layout passes to a child process as numbers on its command line.

#include "PaintObservers.h"
#include "TextColumns.h"
#include "WindowBenchSupport.h"

#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QPainter>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlQueryModel>
#include <QStringList>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>
#include <QWidget>

#include <stdexcept>
#include <vector>

namespace bench {

// Where the breed page's controls stand in a real main window, so that the bare window draws the same areas.
struct PageLayout {
    QSize window;
    QRect list, count, picture, check;
    QRect fields[2], choices[2];
    std::vector<QRect> buttons; // the navigator's ten
};

// The layout as numbers on a command line, for a child process that must not build a main window to learn it.
inline QString layoutText(const PageLayout &layout) {
    QStringList numbers{QString::number(layout.window.width()), QString::number(layout.window.height())};
    std::vector<QRect> rects{layout.list,      layout.count,     layout.picture,    layout.check,
                             layout.fields[0], layout.fields[1], layout.choices[0], layout.choices[1]};
    rects.insert(rects.end(), layout.buttons.begin(), layout.buttons.end());
    for (const QRect &rect : rects)
        numbers << QString::number(rect.x()) << QString::number(rect.y()) << QString::number(rect.width())
                << QString::number(rect.height());
    return numbers.join(QLatin1Char(','));
}

inline PageLayout layoutFromText(const QString &text) {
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

} // namespace bench
