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

// All columns of Richter whose Name begins with the text (ASCII letters in any case), by name and first name. The
// text is a bound parameter; "%" and "_" in it keep their LIKE meaning.
SelectStatement judgesStatement(const QString &nameStart);

// The "Richter" page: the judges of daten.db with a name filter, an editable list with its navigator, and the club,
// telephone and e-mail of the current judge.
class JudgesPage final : public QWidget {
    Q_OBJECT
public:
    // The page's client size in the design, which anchored controls keep their distances to.
    static constexpr QSize DesignSize{1442, 772};

    JudgesPage(DataSource *judges, QWidget *parent = nullptr);

    // Page events: becoming the active page lists the judges for the filter, leaving it closes the list. These and
    // Edit1Change first post a pending change of the current judge, as a move to another row does; when that post
    // fails, the row stays in edit state with what was typed and nothing else happens. Throw Failure.
    void TabSheet3Show();
    void TabSheet3Hide();
    // The name filter changed: the list shows the judges whose name begins with it, from the first.
    void Edit1Change();
    void DBGridRichterDrawColumnCell(QPainter *painter, const QRect &rect, const GridColumn &column, int recordNo);

private:
    void runJudgesQuery();

    QPointer<Query> m_query; // the window may destroy its data objects before its pages
    DesignLayout *m_layout;
    QLineEdit *Edit1;
};

} // namespace hunde
