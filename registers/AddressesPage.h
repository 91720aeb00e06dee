#pragma once

#include "RegisterPage.h"
#include "widgets/DBGrid.h"

class QLineEdit;

namespace hunde {

class DBNavigator;

// The "Adressen" page: the addresses of daten.db with a name filter, a list with its navigator, and a form with every
// column of the current address, through which rows are changed. The list stays empty until a filter is typed; the
// page has no page events of its own.
class AddressesPage final : public RegisterPage {
    Q_OBJECT
public:
    AddressesPage(DataSource *addresses, QWidget *parent = nullptr);

    // The name filter changed: a pending change of the current address is posted first, as a move to another row
    // does; then the list shows the addresses whose name contains the filter, from the first. When the post fails
    // the row stays in edit state with what was typed and the filter is not run. Throws Failure.
    void Edit3Change();
    void DBGrid2DrawColumnCell(QPainter *painter, const QRect &rect, const GridColumn &column, int recordNo);

    // The page's controls that its code refers to, named as in its design.
    QLineEdit *Edit3 = nullptr;
    DBGrid *DBGrid2 = nullptr;
    DBNavigator *DBNavigator2 = nullptr;

private:
    void createDetailForm(DataSource *addresses, QWidget *after);
};

} // namespace hunde
