#pragma once

#include "data/SelectStatement.h"
#include "widgets/TabPage.h"

#include <QPointer>

namespace hunde {

class DataSource;
class DesignLayout;
class Query;

// What the register pages over daten.db have in common: one editable query, whose pending change is posted or
// dropped when the window closes, and the page laid out in design units.
class RegisterPage : public TabPage {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RegisterPage)
public:
    ~RegisterPage() override;

    void postPendingChange() override;
    void discardPendingChange() override;

protected:
    RegisterPage(DataSource *rows, QWidget *parent);

    Query *query() const;
    // The statement of a register's list: every column of `table` whose Name meets `nameCondition`, with `text` as
    // its one bound parameter, by name and first name. ASCII letters match in any case; "%" and "_" in the text
    // keep their LIKE meaning.
    static SelectStatement namesWhere(const QString &table, const QString &nameCondition, const QString &text);
    DesignLayout *designLayout() const { return m_layout; }

private:
    QPointer<Query> m_query; // the window may destroy its data objects before its pages
    DesignLayout *m_layout;
};

} // namespace hunde
