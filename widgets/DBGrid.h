#pragma once

#include "data/DataSource.h"

#include <QPainter> // complete for the signal's meta type
#include <QPointer>
#include <QTableView>
#include <vector>

namespace hunde {

class Query;
class QueryModel;
class RowHeader;

struct GridColumn {
    QString title;
    QString fieldName; // empty: not bound, drawn by the program
    int width = 64;    // design units
    int minWidth = 0;
    int maxWidth = 0; // 0: no limit
};

// A data grid over a query: a record indicator, then a fixed leading column that the program draws itself (the
// running number), then the bound columns. Selecting a cell selects its row and makes it the query's current row;
// moving the query moves the selection. Grids do not edit.
class DBGrid : public QTableView {
    Q_OBJECT
public:
    explicit DBGrid(QWidget *parent = nullptr);
    ~DBGrid() override;

    // The first column is fixed at the left and not bound; the others are bound by field name.
    void setColumns(std::vector<GridColumn> columns);
    const std::vector<GridColumn> &gridColumns() const { return m_columns; }
    void setDataSource(DataSource *source);
    DataSource *dataSource() const { return m_source; }
    Query *query() const;
    QueryModel *queryModel() const { return m_model; }

    // Long-text columns show their content instead of the "(MEMO)" placeholder.
    void setShowLongTextContent(bool show);
    bool showsLongTextContent() const { return m_showLongText; }

    void setPpi(double ppi);
    double ppi() const { return m_ppi; }
    int indicatorWidth() const;
    int fixedColumnWidth() const;

    // The width in pixels of a grid column as currently shown, after scaling and dragging; 0 is the fixed column.
    int columnWidthOf(int gridColumn) const;

signals:
    // After a data cell's default content is painted, clipped to the cell. recordNo is the painted row's position in
    // the result, 0 for the blank row of an empty result. Not emitted for the title row or the indicator.
    void drawColumnCell(QPainter *painter, const QRect &rect, const hunde::GridColumn &column, int recordNo);

protected:
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    friend class GridDelegate;
    friend class RowHeader;

    void rebuildModel();
    void followQuery(int row);
    void applyColumnWidths();
    void emitDrawCell(QPainter *painter, const QRect &rect, int gridColumn, int row);

    std::vector<GridColumn> m_columns;
    QPointer<DataSource> m_source;
    QueryModel *m_model = nullptr;
    RowHeader *m_rowHeader;
    QWidget *m_corner = nullptr; // the button above the row header, which shows the fixed column's title
    bool m_showLongText = false;
    bool m_following = false;
    bool m_applyingWidths = false;
    double m_ppi;
};

} // namespace hunde
