#include "QueryModel.h"

#include "Guard.h"
#include "Query.h"

namespace hunde {

namespace {
constexpr int FetchBatch = 256;
}

QueryModel::QueryModel(Query *query, std::vector<Column> columns, QObject *parent)
    : QAbstractTableModel(parent)
    , m_query(query)
    , m_columns(std::move(columns)) {
    bindFields();
    m_shown = m_query && m_query->isOpen() ? m_query->fetchedCount() : 0;
    connect(query, &Query::resultAboutToChange, this, &QueryModel::beginResetModel);
    connect(query, &Query::resultChanged, this, [this] {
        bindFields();
        m_shown = m_query->isOpen() ? m_query->fetchedCount() : 0;
        endResetModel();
    });
    // Rows read for other reasons (counting them) are taken in as views ask for them, so a view does not lay out
    // and draw its rows again for rows it does not show.
    connect(query, &Query::rowsAboutToBeFetched, this, [this](int first, int last) {
        // The blank row of an empty result never meets fetched rows: an empty result is complete when it opens.
        if (m_takingIn && first == m_shown)
            beginInsertRows({}, first, last);
    });
    connect(query, &Query::rowsFetched, this, [this] {
        if (m_takingIn && m_query->fetchedCount() > m_shown) {
            m_shown = m_query->fetchedCount();
            endInsertRows();
        }
    });
    // A row becomes current before any view follows it: it is shown by then.
    connect(query, &Query::currentRowChanged, this, [this](int row) { takeIn(row + 1); });

    // An empty result shows one blank row: its first real row takes that place, and its last row leaves it behind.
    connect(query, &Query::rowAboutToBeInserted, this, [this](int row) {
        m_blankBeforeInsert = m_query->isEmpty();
        m_insertShown = row <= m_shown;
        if (!m_blankBeforeInsert && m_insertShown)
            beginInsertRows({}, row, row);
    });
    connect(query, &Query::rowInserted, this, [this](int row) {
        if (!m_insertShown)
            return;
        ++m_shown;
        if (m_blankBeforeInsert) {
            emit dataChanged(index(row, 0), index(row, columnCount() - 1));
            emit headerDataChanged(Qt::Vertical, row, row);
        } else {
            endInsertRows();
            // Rows below moved down: their running numbers changed.
            emit headerDataChanged(Qt::Vertical, row, rowCount() - 1);
        }
    });
    connect(query, &Query::rowAboutToBeRemoved, this, [this](int row) {
        m_removeShown = row < m_shown;
        if (m_removeShown && m_shown > 1)
            beginRemoveRows({}, row, row);
    });
    connect(query, &Query::rowRemoved, this, [this](int row) {
        if (!m_removeShown)
            return;
        --m_shown;
        if (m_shown == 0) {
            emit dataChanged(index(0, 0), index(0, columnCount() - 1));
            emit headerDataChanged(Qt::Vertical, 0, 0);
        } else {
            endRemoveRows();
            if (row < rowCount())
                emit headerDataChanged(Qt::Vertical, row, rowCount() - 1);
        }
    });
    connect(query, &Query::rowChanged, this, [this](int row) {
        if (row >= 0 && row < rowCount())
            emit dataChanged(index(row, 0), index(row, columnCount() - 1));
    });
}

void QueryModel::bindFields() {
    m_fieldIndex.clear();
    for (const Column &column : m_columns) {
        const auto field = m_query && !column.fieldName.isEmpty() ? m_query->findField(column.fieldName) : std::nullopt;
        m_fieldIndex.push_back(field ? field->index : -1);
    }
}

void QueryModel::setShowLongTextContent(bool show) {
    if (show == m_showLongText)
        return;
    m_showLongText = show;
    if (rowCount() > 0)
        emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1), {Qt::DisplayRole});
}

bool QueryModel::isBlankRow(int row) const {
    return row == 0 && m_query && m_query->isOpen() && m_query->isEmpty();
}

int QueryModel::rowCount(const QModelIndex &parent) const {
    if (parent.isValid() || !m_query || !m_query->isOpen())
        return 0;
    return qMax(1, m_shown);
}

void QueryModel::takeIn(int rows) {
    rows = qMin(rows, m_query ? m_query->fetchedCount() : 0);
    if (rows <= m_shown)
        return;
    beginInsertRows({}, m_shown, rows - 1);
    m_shown = rows;
    endInsertRows();
}

int QueryModel::columnCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : int(m_columns.size());
}

QVariant QueryModel::data(const QModelIndex &index, int role) const {
    // Asked while a view paints: nothing may leave here into Qt.
    QVariant result;
    guarded([&] { result = cellData(index, role); });
    return result;
}

QVariant QueryModel::cellData(const QModelIndex &index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid) || !m_query)
        return {};
    const int fieldIndex = m_fieldIndex[size_t(index.column())];
    if (role == FieldKindRole)
        return fieldIndex < 0 ? -1 : int(m_query->fields()[size_t(fieldIndex)].type.kind);
    if (role == Qt::TextAlignmentRole) {
        // Numbers line up on their last digit, as data grids show them.
        const auto kind = fieldIndex < 0 ? FieldKind::LongText : m_query->fields()[size_t(fieldIndex)].type.kind;
        const bool number = kind == FieldKind::Integer || kind == FieldKind::Float || kind == FieldKind::Currency;
        return QVariant::fromValue(Qt::AlignVCenter | (number ? Qt::AlignRight : Qt::AlignLeft));
    }
    if (role == Qt::EditRole)
        role = ContentTextRole;
    if (role != Qt::DisplayRole && role != ContentTextRole && role != Qt::AccessibleTextRole)
        return {};
    if (fieldIndex < 0 || isBlankRow(index.row()))
        return QString();
    const Field &field = m_query->fields()[size_t(fieldIndex)];
    if (isReadOnDemand(field.type.kind))
        return QStringLiteral("(BLOB)"); // pictures and documents are read for the current row, never to paint a list
    const Value value = m_query->valueAt(index.row(), field);
    if (role == ContentTextRole)
        return contentText(field.type.kind, value);
    return cellText(field.type.kind, value, m_showLongText);
}

QVariant QueryModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole && role != Qt::AccessibleTextRole)
        return {};
    if (orientation == Qt::Horizontal)
        return section >= 0 && section < int(m_columns.size()) ? QVariant(m_columns[size_t(section)].title)
                                                               : QVariant();
    // A row's header is its running number in the whole result, as the grid's number column shows it.
    if (section < 0 || section >= rowCount() || isBlankRow(section))
        return QString();
    return QString::number(section + 1);
}

Qt::ItemFlags QueryModel::flags(const QModelIndex &index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    if (m_editable && m_query && m_query->canModify() && size_t(index.column()) < m_fieldIndex.size()) {
        const int field = m_fieldIndex[size_t(index.column())];
        if (field >= 0 && !isReadOnDemand(m_query->fields()[size_t(field)].type.kind))
            flags |= Qt::ItemIsEditable;
    }
    return flags;
}

bool QueryModel::setData(const QModelIndex &index, const QVariant &value, int role) {
    if (role != Qt::EditRole || !(flags(index) & Qt::ItemIsEditable))
        return false;
    bool done = false;
    // Called from the view's editor: a failure is shown once the view is done with it.
    guarded([&] {
        if (index.row() != m_query->currentRow() && !m_query->isEmpty())
            m_query->moveTo(index.row());
        if (index.row() != m_query->currentRow() && !m_query->isEmpty())
            return;
        const Field field = m_query->fields()[size_t(m_fieldIndex[size_t(index.column())])];
        // Editing a cell shows the content text; writing back the same text changes nothing.
        if (contentText(field.type.kind, m_query->value(field)) == value.toString() && !m_query->isEmpty())
            return;
        m_query->setText(field, value.toString());
        done = true;
    });
    return done;
}

bool QueryModel::canFetchMore(const QModelIndex &parent) const {
    return !parent.isValid() && m_query && m_query->isOpen() &&
           (m_shown < m_query->fetchedCount() || !m_query->allFetched());
}

void QueryModel::fetchMore(const QModelIndex &parent) {
    if (!canFetchMore(parent))
        return;
    if (m_shown < m_query->fetchedCount()) {
        takeIn(m_shown + FetchBatch);
        return;
    }
    // Called from inside the view's layout and scrolling: a read failure is shown once the view is done.
    m_takingIn = true;
    guarded([&] { m_query->fetchMore(FetchBatch); });
    m_takingIn = false;
}

} // namespace hunde
