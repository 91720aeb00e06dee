#pragma once

#include "data/DataSource.h"

#include <QComboBox>
#include <QPointer>
#include <optional>

namespace hunde {

class Query;

// A selection-only drop-down list bound to one field of a query: it selects the item whose text is the current row's
// display text, ignoring case, and nothing when the value is NULL, matches no item or the query is closed. The items
// are the list's own; the page fills them.
class DBComboBox final : public QComboBox {
    Q_OBJECT
public:
    explicit DBComboBox(QWidget *parent = nullptr);

    void setDataSource(DataSource *source);
    DataSource *dataSource() const { return m_source; }
    // Looked up by name in every result, so the list follows the column across re-runs of the query.
    void setDataField(const QString &fieldName);
    QString dataField() const { return m_fieldName; }

signals:
    // A user picked another item while the query could take it; nothing is written here. For a read-only or closed
    // query the pick is undone instead and this is not emitted.
    void userSelected(const QString &text);

private:
    void readStoredValue();
    void showStoredValue();
    void picked(int index);

    QPointer<DataSource> m_source;
    QPointer<Query> m_query;
    QString m_fieldName;
    // The current row's display text; nothing while there is no value to show.
    std::optional<QString> m_storedText;
};

} // namespace hunde
