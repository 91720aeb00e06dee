#pragma once

// The bare program that a keystroke on the breed page is compared with.

#include "TextColumns.h"
#include "WindowBenchSupport.h"
#include "app/TForm1.h"
#include "breeds/BreedPage.h"
#include "data/Connection.h"
#include "data/Sqlite.h"
#include "widgets/DBGrid.h"
#include "widgets/DBImage.h"

#include <sqlite3.h>

#include <QAbstractTableModel>
#include <QBuffer>
#include <QHeaderView>
#include <QImage>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QTableView>
#include <QWidget>

#include <stdexcept>
#include <vector>

namespace bench {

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

} // namespace bench
