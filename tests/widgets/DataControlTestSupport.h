#pragma once

// What the tests of the data-aware controls share: a breed table in a file of its own, read through a query as the
// detail panel reads it; the failures the program reports, collected; and the picture view on a panel of its own
// colour.

#include "data/Connection.h"
#include "data/DataSource.h"
#include "data/Guard.h"
#include "data/Query.h"
#include "support/Fixture.h"
#include "widgets/DBImage.h"

#include <QBuffer>
#include <QPainter>
#include <QTemporaryDir>
#include <QtTest>

namespace controltest {

using namespace hunde;

inline const QStringList Groups{QStringLiteral("Vorstehhunde"),        QStringLiteral("Jagende Hunde"),
                                QStringLiteral("Stöberhunde"),         QStringLiteral("Schweißhunde"),
                                QStringLiteral("Apportierende Hunde"), QStringLiteral("Erdhunde"),
                                QStringLiteral("keine Zuuordnung")};

inline const QColor PanelColor(0, 200, 0);
inline const QColor TopColor(255, 0, 0);
inline const QColor BottomColor(0, 0, 255);

inline QStringList failures;
inline void recordFailure(const QString &message) {
    failures << message;
}

inline QString blobLiteral(const QByteArray &bytes) {
    return QStringLiteral("X'%1'").arg(QString::fromLatin1(bytes.toHex()));
}

// Top half one colour, bottom half another, so a picture drawn upside down or stretched the wrong way shows.
inline QByteArray pngFile(QSize size) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(TopColor);
    QPainter(&image).fillRect(0, size.height() / 2, size.width(), size.height() - size.height() / 2, BottomColor);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return buffer.data();
}

// One stored row of the breed table, as SQL literals.
struct Breed {
    QString gruppe = QStringLiteral("NULL");
    QString widerruf = QStringLiteral("NULL");
    QString image = QStringLiteral("NULL");
};

// A breed table in a file of its own, read through a query as the detail panel reads it. The declared types of the
// bound columns are the fixture's choice, since they decide how the values are shown.
struct Catalogue {
    Catalogue(const QString &file, const QList<Breed> &breeds, bool readOnly = true,
              const QString &gruppeType = QStringLiteral("VARCHAR(40)"),
              const QString &widerrufType = QStringLiteral("BOOLEAN"))
        : fileName(file)
        , connection(QStringLiteral("ZConnection1"), file)
        , query(QStringLiteral("ZQueryRasse"), &connection, readOnly)
        , source(QStringLiteral("DSourceRassen"), &query) {
        QString sql = QStringLiteral("CREATE TABLE Rasse (ID INTEGER PRIMARY KEY, Rasse VARCHAR(80), Gruppe %1, "
                                     "Widerruf %2, Image BLOB);")
                          .arg(gruppeType, widerrufType);
        for (qsizetype i = 0; i < breeds.size(); ++i)
            sql += QStringLiteral("INSERT INTO Rasse VALUES (%1, 'Rasse %1', %2, %3, %4);")
                       .arg(i + 1)
                       .arg(breeds[i].gruppe, breeds[i].widerruf, breeds[i].image);
        fixtureSql = sql;
        written = writeFixture(file, sql);
        query.setStatement({QStringLiteral("Rasse"), QString(), QStringLiteral("ID"), {}});
    }

    // The stored value as SQL writes it, read through a connection of its own.
    QString storedLiteral(const QString &column, int id) const {
        sqlite3 *db = nullptr;
        QString result = QStringLiteral("<unreadable>");
        if (sqlite3_open_v2(fileName.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
            sqlite3_stmt *stmt = nullptr;
            const QByteArray sql =
                QStringLiteral("SELECT quote(%1) FROM Rasse WHERE ID = %2").arg(column).arg(id).toUtf8();
            if (sqlite3_prepare_v2(db, sql.constData(), -1, &stmt, nullptr) == SQLITE_OK &&
                sqlite3_step(stmt) == SQLITE_ROW)
                result = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0)));
            sqlite3_finalize(stmt);
        }
        sqlite3_close_v2(db);
        return result;
    }

    // Writes to the file as another program would, through a connection of its own, or through the query's own.
    bool write(const QString &sql, bool throughOwnConnection = false) {
        if (!throughOwnConnection)
            return writeFixture(fileName, sql);
        const int rc = sqlite3_exec(connection.handle(), sql.toUtf8().constData(), nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK)
            qWarning("%s", sqlite3_errmsg(connection.handle()));
        return rc == SQLITE_OK;
    }

    QString fileName;
    QString fixtureSql; // what wrote the table, for a database that only the query's own connection reaches
    bool written = false;
    Connection connection;
    Query query;
    DataSource source;
};

// Everything reported so far: the reports wait in the event loop until the handler that raised them has returned.
inline QStringList reportedFailures() {
    QCoreApplication::sendPostedEvents();
    return failures;
}

// The picture view on a panel of its own colour, as the detail panel holds it.
struct PicturePanel {
    explicit PicturePanel(QSize viewSize, int frameWidth = 0) {
        panel.setAutoFillBackground(true);
        QPalette palette = panel.palette();
        palette.setColor(QPalette::Window, PanelColor);
        panel.setPalette(palette);
        panel.resize(viewSize + QSize(100, 100));
        view = new DBImage(&panel);
        if (frameWidth > 0) {
            view->setFrameShape(QFrame::Box);
            view->setLineWidth(frameWidth);
        }
        view->setGeometry(QRect(QPoint(0, 0), viewSize));
    }

    // Bound to the pictures of a catalogue, as the breed page binds its view.
    void showPicturesOf(DataSource &source) {
        view->setDataSource(&source);
        view->setDataField(QStringLiteral("Image"));
    }

    // The view as it appears on the panel.
    QImage shown() { return view->grab().toImage().convertToFormat(QImage::Format_RGB32); }

    QWidget panel;
    DBImage *view;
};

// Each test starts with no failure reported and collects what the program reports; every file is new.
inline void startCollectingFailures() {
    QCoreApplication::sendPostedEvents();
    failures.clear();
    setFailureSink(&recordFailure);
}

inline void stopCollectingFailures() {
    QCoreApplication::sendPostedEvents();
    setFailureSink(nullptr);
}

class Files {
public:
    QString newFile() { return m_dir.filePath(QStringLiteral("hunde%1.db").arg(++m_files)); }

private:
    QTemporaryDir m_dir;
    int m_files = 0;
};

} // namespace controltest
