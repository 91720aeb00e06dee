#include "RowStore.h"

#include "Sqlite.h"

#include <cstring>
#include <limits>

namespace hunde {

namespace {

constexpr int BatchRows = 256;
// Longer values are kept apart: copying them into the shared buffer and out again would cost twice their size.
constexpr int LargeValue = 1024;

enum Kind : quint32 { Null, SmallInteger, Integer, Float, Text, Blob, LargeText, LargeBlob };
constexpr int KindBits = 3;
constexpr quint32 KindMask = (1U << KindBits) - 1;
static_assert(LargeBlob <= KindMask, "every kind of value fits the bits that store it");
static_assert(quint32(LargeValue) <= std::numeric_limits<quint32>::max() >> KindBits,
              "the size of every value kept in a batch's buffer fits the bits above its kind");

} // namespace

void RowStore::reset(std::vector<int> resultColumns, int rowIdColumn) {
    clear();
    m_resultColumns = std::move(resultColumns);
    m_rowIdColumn = rowIdColumn;
}

void RowStore::clear() {
    m_batches.clear();
    m_size = 0;
}

void RowStore::append(sqlite3_stmt *stmt) {
    const size_t columns = m_resultColumns.size();
    if (m_size % BatchRows == 0) {
        // The batch before is full: it gives up what it reserved beyond its rows, and the next starts at its size.
        size_t expectedBytes = 0;
        if (!m_batches.empty()) {
            m_batches.back().bytes.shrink_to_fit();
            expectedBytes = m_batches.back().bytes.size();
        }
        Batch batch;
        batch.cells.reserve(columns * BatchRows);
        batch.bytes.reserve(expectedBytes);
        if (m_rowIdColumn >= 0)
            batch.rowIds.reserve(BatchRows);
        m_batches.push_back(std::move(batch));
    }
    Batch &batch = m_batches.back();
    const size_t cellsBefore = batch.cells.size();
    const size_t bytesBefore = batch.bytes.size();
    const size_t largeBefore = batch.large.size();
    auto cellOf = [](quint32 offset, qsizetype size, Kind kind) {
        return Cell{offset, quint32(size) << KindBits | kind};
    };
    auto inlineBytes = [&](const void *data, qsizetype size, Kind kind) {
        // An offset is 32 bits: a row whose bytes would take the batch past them is refused, never wrapped round to
        // the batch's first values. 256 rows of at most 2,000 columns of up to 1,024 bytes stay far below; only an
        // engine built for many more columns could get there.
        if (quint64(batch.bytes.size()) + quint64(size) > std::numeric_limits<quint32>::max())
            throw sqlite::error(SQLITE_TOOBIG);
        const auto offset = quint32(batch.bytes.size());
        batch.bytes.insert(batch.bytes.end(), static_cast<const char *>(data), static_cast<const char *>(data) + size);
        return cellOf(offset, size, kind);
    };
    try {
        for (const int column : m_resultColumns) {
            Cell cell;
            switch (sqlite3_column_type(stmt, column)) {
            case SQLITE_INTEGER: {
                const qint64 number = sqlite3_column_int64(stmt, column);
                if (number >= std::numeric_limits<qint32>::min() && number <= std::numeric_limits<qint32>::max())
                    cell = cellOf(quint32(qint32(number)), 0, SmallInteger);
                else
                    cell = inlineBytes(&number, sizeof number, Integer);
                break;
            }
            case SQLITE_FLOAT: {
                const double number = sqlite3_column_double(stmt, column);
                cell = inlineBytes(&number, sizeof number, Float);
                break;
            }
            case SQLITE_TEXT:
            case SQLITE_BLOB: {
                const bool text = sqlite3_column_type(stmt, column) == SQLITE_TEXT;
                const void *data = text ? static_cast<const void *>(sqlite3_column_text(stmt, column))
                                        : sqlite3_column_blob(stmt, column);
                const int size = sqlite3_column_bytes(stmt, column);
                if (size > LargeValue) {
                    batch.large.emplace_back(static_cast<const char *>(data), size);
                    cell = cellOf(quint32(batch.large.size() - 1), 0, text ? LargeText : LargeBlob);
                } else {
                    cell = inlineBytes(data, size, text ? Text : Blob);
                }
                break;
            }
            default:
                break;
            }
            batch.cells.push_back(cell);
        }
        if (m_rowIdColumn >= 0)
            batch.rowIds.push_back(sqlite3_column_int64(stmt, m_rowIdColumn));
    } catch (...) {
        // The row is refused whole: the store is as it was before it, so every row's place still names its batch.
        batch.cells.resize(cellsBefore);
        batch.bytes.resize(bytesBefore);
        batch.large.resize(largeBefore);
        if (m_size % BatchRows == 0)
            m_batches.pop_back();
        throw;
    }
    ++m_size;
}

Value RowStore::value(int row, int column) const {
    const Batch &batch = m_batches[size_t(row / BatchRows)];
    const Cell cell = batch.cells[size_t(row % BatchRows) * m_resultColumns.size() + size_t(column)];
    const auto size = qsizetype(cell.sizeAndKind >> KindBits);
    // Only where the kind says the offset is one: a small integer's is the number itself.
    auto bytes = [&] { return batch.bytes.data() + cell.offset; };
    switch (cell.sizeAndKind & KindMask) {
    case SmallInteger:
        return Value::integer(qint32(cell.offset));
    case Integer: {
        qint64 number = 0;
        std::memcpy(&number, bytes(), sizeof number);
        return Value::integer(number);
    }
    case Float: {
        double number = 0;
        std::memcpy(&number, bytes(), sizeof number);
        return Value::real(number);
    }
    case Text:
        return Value::text(QByteArray(bytes(), size));
    case Blob:
        return Value::blob(QByteArray(bytes(), size));
    case LargeText:
        return Value::text(batch.large[cell.offset]);
    case LargeBlob:
        return Value::blob(batch.large[cell.offset]);
    default:
        return {};
    }
}

qint64 RowStore::rowId(int row) const {
    if (m_rowIdColumn < 0)
        return 0;
    return m_batches[size_t(row / BatchRows)].rowIds[size_t(row % BatchRows)];
}

} // namespace hunde
