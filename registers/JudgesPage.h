#pragma once

#include "RegisterPage.h"
#include "widgets/DBGrid.h"

class QLineEdit;

namespace hunde {

class DBNavigator;

// The "Richter" page: the judges of daten.db with a name filter, an editable list with its navigator, and the club,
// telephone and e-mail of the current judge.
class JudgesPage final : public RegisterPage {
    Q_OBJECT
public:
    JudgesPage(DataSource *judges, QWidget *parent = nullptr);

    void pageShown() override { TabSheet3Show(); }
    void pageHidden() override { TabSheet3Hide(); }

    // Page events: becoming the active page lists the judges for the filter, leaving it closes the list. These and
    // Edit1Change first post a pending change of the current judge, as a move to another row does; when that post
    // fails, the row stays in edit state with what was typed and nothing else happens. Throw Failure.
    void TabSheet3Show();
    void TabSheet3Hide();
    // The name filter changed: the list shows the judges whose name begins with it, from the first.
    void Edit1Change();
    void DBGridRichterDrawColumnCell(QPainter *painter, const QRect &rect, const GridColumn &column, int recordNo);

    // The page's controls that its code refers to, named as in its design.
    QLineEdit *Edit1 = nullptr;
    DBGrid *DBGridRichter = nullptr;
    DBNavigator *DBNavigatorRichter = nullptr;

private:
    void runJudgesQuery();
};

} // namespace hunde
