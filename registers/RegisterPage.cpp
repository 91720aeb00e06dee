/*
 * Holds the query that a register page works on, and passes the request to post or drop a pending
 * change on to it.
 */
#include "RegisterPage.h"

#include "data/DataSource.h"
#include "data/Query.h"
#include "widgets/DesignLayout.h"

namespace hunde {

RegisterPage::RegisterPage(DataSource *rows, QWidget *parent)
    : TabPage(parent)
    , m_query(rows->query())
    , m_layout(new DesignLayout(this, DesignSize)) {}

RegisterPage::~RegisterPage() = default;

Query *RegisterPage::query() const {
    return m_query;
}

// The text travels as a bound value, so quotes in it cannot break the SQL; `nameCondition` needs
// exactly one "?".
SelectStatement RegisterPage::namesWhere(const QString &table, const QString &nameCondition, const QString &text) {
    return SelectStatement{table, nameCondition, QStringLiteral("Name, Vorname"), {text}};
}

void RegisterPage::postPendingChange() {
    m_query->checkBrowseMode();
}

void RegisterPage::discardPendingChange() {
    m_query->cancel();
}

} // namespace hunde
