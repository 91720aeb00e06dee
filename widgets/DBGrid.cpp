#include "DBGrid.h"

#include "Confirm.h"
#include "DBCheckBox.h"
#include "DBComboBox.h"
#include "DBEdit.h"
#include "DBNavigator.h"
#include "Design.h"
#include "data/DataSource.h"
#include "data/Guard.h"
#include "data/Query.h"
#include "data/QueryModel.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPainter>
#include <QStyledItemDelegate>

namespace hunde {

namespace {
constexpr int IndicatorDesignWidth = 15;
} // namespace

// Paints a bound cell as usual, then hands it to the grid's paint handler.
class GridDelegate final : public QStyledItemDelegate {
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

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override {
        QWidget *editor = QStyledItemDelegate::createEditor(parent, option, index);
        if (auto *line = qobject_cast<QLineEdit *>(editor))
            m_grid->prepareEditor(line, index);
        return editor;
    }

private:
    DBGrid *m_grid;
};

// The selection is the query's current row and nothing else: the grid selects a row only when the query has moved
// there, so a click or a key that the query refuses selects nothing, and the selection is never cleared by a click.
class GridSelectionModel final : public QItemSelectionModel {
public:
    GridSelectionModel(DBGrid *grid, QAbstractItemModel *model)
        : QItemSelectionModel(model, grid)
        , m_grid(grid) {}

    void select(const QModelIndex &index, QItemSelectionModel::SelectionFlags command) override {
        if (m_grid->m_following)
            QItemSelectionModel::select(index, command);
    }
    void select(const QItemSelection &selection, QItemSelectionModel::SelectionFlags command) override {
        if (m_grid->m_following)
            QItemSelectionModel::select(selection, command);
    }

private:
    DBGrid *m_grid;
};

// The fixed part at the left: the record indicator and the program-drawn first column. It scrolls with the rows but
// never sideways, cannot be resized or moved, and a click into it selects the row.
class RowHeader final : public QHeaderView {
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
    , m_rowHeight(fontMetrics().height() + 6)
    , m_ppi(design::screenPpi(parent)) {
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

    m_focusConnection = connect(qApp, &QApplication::focusChanged, this,
                                [this](QWidget *from, QWidget *to) { guarded([&] { focusMoved(from, to); }); });
}

DBGrid::~DBGrid() {
    // The base classes' destructors move the focus away, when this grid is no longer one to follow it.
    disconnect(m_focusConnection);
}

void DBGrid::drawRecordNumber(QPainter *painter, const QRect &rect, const GridColumn &column, int recordNo) {
    if (recordNo > 0 && column.title == NumberColumnTitle) {
        painter->drawText(QRect(rect.left() + 2, rect.top(), rect.width() - 2, rect.height()),
                          Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, QString::number(recordNo));
    }
}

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
    // Without a model yet there are no header sections: the columns are as wide as the design makes them.
    if (!m_model && gridColumn < int(m_columns.size()))
        return design::scaled(m_columns[size_t(gridColumn)].width, m_ppi);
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
    disconnect(m_waitForResult);
    m_modelPending = false;
    Query *q = query();
    if (q && !m_columns.empty() && !isVisible() && !q->isOpen()) {
        // A grid that no one sees over a closed query shows nothing yet: the model and its headers are made when
        // the grid is first shown or its query opens, whichever comes first. Until then the design's widths stand.
        dropModel();
        m_modelPending = true;
        m_waitForResult = connect(q, &Query::resultChanged, this, [this] {
            if (m_modelPending && query() && query()->isOpen())
                buildModel();
        });
        return;
    }
    buildModel();
}

void DBGrid::showEvent(QShowEvent *event) {
    if (m_modelPending)
        buildModel();
    // The view asks for further rows on a timer, after its first paint: taken in now, the rows that fill it are in
    // the first frame, instead of the first row alone followed by a second frame with the rest.
    if (m_model && m_model->canFetchMore({}))
        m_model->fetchMore({});
    QTableView::showEvent(event);
    // The view lays its rows out after its first paint, and a long list's scroll bar is then drawn again with its
    // range: laid out now, the first frame has it right.
    executeDelayedItemsLayout();
}

void DBGrid::dropModel() {
    if (!m_model)
        return;
    QueryModel *old = m_model;
    QItemSelectionModel *oldSelection = selectionModel();
    m_model = nullptr;
    m_editor = nullptr;
    setModel(nullptr);
    delete old;
    delete oldSelection;
}

void DBGrid::buildModel() {
    disconnect(m_waitForResult);
    const bool waited = m_modelPending;
    m_modelPending = false;
    QueryModel *old = m_model;
    QItemSelectionModel *oldSelection = selectionModel();
    m_model = nullptr;
    m_editor = nullptr;
    if (m_source && m_source->query() && !m_columns.empty()) {
        std::vector<QueryModel::Column> bound;
        for (size_t i = 1; i < m_columns.size(); ++i)
            bound.push_back({m_columns[i].title, m_columns[i].fieldName});
        Query *q = m_source->query();
        createRowHeader();
        m_model = new QueryModel(q, std::move(bound), this);
        m_model->setShowLongTextContent(m_showLongText);
        m_model->setEditable(m_editable);
        // Connected before the view and its selection model are, so the flag is up before the selection moves its
        // current index off the rows that go.
        connect(m_model, &QAbstractItemModel::rowsAboutToBeRemoved, this, [this] { m_removingRows = true; });
        connect(m_model, &QAbstractItemModel::rowsRemoved, this, [this] { m_removingRows = false; });
        setModel(m_model);
        QItemSelectionModel *plain = selectionModel();
        setSelectionModel(new GridSelectionModel(this, m_model));
        delete plain;
        // The model is the context: replacing it drops these connections with it.
        connect(q, &Query::currentRowChanged, m_model, [this](int row) { followQuery(row); });
        connect(q, &Query::stateChanged, m_model, [this] { m_rowHeader->viewport()->update(); });
        connect(q, &Query::resultChanged, m_model, [this] {
            if (m_fitColumns && query() && query()->isOpen())
                fitColumnsToContents();
        });
        followQuery(q->currentRow());
    } else if (model()) {
        setModel(nullptr);
    }
    delete old;
    delete oldSelection;
    applyColumnWidths();
    if (m_rowHeader)
        m_rowHeader->updateGeometry();
    // Made while its query's new result is being told about, the model missed the fitting above for this result.
    if (waited && m_fitColumns && query() && query()->isOpen())
        fitColumnsToContents();
}

void DBGrid::createRowHeader() {
    // In place of the view's own row header, once there are rows to head: until then no one sees either.
    if (m_rowHeader)
        return;
    m_rowHeader = new RowHeader(this);
    m_rowHeader->setDefaultSectionSize(m_rowHeight);
    setVerticalHeader(m_rowHeader);
    if (isVisible())
        m_rowHeader->show();
}

void DBGrid::setEditable(bool editable) {
    m_editable = editable;
    setEditTriggers(editable ? AnyKeyPressed | EditKeyPressed | DoubleClicked : NoEditTriggers);
    if (m_model)
        m_model->setEditable(editable);
}

void DBGrid::setFitColumnsToContents(bool fit) {
    m_fitColumns = fit;
    if (fit && query() && query()->isOpen())
        fitColumnsToContents();
}

void DBGrid::fitColumnsToContents() {
    if (!m_model)
        return;
    // Through the header's resize handler, which keeps each width within its limits and records it in design units.
    for (int section = 0; section < m_model->columnCount(); ++section)
        horizontalHeader()->resizeSection(
            section, qMax(sizeHintForColumn(section), horizontalHeader()->sectionSizeHint(section)));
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
    if (m_rowHeader)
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
    closeEditorOfOtherRow(row);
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
    // The base commits an open cell editor into the row being left before the query leaves it.
    QTableView::currentChanged(current, previous);
    Query *q = query();
    if (!m_following && !m_removingRows && current.isValid() && current.row() != previous.row() && q) {
        guarded([&] { q->moveTo(current.row()); });
        // Refused, or shifted by an inserted row that was dropped on the way: the grid shows where the query is.
        if (q->isOpen() && q->currentRow() >= 0 && q->currentRow() != currentIndex().row())
            followQuery(q->currentRow());
    }
    m_rowHeader->viewport()->update();
}

void DBGrid::keyPressEvent(QKeyEvent *event) {
    bool handled = false;
    guarded([&] { handled = handleEditingKey(event); });
    if (handled)
        event->accept();
    else
        QTableView::keyPressEvent(event);
}

bool DBGrid::handleEditingKey(QKeyEvent *event) {
    Query *q = query();
    if (!q || !m_model)
        return false;
    const auto modifiers = event->modifiers() & ~Qt::KeypadModifier;
    if (!q->canModify())
        return false;
    // Esc in an open cell editor is the editor's; without one it abandons the row's changes, in every grid over an
    // editable query: the addresses grid does not edit, but its rows are changed through the form beside it.
    if (event->key() == Qt::Key_Escape && modifiers == Qt::NoModifier && state() != EditingState) {
        q->cancel();
        return true;
    }
    if (!m_editable)
        return false;
    if (event->key() == Qt::Key_Insert && modifiers == Qt::NoModifier) {
        q->insert();
        return true;
    }
    if (event->key() == Qt::Key_Delete && modifiers == Qt::ControlModifier) {
        if (!q->isEmpty() && confirmDelete(this))
            q->deleteRecord();
        return true;
    }
    if (event->key() == Qt::Key_Down && modifiers == Qt::NoModifier && q->allFetched() &&
        (q->isEmpty() || currentIndex().row() == m_model->rowCount() - 1)) {
        // An appended row that is still untouched is already the row the key would add.
        if (!(q->editState() == Query::EditState::Insert && !q->isModified() &&
              q->currentRow() == q->fetchedCount() - 1))
            q->append();
        return true;
    }
    return false;
}

bool DBGrid::edit(const QModelIndex &index, EditTrigger trigger, QEvent *event) {
    Query *q = query();
    if (m_editable && q && q->isOpen() && index.isValid()) {
        // Only the current row is edited: a double click on a row that the query refused to move to edits nothing.
        if (index.row() != qMax(0, q->currentRow()))
            return false;
        const bool opens = state() != EditingState && m_model && (m_model->flags(index) & Qt::ItemIsEditable) &&
                           (trigger == AllEditTriggers || (editTriggers() & trigger));
        // Opening a cell puts the row into edit state first; in an empty result that adds the row being typed into.
        if (opens && !q->isEditing()) {
            bool ready = false;
            guarded([&] {
                q->edit();
                ready = true;
            });
            if (!ready)
                return false;
        }
    }
    return QTableView::edit(index, trigger, event);
}

void DBGrid::prepareEditor(QLineEdit *editor, const QModelIndex &index) {
    m_editor = editor;
    m_editorIndex = index;
    m_editorStartText = index.data(Qt::EditRole).toString();
    guarded([&] {
        const size_t column = size_t(index.column()) + 1;
        const Query *q = query();
        const auto field =
            q && column < m_columns.size() ? q->findField(m_columns[column].fieldName) : std::optional<Field>();
        if (field && field->type.kind == FieldKind::Text && field->type.length > 0)
            editor->setMaxLength(int(qMax(qsizetype(field->type.length), m_editorStartText.size())));
    });
    // Every keystroke goes into the row, as in the bound text fields: the navigator's post, which takes no focus
    // from the editor, then writes what is on the screen.
    connect(editor, &QLineEdit::textEdited, this, [this, editor] { commitTyping(editor); });
}

void DBGrid::commitTyping(QLineEdit *editor) {
    m_committing = true;
    commitData(editor);
    m_committing = false;
}

void DBGrid::closeEditor(QWidget *editor, QAbstractItemDelegate::EndEditHint hint) {
    if (editor == m_editor && hint == QAbstractItemDelegate::RevertModelCache && m_editorIndex.isValid() && m_model) {
        // Esc in a cell takes back what was typed into it; a second Esc then cancels the whole row.
        m_model->setData(m_editorIndex, m_editorStartText, Qt::EditRole);
    }
    if (editor == m_editor)
        m_editor = nullptr;
    QTableView::closeEditor(editor, hint);
}

void DBGrid::closeEditorOfOtherRow(int row) {
    // The query moved on its own (navigator, insert, delete): the editor's text is in its row already, and
    // committing it once more would move the query back to that row.
    if (m_editor && m_editorIndex.isValid() && m_editorIndex.row() != row && state() == EditingState)
        closeEditor(m_editor, QAbstractItemDelegate::NoHint);
}

void DBGrid::dataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight, const QList<int> &roles) {
    if (m_committing) {
        // Showing the value back in the editor would move its cursor to the end while the user types.
        viewport()->update();
        return;
    }
    QTableView::dataChanged(topLeft, bottomRight, roles);
}

bool DBGrid::showsSameQuery(QWidget *widget) const {
    // The control or whatever it is made of (a drop-down list's inner field, say).
    const Query *q = query();
    for (QWidget *w = widget; q && w && w != window(); w = w->parentWidget()) {
        DataSource *source = nullptr;
        if (auto *edit = qobject_cast<DBEdit *>(w))
            source = edit->dataSource();
        else if (auto *box = qobject_cast<DBCheckBox *>(w))
            source = box->dataSource();
        else if (auto *list = qobject_cast<DBComboBox *>(w))
            source = list->dataSource();
        else if (auto *navigator = qobject_cast<DBNavigator *>(w))
            source = navigator->dataSource();
        else if (auto *grid = qobject_cast<DBGrid *>(w))
            source = grid->dataSource();
        if (source)
            return source->query() == q;
    }
    return false;
}

void DBGrid::focusMoved(QWidget *from, QWidget *to) {
    // Only a move to another control of the same window leaves the grid: a dialog (the delete confirmation, a
    // failure) does not, or Ctrl+Delete on a new row would drop it and then delete the row after it. Nor does a move
    // to a control that shows the same row: the user goes there to fill in the new row, and dropping it would make
    // the neighbour current and put what is typed next into the neighbour's record.
    auto inside = [this](QWidget *w) { return w && (w == this || isAncestorOf(w)); };
    if (!m_editable || !inside(from) || inside(to) || !to || to->window() != window() || showsSameQuery(to))
        return;
    Query *q = query();
    if (q && q->editState() == Query::EditState::Insert && !q->isModified())
        q->cancel();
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
