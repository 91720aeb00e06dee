#pragma once

#include <QAbstractTableModel>
#include <QPointer>
#include <vector>

namespace hunde {

class Query;

// The rows of a query for a grid, fetched and taken in as the view scrolls; rows the query read for another reason
// (counting them) are taken in the same way, and the current row always is. Columns are the grid's bound columns by
// field name; a name the result lacks gives an empty column. An open but empty result shows one blank row, as data
// grids do.
class QueryModel final : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Role {
        ContentTextRole = Qt::UserRole + 1, // the value as text, long text with its content
        FieldKindRole,                      // FieldKind of the column as int, -1 when unbound
    };

    struct Column {
        QString title;
        QString fieldName;
    };

    QueryModel(Query *query, std::vector<Column> columns, QObject *parent = nullptr);

    Query *query() const { return m_query; }
    // Long-text cells show their content instead of the "(MEMO)" placeholder of bound text fields.
    void setShowLongTextContent(bool show);
    bool showsLongTextContent() const { return m_showLongText; }
    const std::vector<Column> &columns() const { return m_columns; }
    // True when row is the blank row of an empty result.
    bool isBlankRow(int row) const;
    // Bound columns of an editable query take typed text in the query's current row (grids that edit in place).
    void setEditable(bool editable) { m_editable = editable; }
    bool isEditable() const { return m_editable; }
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool canFetchMore(const QModelIndex &parent) const override;
    void fetchMore(const QModelIndex &parent) override;

private:
    void bindFields();
    // Shows the query's rows up to this count, as far as it has read them.
    void takeIn(int rows);
    QVariant cellData(const QModelIndex &index, int role) const;

    QPointer<Query> m_query;
    std::vector<Column> m_columns;
    std::vector<int> m_fieldIndex; // per column, -1 when the result lacks it
    bool m_showLongText = false;
    bool m_editable = false;
    bool m_blankBeforeInsert = false; // the row announced as inserted replaces the blank row of an empty result
    bool m_insertShown = false;       // the row announced as inserted is among the rows shown
    bool m_removeShown = false;       // the row announced as removed is among the rows shown
    int m_shown = 0;                  // rows of the result taken into the model; the query may hold more
    bool m_takingIn = false;          // the model's own fetch: its rows are shown as they come
};

} // namespace hunde
