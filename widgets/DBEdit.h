#pragma once

#include "data/DataSource.h"

#include <QLineEdit>
#include <QPointer>

namespace hunde {

class Query;

// A single-line text field bound to one field of a query. It shows the current row's display text (long text as its
// "(MEMO)" placeholder) and is empty while the query is closed. What a user types goes into the current row at once,
// putting it into edit state; nothing is written to the file before the row is posted. A text column with a declared
// length takes at most that many characters. Read-only queries, long text and blobs are shown but not edited.
class DBEdit final : public QLineEdit {
    Q_OBJECT
public:
    explicit DBEdit(QWidget *parent = nullptr);

    void setDataSource(DataSource *source);
    DataSource *dataSource() const { return m_source; }
    // Looked up by name in every result, so the field follows the column across re-runs of the query.
    void setDataField(const QString &fieldName);
    QString dataField() const { return m_fieldName; }

private:
    void readStoredValue();
    void showStoredValue();
    void edited(const QString &text);

    QPointer<DataSource> m_source;
    QPointer<Query> m_query;
    QString m_fieldName;
    bool m_writing = false;
};

} // namespace hunde
