#pragma once

#include "BreedFilter.h"
#include "data/Query.h"
#include "widgets/DBGrid.h"

#include <QPointer>
#include <QWidget>

class QLabel;

namespace hunde {

class DataSource;
class DBNavigator;
class DesignLayout;

// The "Rassen" page: the breed list with its running number, count and navigator.
class BreedPage : public QWidget {
    Q_OBJECT
public:
    // The page's client size in the design, which anchored controls keep their distances to.
    static constexpr QSize DesignSize{1442, 772};

    BreedPage(DataSource *breeds, QWidget *parent = nullptr);

    // Closes the breed query, sets the statement for the filter and opens it on its first row. Throws Failure.
    void runBreedQuery(const BreedFilter &filter);
    // The filter as the page's controls show it.
    BreedFilter filter() const;

    // Page events: becoming the active page runs the query, leaving it closes the query.
    void TabSheet2Show();
    void TabSheet2Hide();
    void DBGrid1DrawColumnCell(QPainter *painter, const QRect &rect, const GridColumn &column, int recordNo);

    DBGrid *grid() const { return m_grid; }
    DBNavigator *navigator() const { return m_navigator; }
    QLabel *countLabel() const { return m_count; }

private:
    void showCount();

    QPointer<Query> m_query; // the window may destroy its data objects before its pages
    DesignLayout *m_layout;
    DBGrid *m_grid;
    DBNavigator *m_navigator;
    QLabel *m_countCaption;
    QLabel *m_count;
    bool m_countPending = false;
};

} // namespace hunde
