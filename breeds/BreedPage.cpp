#include "BreedPage.h"

#include "data/DataSource.h"
#include "data/Guard.h"
#include "data/Query.h"
#include "widgets/DBNavigator.h"
#include "widgets/DesignLayout.h"

#include <QHeaderView>
#include <QLabel>
#include <QPainter>

namespace hunde {

namespace {
const QString NumberColumnTitle = QStringLiteral("Nr.");
}

BreedPage::BreedPage(DataSource *breeds, QWidget *parent)
    : QWidget(parent)
    , m_query(breeds->query())
    , m_layout(new DesignLayout(this, DesignSize))
    , m_grid(new DBGrid(this))
    , m_navigator(new DBNavigator(this))
    , m_countCaption(new QLabel(QStringLiteral("Anzahl Hunde :"), this))
    , m_count(new QLabel(QStringLiteral("0"), this)) {
    setObjectName(QStringLiteral("TabSheet2"));
    using A = DesignLayout::Anchor;

    m_grid->setObjectName(QStringLiteral("DBGrid1"));
    m_grid->setAccessibleName(QStringLiteral("Rassen"));
    m_grid->setShowLongTextContent(true);
    m_grid->setColumns({
        {NumberColumnTitle, QString(), 50},
        {QStringLiteral("ID"), QStringLiteral("ID"), 50},
        {QStringLiteral("Rasse"), QStringLiteral("Rasse"), 250, 0, 280},
        {QStringLiteral("FCI"), QStringLiteral("FCI"), 68},
        {QStringLiteral("Kürzel"), QStringLiteral("Kuerzel"), 56},
    });
    m_grid->setDataSource(breeds);
    m_grid->verticalHeader()->setDefaultSectionSize(m_grid->fontMetrics().height() + 6);
    connect(m_grid, &DBGrid::drawColumnCell, this, &BreedPage::DBGrid1DrawColumnCell);
    m_layout->place(m_grid, {11, 64, 519, 622}, A::Left | A::Top | A::Bottom);

    m_navigator->setObjectName(QStringLiteral("DBNavigator1"));
    m_navigator->setAccessibleName(QStringLiteral("Navigator"));
    m_navigator->setDataSource(breeds);
    m_layout->place(m_navigator, {8, 727, 472, 39}, A::Left | A::Bottom);

    m_countCaption->setObjectName(QStringLiteral("Label8"));
    m_countCaption->setAccessibleName(m_countCaption->text());
    m_layout->place(m_countCaption, {8, 699, 0, 0}, A::Left | A::Bottom);

    m_count->setObjectName(QStringLiteral("Label9"));
    m_count->setAccessibleName(QStringLiteral("Anzahl Hunde"));
    QFont bold = m_count->font();
    bold.setBold(true);
    m_count->setFont(bold);
    m_layout->place(m_count, {120, 699, 0, 0}, A::Left | A::Bottom);

    setTabOrder(m_grid, m_navigator);
}

BreedFilter BreedPage::filter() const {
    return {};
}

void BreedPage::runBreedQuery(const BreedFilter &filter) {
    m_query->close();
    m_query->setStatement(breedStatement(filter));
    m_query->open();
}

void BreedPage::TabSheet2Show() {
    runBreedQuery(filter());
}

void BreedPage::TabSheet2Hide() {
    m_query->close();
}

void BreedPage::DBGrid1DrawColumnCell(QPainter *painter, const QRect &rect, const GridColumn &column, int recordNo) {
    if (recordNo > 0 && column.title == NumberColumnTitle) {
        painter->drawText(QRect(rect.left() + 2, rect.top(), rect.width() - 2, rect.height()),
                          Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, QString::number(recordNo));
    }
    showCount();
}

void BreedPage::showCount() {
    // Counting may have to read the rest of the result, and reading can fail: not inside a paint, where a failure
    // would open the error dialog halfway through drawing the list. The count then follows right after the paint.
    if (m_query->allFetched()) {
        m_count->setText(QString::number(m_query->recordCount()));
        return;
    }
    if (m_countPending)
        return;
    m_countPending = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_countPending = false;
            guarded([&] {
                if (m_query && m_query->isOpen())
                    m_count->setText(QString::number(m_query->recordCount()));
            });
        },
        Qt::QueuedConnection);
}

} // namespace hunde
