#pragma once

#include <QObject>

namespace hunde {

class Query;

// Ties data-aware controls to one query: they show and follow its current row.
class DataSource final : public QObject {
    Q_OBJECT
public:
    DataSource(const QString &objectName, Query *query, QObject *parent = nullptr)
        : QObject(parent)
        , m_query(query) {
        setObjectName(objectName);
    }
    Query *query() const { return m_query; }

private:
    Query *m_query;
};

} // namespace hunde
