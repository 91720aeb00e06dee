#pragma once

#include "data/SelectStatement.h"
#include "widgets/DBGrid.h"

#include <QPointer>
#include <QWidget>

class QLineEdit;

namespace hunde {

class DataSource;
class DesignLayout;
class Query;

// All columns of Adressen whose Name contains the text (ASCII letters in any case), by name and first name. The text
// is a bound parameter; "%" and "_" in it keep their LIKE meaning.
SelectStatement addressesStatement(const QString &namePart);

// The "Adressen" page: the addresses of daten.db with a name filter, a list with its navigator, and a form with every
// column of the current address, through which rows are changed. The list stays empty until a filter is typed.
class AddressesPage final : public QWidget {
    Q_OBJECT
public:
    // The page's client size in the design, which anchored controls keep their distances to.
    static constexpr QSize DesignSize{1442, 772};

    AddressesPage(DataSource *addresses, QWidget *parent = nullptr);

    // The name filter changed: a pending change of the current address is posted first, as a move to another row
    // does; then the list shows the addresses whose name contains the filter, from the first. When the post fails
    // the row stays in edit state with what was typed and the filter is not run. Throws Failure.
    void Edit3Change();
    void DBGrid2DrawColumnCell(QPainter *painter, const QRect &rect, const GridColumn &column, int recordNo);

private:
    void createDetailForm(DataSource *addresses, QWidget *after);

    QPointer<Query> m_query; // the window may destroy its data objects before its pages
    DesignLayout *m_layout;
    QLineEdit *Edit3;
};

} // namespace hunde
