#include "DBGrid.h"

#include "Design.h"
#include "data/DataSource.h"
#include "data/Guard.h"
#include "data/Query.h"
#include "data/QueryModel.h"

#include <QAbstractButton>
#include <QEvent>
#include <QHeaderView>
#include <QPainter>
#include <QStyledItemDelegate>

namespace hunde {

namespace {
constexpr int IndicatorDesignWidth = 15;
} // namespace

// Paints a bound cell as usual, then hands it to the grid's paint handler.
class GridDelegate : public QStyledItemDelegate {
public:
    explicit GridDelegate(DBGrid *grid)
        : QStyledItemDelegate(grid)
        , m_grid(grid) {}

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override {
        QStyledItemDelegate::paint(painter, option, index);
        painter->save();
        painter->setClipRect(option.rect);
        painter->setFont(option.font);
        const bool selected = option.state & QStyle::State_Selected;
        painter->setPen(option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
        m_grid->emitDrawCell(painter, option.rect, index.column() + 1, index.row());
        painter->restore();
    }

private:
    DBGrid *m_grid;
};

// The fixed part at the left: the record indicator and the program-drawn first column. It scrolls with the rows but
// never sideways, cannot be resized or moved, and a click into it selects the row.
class RowHeader : public QHeaderView {
public:
    explicit RowHeader(DBGrid *grid)
        : QHeaderView(Qt::Vertical, grid)
        , m_grid(grid) {
        setSectionResizeMode(QHeaderView::Fixed);
        setSectionsClickable(true);
        setHighlightSections(false);
    }

    QSize sizeHint() const override {
        return {m_grid->indicatorWidth() + m_grid->fixedColumnWidth(), QHeaderView::sizeHint().height()};
    }

    // Paints the two fixed cells of a row in the title row's raised style.
    static void paintFixedCell(const QWidget *widget, QPainter *painter, const QRect &rect, const QString &text) {
        QStyleOptionHeader opt;
        opt.initFrom(widget);
        opt.rect = rect;
        opt.text = text;
        opt.state |= QStyle::State_Raised;
        opt.textAlignment = Qt::AlignLeft | Qt::AlignVCenter;
        widget->style()->drawControl(QStyle::CE_Header, &opt, painter, widget);
    }

protected:
    void paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const override {
        // The header hands over a painter clipped for its own single-cell drawing; this section draws two cells.
        painter->setClipRect(rect);
        const QRect indicator(rect.x(), rect.y(), m_grid->indicatorWidth(), rect.height());
        const QRect fixedCell(indicator.right() + 1, rect.y(), rect.width() - indicator.width(), rect.height());
        paintFixedCell(this, painter, indicator, QString());
        paintFixedCell(this, painter, fixedCell, QString());

        const Query *query = m_grid->query();
        if (query && query->isOpen() && logicalIndex == qMax(0, query->currentRow())) {
            // The arrow at the current row.
            const int h = qMin(indicator.width(), indicator.height()) / 3;
            const QPoint c = indicator.center();
            const QPolygon arrow(
                {QPoint(c.x() - h / 2, c.y() - h), QPoint(c.x() - h / 2, c.y() + h), QPoint(c.x() + h / 2 + 1, c.y())});
            painter->save();
            painter->setRenderHint(QPainter::Antialiasing);
            painter->setPen(Qt::NoPen);
            painter->setBrush(palette().color(QPalette::ButtonText));
            painter->drawPolygon(arrow);
            painter->restore();
        }

        painter->save();
        painter->setClipRect(fixedCell);
        painter->setFont(font());
        painter->setPen(palette().color(QPalette::ButtonText));
        m_grid->emitDrawCell(painter, fixedCell, 0, logicalIndex);
        painter->restore();
    }

private:
    DBGrid *m_grid;
};

DBGrid::DBGrid(QWidget *parent)
    : QTableView(parent)
    , m_rowHeader(new RowHeader(this))
    , m_ppi(design::screenPpi(parent)) {
    setVerticalHeader(m_rowHeader);
    setItemDelegate(new GridDelegate(this));
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setShowGrid(true);
    setWordWrap(false);
    setTabKeyNavigation(false);
    horizontalHeader()->setSectionsMovable(true);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    horizontalHeader()->setMinimumSectionSize(1);
    connect(horizontalHeader(), &QHeaderView::sectionResized, this, [this](int logical, int, int newSize) {
        const size_t column = size_t(logical) + 1;
        if (m_applyingWidths || column >= m_columns.size())
            return;
        GridColumn &c = m_columns[column];
        int bounded = qMax(newSize, design::scaled(c.minWidth, m_ppi));
        if (c.maxWidth > 0)
            bounded = qMin(bounded, design::scaled(c.maxWidth, m_ppi));
        // A dragged width is kept in design units, so it scales like the others on a screen of another resolution.
        c.width = qRound(bounded * design::DesignPpi / m_ppi);
        if (bounded != newSize)
            horizontalHeader()->resizeSection(logical, bounded);
    });

    // The selection stays visible when the grid loses the focus.
    QPalette pal = palette();
    pal.setColor(QPalette::Inactive, QPalette::Highlight, pal.color(QPalette::Active, QPalette::Highlight));
    pal.setColor(QPalette::Inactive, QPalette::HighlightedText, pal.color(QPalette::Active, QPalette::HighlightedText));
    setPalette(pal);

    // The title of the fixed column sits in the corner above the row header.
    m_corner = findChild<QAbstractButton *>();
    if (m_corner)
        m_corner->installEventFilter(this);
}

DBGrid::~DBGrid() = default;

Query *DBGrid::query() const {
    return m_source ? m_source->query() : nullptr;
}

int DBGrid::indicatorWidth() const {
    return design::scaled(IndicatorDesignWidth, m_ppi);
}

int DBGrid::fixedColumnWidth() const {
    return m_columns.empty() ? 0 : design::scaled(m_columns.front().width, m_ppi);
}

int DBGrid::columnWidthOf(int gridColumn) const {
    if (gridColumn == 0)
        return fixedColumnWidth();
    return horizontalHeader()->sectionSize(gridColumn - 1);
}

void DBGrid::setColumns(std::vector<GridColumn> columns) {
    m_columns = std::move(columns);
    rebuildModel();
}

void DBGrid::setDataSource(DataSource *source) {
    m_source = source;
    rebuildModel();
}

void DBGrid::rebuildModel() {
    QueryModel *old = m_model;
    QItemSelectionModel *oldSelection = selectionModel();
    m_model = nullptr;
    if (m_source && m_source->query() && !m_columns.empty()) {
        std::vector<QueryModel::Column> bound;
        for (size_t i = 1; i < m_columns.size(); ++i)
            bound.push_back({m_columns[i].title, m_columns[i].fieldName});
        Query *q = m_source->query();
        m_model = new QueryModel(q, std::move(bound), this);
        m_model->setShowLongTextContent(m_showLongText);
        setModel(m_model);
        // The model is the context: replacing it drops these connections with it.
        connect(q, &Query::currentRowChanged, m_model, [this](int row) { followQuery(row); });
        connect(q, &Query::stateChanged, m_model, [this] { m_rowHeader->viewport()->update(); });
        followQuery(q->currentRow());
    } else {
        setModel(nullptr);
    }
    delete old;
    delete oldSelection;
    applyColumnWidths();
    m_rowHeader->updateGeometry();
}

void DBGrid::setShowLongTextContent(bool show) {
    m_showLongText = show;
    if (m_model)
        m_model->setShowLongTextContent(show);
}

void DBGrid::setPpi(double ppi) {
    if (ppi == m_ppi)
        return;
    m_ppi = ppi;
    applyColumnWidths();
    m_rowHeader->updateGeometry();
    updateGeometries();
    viewport()->update();
}

void DBGrid::applyColumnWidths() {
    if (!model())
        return;
    m_applyingWidths = true;
    for (size_t i = 1; i < m_columns.size(); ++i)
        horizontalHeader()->resizeSection(int(i - 1), design::scaled(m_columns[i].width, m_ppi));
    m_applyingWidths = false;
}

void DBGrid::followQuery(int row) {
    m_following = true;
    if (row >= 0 && m_model && row < m_model->rowCount()) {
        const int column = currentIndex().isValid() ? currentIndex().column() : 0;
        const QModelIndex index = m_model->index(row, column);
        selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        scrollTo(index);
    } else if (selectionModel()) {
        selectionModel()->clear();
    }
    m_rowHeader->viewport()->update();
    m_following = false;
}

void DBGrid::currentChanged(const QModelIndex &current, const QModelIndex &previous) {
    QTableView::currentChanged(current, previous);
    if (!m_following && current.isValid() && current.row() != previous.row() && query())
        guarded([&] { query()->moveTo(current.row()); });
    m_rowHeader->viewport()->update();
}

void DBGrid::emitDrawCell(QPainter *painter, const QRect &rect, int gridColumn, int row) {
    const Query *q = query();
    if (!q || !q->isOpen() || gridColumn >= int(m_columns.size()) || !m_model || row >= m_model->rowCount())
        return;
    const int recordNo = m_model->isBlankRow(row) ? 0 : row + 1;
    emit drawColumnCell(painter, rect, m_columns[size_t(gridColumn)], recordNo);
}

bool DBGrid::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() == QEvent::Paint && watched == m_corner && !m_columns.empty()) {
        QWidget *corner = m_corner;
        QPainter painter(corner);
        const QRect all = corner->rect();
        const QRect indicator(all.x(), all.y(), indicatorWidth(), all.height());
        RowHeader::paintFixedCell(corner, &painter, indicator, QString());
        RowHeader::paintFixedCell(corner, &painter, all.adjusted(indicator.width(), 0, 0, 0), m_columns.front().title);
        return true;
    }
    return QTableView::eventFilter(watched, event);
}

} // namespace hunde
