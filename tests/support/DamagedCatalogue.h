#pragma once

// Catalogues whose breed list itself is damaged: the b-tree pages that hold the breed table's rows, not a picture's
// overflow chain. The engine's page statistics say which page holds which rows; the damage is then written into the
// file as a failing disk or a crash mid-write leaves it.

#include "support/Fixture.h"

#include <QFile>
#include <QRandomGenerator>
#include <QtEndian>
#include <vector>

enum class ListDamage {
    LeafGarbage,        // the leaf page that holds the row overwritten with random bytes
    ChildBeyondTheFile, // the interior page's pointer to that leaf names a page past the file's end
};

// `breeds` breeds named "Rasse 00001" ... with IDs in the order of their names, and an index on the name, as a
// catalogue kept by another program may have one: the list is then read in the order of the index, row by row from
// the table, so a damaged page is met only when the list reaches its rows. Without the index the engine sorts the
// whole table before the first row comes.
inline bool writeIndexedBreeds(const QString &file, int breeds) {
    return writeFixture(file, QString::fromLatin1(BreedTable) +
                                  QStringLiteral("CREATE INDEX RasseName ON Rasse (Rasse);"
                                                 "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
                                                 "WHERE i < %1) INSERT INTO Rasse SELECT i, printf('Rasse %05d', i), "
                                                 "i, 'R' || i, 'Vorstehhunde', 'N', NULL, NULL FROM n;")
                                      .arg(breeds));
}

namespace damagedcatalogue {

struct TablePage {
    qint64 number = 0;
    bool leaf = false;
    int rows = 0; // cells: rows on a leaf page, children but the right-most on an interior one
};

// The breed table's pages in the order of their keys, as the engine's page statistics list them.
inline std::vector<TablePage> breedTablePages(const QString &file) {
    std::vector<TablePage> pages;
    sqlite3 *db = nullptr;
    sqlite3_stmt *stmt = nullptr;
    if (sqlite3_open_v2(file.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
        sqlite3_prepare_v2(db, "SELECT pageno, pagetype, ncell FROM dbstat WHERE name = 'Rasse' ORDER BY path", -1,
                           &stmt, nullptr) == SQLITE_OK) {
        while (sqlite3_step(stmt) == SQLITE_ROW)
            pages.push_back({sqlite3_column_int64(stmt, 0),
                             qstrcmp(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 1)), "leaf") == 0,
                             sqlite3_column_int(stmt, 2)});
    }
    sqlite3_finalize(stmt);
    sqlite3_close_v2(db);
    return pages;
}

} // namespace damagedcatalogue

// Damages the page under the breed table that holds the table's row at `row` (0-based, in the order of the row ids)
// and returns the first row of that page, or -1 when the file does not have the shape the damage needs.
inline int damageBreedList(const QString &file, ListDamage damage, int row) {
    using namespace damagedcatalogue;
    const std::vector<TablePage> pages = breedTablePages(file);
    QFile data(file);
    if (!data.open(QIODevice::ReadWrite))
        return -1;
    QByteArray header = data.read(100);
    if (header.size() < 100)
        return -1;
    qint64 pageSize = qFromBigEndian<quint16>(header.constData() + 16);
    if (pageSize == 1)
        pageSize = 65536;
    const qint64 pageCount = data.size() / pageSize;

    int first = 0;
    const TablePage *leaf = nullptr;
    for (const TablePage &page : pages) {
        if (!page.leaf)
            continue;
        if (row < first + page.rows) {
            leaf = &page;
            break;
        }
        first += page.rows;
    }
    if (!leaf)
        return -1;

    if (damage == ListDamage::LeafGarbage) {
        QByteArray garbage(int(pageSize), '\0');
        QRandomGenerator random(21);
        random.fillRange(static_cast<quint32 *>(static_cast<void *>(garbage.data())), garbage.size() / 4);
        garbage[0] = '\x2a'; // not a page type: whatever the rest says, the page is no b-tree page
        return data.seek((leaf->number - 1) * pageSize) && data.write(garbage) == garbage.size() ? first : -1;
    }

    // An interior table page: its page header holds the number of cells at 3 and the right-most child at 8; its
    // cell pointers follow from 12, and each cell begins with the number of its child.
    for (const TablePage &page : pages) {
        if (page.leaf)
            continue;
        const qint64 at = (page.number - 1) * pageSize;
        if (!data.seek(at))
            return -1;
        const QByteArray bytes = data.read(pageSize);
        const int cells = qFromBigEndian<quint16>(bytes.constData() + 3);
        std::vector<qint64> pointers;
        pointers.reserve(size_t(cells) + 1);
        pointers.push_back(8); // the right-most child
        for (int cell = 0; cell < cells; ++cell)
            pointers.push_back(qFromBigEndian<quint16>(bytes.constData() + 12 + 2 * cell));
        for (const qint64 pointer : pointers) {
            if (qFromBigEndian<quint32>(bytes.constData() + pointer) != quint32(leaf->number))
                continue;
            uchar beyond[4];
            qToBigEndian<quint32>(quint32(pageCount + 20), beyond);
            return data.seek(at + pointer) && data.write(reinterpret_cast<const char *>(beyond), 4) == 4 ? first : -1;
        }
    }
    return -1;
}
