#pragma once

#include "data/DataSource.h"

#include <QLineEdit>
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

// A data grid over a query: a record indicator, a fixed leading column that the program draws (drawColumnCell),
// then the bound columns. The selected row is always the query's current row: selecting a cell moves the query, and
// a move the query refuses leaves the selection where it was.
class DBGrid final : public QTableView {
    Q_OBJECT
public:
    // The title of the fixed column whose cells show the running number.
    static inline const QString NumberColumnTitle = QStringLiteral("Nr.");

    explicit DBGrid(QWidget *parent = nullptr);
    ~DBGrid() override;

    // For a paint handler of drawColumnCell: in a cell of the column titled NumberColumnTitle whose recordNo is above
    // 0, writes recordNo in the painter's font and pen, 2 pixels right of the cell's left edge and at its top.
    static void drawRecordNumber(QPainter *painter, const QRect &rect, const GridColumn &column, int recordNo);

    // The first column is fixed at the left and not bound; the others are bound by field name.
    void setColumns(std::vector<GridColumn> columns);
    const std::vector<GridColumn> &gridColumns() const { return m_columns; }
    void setDataSource(DataSource *source);
    DataSource *dataSource() const { return m_source; }
    Query *query() const;
    QueryModel *queryModel() const { return m_model; }

    // Off by default. When on, bound cells take typed text into the current row (nothing is posted by leaving the
    // grid), Insert and the down arrow on the last row add a row, and Ctrl+Delete deletes one after asking. Leaving
    // the grid for a control that does not show the same query drops an inserted row that was never touched. Esc
    // cancels the row's changes over any editable query, editing on or off.
    void setEditable(bool editable);
    bool isEditable() const { return m_editable; }

    // Bound columns take the width of their titles and contents, within their limits, whenever the query opens.
    void setFitColumnsToContents(bool fit);
    bool fitsColumnsToContents() const { return m_fitColumns; }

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
    void keyPressEvent(QKeyEvent *event) override;
    bool edit(const QModelIndex &index, EditTrigger trigger, QEvent *event) override;
    void closeEditor(QWidget *editor, QAbstractItemDelegate::EndEditHint hint) override;
    void dataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight,
                     const QList<int> &roles = QList<int>()) override;
    void showEvent(QShowEvent *event) override;

private:
    friend class GridDelegate;
    friend class GridSelectionModel;
    friend class RowHeader;

    void rebuildModel();
    void buildModel();
    void dropModel();
    void createRowHeader();
    void followQuery(int row);
    void applyColumnWidths();
    void fitColumnsToContents();
    void emitDrawCell(QPainter *painter, const QRect &rect, int gridColumn, int row);
    bool handleEditingKey(QKeyEvent *event);
    void prepareEditor(QLineEdit *editor, const QModelIndex &index);
    void commitTyping(QLineEdit *editor);
    void closeEditorOfOtherRow(int row);
    void focusMoved(QWidget *from, QWidget *to);
    bool showsSameQuery(QWidget *widget) const;

    std::vector<GridColumn> m_columns;
    QPointer<DataSource> m_source;
    QueryModel *m_model = nullptr;
    bool m_modelPending = false; // bound, but neither shown nor open: the model waits for either
    QMetaObject::Connection m_waitForResult;
    RowHeader *m_rowHeader = nullptr; // made with the first model
    int m_rowHeight;
    QWidget *m_corner = nullptr; // the button above the row header, which shows the fixed column's title
    bool m_showLongText = false;
    bool m_editable = false;
    bool m_fitColumns = false;
    bool m_following = false;
    bool m_removingRows = false; // the model is removing rows: the selection's own idea of a current row is no move
    bool m_committing = false;   // typed text is going into the row: the open editor already shows it
    QPointer<QLineEdit> m_editor;
    QPersistentModelIndex m_editorIndex;
    QString m_editorStartText;
    QMetaObject::Connection m_focusConnection;
    bool m_applyingWidths = false;
    double m_ppi;
};

} // namespace hunde
