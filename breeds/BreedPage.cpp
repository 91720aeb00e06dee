#include "BreedPage.h"

#include "NomenclatureExport.h"
#include "data/DataSource.h"
#include "data/Guard.h"
#include "data/Query.h"
#include "widgets/DBCheckBox.h"
#include "widgets/DBComboBox.h"
#include "widgets/DBImage.h"
#include "widgets/DBNavigator.h"
#include "widgets/DesignLayout.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QUrl>

namespace hunde {

namespace {

constexpr int RowsReadBeforeDrawing = 2000;
const QString NoFilter = QStringLiteral("kein Filter");

// The stored group names, letter for letter: the filter matches them by prefix.
const QStringList GroupItems{
    NoFilter,
    QStringLiteral("Vorstehhunde"),
    QStringLiteral("Jagende Hunde"),
    QStringLiteral("Stöberhunde"),
    QStringLiteral("Schweißhunde"),
    QStringLiteral("Apportierende Hunde"),
    QStringLiteral("Erdhunde"),
    QStringLiteral("keine Zuuordnung"),
};

// Each approval item and the last character of the stored flag it lists.
const std::pair<QString, QString> ApprovalItems[] = {
    {NoFilter, QString()},
    {QStringLiteral("ZUBK zugelassene Rassen"), QStringLiteral("N")},
    {QStringLiteral("bis auf Widerruf zugelassen"), QStringLiteral("Y")},
};

} // namespace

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
        {DBGrid::NumberColumnTitle, QString(), 50},
        {QStringLiteral("ID"), QStringLiteral("ID"), 50},
        {QStringLiteral("Rasse"), QStringLiteral("Rasse"), 250, 0, 280},
        {QStringLiteral("FCI"), QStringLiteral("FCI"), 68},
        {QStringLiteral("Kürzel"), QStringLiteral("Kuerzel"), 56},
    });
    m_grid->setDataSource(breeds);
    connect(m_grid, &DBGrid::drawColumnCell, this, &BreedPage::DBGrid1DrawColumnCell);
    m_layout->place(m_grid, {11, 64, 519, 622}, A::Left | A::Top | A::Bottom);

    m_navigator->setObjectName(QStringLiteral("DBNavigator1"));
    m_navigator->setAccessibleName(QStringLiteral("Navigator"));
    m_navigator->setDataSource(breeds);
    m_layout->place(m_navigator, {8, 727, 472, 39}, A::Left | A::Bottom);

    m_countCaption->setObjectName(QStringLiteral("Label8"));
    m_countCaption->setAccessibleName(m_countCaption->text());
    m_layout->place(m_countCaption, {8, 699, 0, 0}, A::Left | A::Bottom);

    // No fixed accessible name: a screen reader then reads the label's text, which is the count.
    m_count->setObjectName(QStringLiteral("Label9"));
    m_count->setAccessibleDescription(m_countCaption->text());
    QFont bold = m_count->font();
    bold.setBold(true);
    m_count->setFont(bold);
    m_layout->place(m_count, {120, 699, 0, 0}, A::Left | A::Bottom);
    m_layout->keepRightOf(m_count, m_countCaption, 6);
    setCountText(m_count->text());

    createFilterBar();
    createDetailPanel(breeds);

    setTabOrder(m_grid, m_navigator);
    setTabOrder(m_navigator, m_edit2);
    setTabOrder(m_edit2, m_dbComboBox1);
    setTabOrder(m_dbComboBox1, m_dbCheckBox1);
    setTabOrder(m_dbCheckBox1, m_button1);
    setTabOrder(m_button1, m_comboBox1);
    setTabOrder(m_comboBox1, m_comboBox2);
    setTabOrder(m_comboBox2, m_edit4);
    setTabOrder(m_edit4, m_button2);
}

void BreedPage::createFilterBar() {
    using A = DesignLayout::Anchor;
    auto label = [this](const char *name, const QString &text, QPoint at, QWidget *buddy) {
        auto *l = new QLabel(text, this);
        l->setObjectName(QLatin1String(name));
        l->setBuddy(buddy);
        m_layout->place(l, {at.x(), at.y(), 0, 0});
        m_layout->keepCaptionClear(l, buddy, 6);
    };
    auto runOnChange = [this] { guarded([this] { Edit2Change(); }); };

    m_edit2 = new QLineEdit(this);
    m_edit2->setObjectName(QStringLiteral("Edit2"));
    m_edit2->setAccessibleName(QStringLiteral("Filtern nach Rasse"));
    m_layout->place(m_edit2, {152, 16, 160, 28});
    label("Label5", QStringLiteral("Filtern nach Rasse :"), {24, 20}, m_edit2);

    m_edit4 = new QLineEdit(this);
    m_edit4->setObjectName(QStringLiteral("Edit4"));
    m_edit4->setAccessibleName(QStringLiteral("Kürzel"));
    m_layout->place(m_edit4, {380, 16, 108, 28});
    label("Label24", QStringLiteral("Kürzel :"), {328, 20}, m_edit4);

    m_comboBox1 = new QComboBox(this);
    m_comboBox1->setObjectName(QStringLiteral("ComboBox1"));
    m_comboBox1->setAccessibleName(QStringLiteral("Filter Gruppe"));
    m_comboBox1->addItems(GroupItems);
    m_layout->place(m_comboBox1, {596, 16, 168, 28});
    label("Label10", QStringLiteral("Filer Gruppe :"), {504, 20}, m_comboBox1);

    m_comboBox2 = new QComboBox(this);
    m_comboBox2->setObjectName(QStringLiteral("ComboBox2"));
    m_comboBox2->setAccessibleName(QStringLiteral("Filter zugelassene Rassen"));
    for (const auto &[item, suffix] : ApprovalItems)
        m_comboBox2->addItem(item);
    m_layout->place(m_comboBox2, {952, 16, 328, 28});
    label("Label7", QStringLiteral("Filter zugelassene Rassen :"), {776, 20}, m_comboBox2);

    m_button2 = new QPushButton(QStringLiteral("Filter zurücksetzen"), this);
    m_button2->setObjectName(QStringLiteral("Button2"));
    m_layout->place(m_button2, {1288, 8, 134, 48}, A::Top | A::Right);
    m_layout->growToFitText(m_button2);
    m_layout->keepLeftOf(m_comboBox2, m_button2, 6);

    // Every keystroke and every change the program makes, as well as each new selection, runs the query.
    connect(m_edit2, &QLineEdit::textChanged, this, runOnChange);
    connect(m_edit4, &QLineEdit::textChanged, this, runOnChange);
    connect(m_comboBox1, &QComboBox::currentIndexChanged, this, runOnChange);
    connect(m_comboBox2, &QComboBox::currentIndexChanged, this, runOnChange);
    connect(m_button2, &QPushButton::clicked, this, [this] { guarded([this] { Button2Click(); }); });
}

void BreedPage::createDetailPanel(DataSource *breeds) {
    using A = DesignLayout::Anchor;
    m_panel2 = new QFrame(this);
    m_panel2->setObjectName(QStringLiteral("Panel2"));
    m_panel2->setFrameStyle(QFrame::Box | QFrame::Plain);
    m_panel2->setLineWidth(2);
    m_layout->place(m_panel2, {530, 64, 894, 622}, A::Left | A::Top | A::Right | A::Bottom);
    // The panel's client area in the design; the picture view reaches beyond it on the right and at the bottom, and
    // keeps those distances as the panel grows.
    auto *inside = new DesignLayout(m_panel2, {890, 618});

    m_dbComboBox1 = new DBComboBox(m_panel2);
    m_dbComboBox1->setObjectName(QStringLiteral("DBComboBox1"));
    m_dbComboBox1->setAccessibleName(QStringLiteral("Jagdhund Gruppe"));
    m_dbComboBox1->addItems(GroupItems.mid(1));
    m_dbComboBox1->setDataSource(breeds);
    m_dbComboBox1->setDataField(QStringLiteral("Gruppe"));
    inside->place(m_dbComboBox1, {145, 16, 176, 28});

    auto *label6 = new QLabel(QStringLiteral("Jagdhund Gruppe :"), m_panel2);
    label6->setObjectName(QStringLiteral("Label6"));
    label6->setBuddy(m_dbComboBox1);
    inside->place(label6, {9, 20, 0, 0});
    inside->keepCaptionClear(label6, m_dbComboBox1, 6);

    m_dbCheckBox1 = new DBCheckBox(m_panel2);
    m_dbCheckBox1->setObjectName(QStringLiteral("DBCheckBox1"));
    m_dbCheckBox1->setText(QStringLiteral("bis auf Widerruf zugelassen"));
    m_dbCheckBox1->setAccessibleName(m_dbCheckBox1->text());
    m_dbCheckBox1->setDataSource(breeds);
    m_dbCheckBox1->setDataField(QStringLiteral("Widerruf"));
    inside->place(m_dbCheckBox1, {379, 16, 214, 29});
    inside->growToFitText(m_dbCheckBox1);

    m_button1 = new QPushButton(QStringLiteral("FCI Nomenklatur"), m_panel2);
    m_button1->setObjectName(QStringLiteral("Button1"));
    inside->place(m_button1, {640, 16, 220, 31});
    inside->growToFitText(m_button1);
    connect(m_button1, &QPushButton::clicked, this, [this] { guarded([this] { Button1Click(); }); });

    m_dbImage1 = new DBImage(m_panel2);
    m_dbImage1->setObjectName(QStringLiteral("DBImage1"));
    m_dbImage1->setAccessibleName(QStringLiteral("Bild der Rasse"));
    m_dbImage1->setDataSource(breeds);
    m_dbImage1->setDataField(QStringLiteral("Image"));
    inside->place(m_dbImage1, {9, 72, 979, 575}, A::Left | A::Top | A::Right | A::Bottom);
    m_dbImage1->lower(); // the strip it reaches into stays under the controls above it
}

BreedFilter BreedPage::filter() const {
    BreedFilter filter;
    filter.name = m_edit2->text();
    filter.abbreviation = m_edit4->text();
    // Items are compared letter for letter; one that matches none filters nothing.
    const QString group = m_comboBox1->currentText();
    if (group != NoFilter && GroupItems.contains(group))
        filter.group = group;
    const QString approval = m_comboBox2->currentText();
    for (const auto &[item, suffix] : ApprovalItems) {
        if (approval == item) {
            filter.approvalSuffix = suffix;
            break;
        }
    }
    return filter;
}

void BreedPage::Button1Click() {
    const QString path = exportNomenclature(*m_query, QCoreApplication::applicationDirPath());
    // The viewer is the desktop's business: the request's answer is not waited for.
    QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

void BreedPage::Edit2Change() {
    runBreedQuery(filter());
}

void BreedPage::Button2Click() {
    // Each single reset runs the query if it changes something; the last run sees the whole filter reset. When one
    // of those runs fails, the click ends there with that one failure.
    m_edit2->setText(QString());
    rethrowNestedFailure();
    m_edit4->setText(QString());
    rethrowNestedFailure();
    m_comboBox1->setCurrentIndex(0);
    rethrowNestedFailure();
    m_comboBox2->setCurrentIndex(0);
    rethrowNestedFailure();
    runBreedQuery(filter());
}

void BreedPage::runBreedQuery(const BreedFilter &filter) {
    // A result of up to this many rows is read whole before the list is told of it, so its count is known when the
    // list is drawn and both are drawn in one go. The rest of a longer one is counted after its first rows are drawn.
    // Not at start-up, where a failure ends the program: there the list reads on only once it is drawn.
    m_query->setRowsReadOnOpen(isVisible() ? RowsReadBeforeDrawing : 1);
    // In place of the shown result, so the list resets once and the controls beside it read the new first row once,
    // instead of showing a closed result in between.
    m_query->reopen(breedStatement(filter));
    if (m_query->allFetched())
        setCountText(QString::number(m_query->recordCount()));
}

void BreedPage::TabSheet2Show() {
    runBreedQuery(filter());
}

void BreedPage::TabSheet2Hide() {
    m_query->close();
}

void BreedPage::DBGrid1DrawColumnCell(QPainter *painter, const QRect &rect, const GridColumn &column, int recordNo) {
    DBGrid::drawRecordNumber(painter, rect, column, recordNo);
    showCount();
}

void BreedPage::showCount() {
    // Counting may have to read the rest of the result, and reading can fail: not inside a paint, where a failure
    // would open the error dialog halfway through drawing the list. The count then follows right after the paint.
    if (m_query->allFetched()) {
        setCountText(QString::number(m_query->recordCount()));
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
                    setCountText(QString::number(m_query->recordCount()));
            });
        },
        Qt::QueuedConnection);
}

void BreedPage::setCountText(const QString &text) {
    // Called for every cell the list paints: the same count costs nothing.
    if (text == m_count->text() && m_count->minimumSize() == m_count->maximumSize())
        return;
    // A label whose size may change has the whole page laid out and drawn again with it; one of a fixed size draws
    // only itself. It has room for seven digits, and grows once for a longer count.
    const QMargins margins = m_count->contentsMargins();
    const int width = qMax(m_count->fontMetrics().horizontalAdvance(text),
                           m_count->fontMetrics().horizontalAdvance(QStringLiteral("0000000"))) +
                      margins.left() + margins.right() + 2 * qMax(0, m_count->margin());
    const int height =
        m_count->fontMetrics().height() + margins.top() + margins.bottom() + 2 * qMax(0, m_count->margin());
    if (m_count->minimumSize() != QSize(width, height) || m_count->maximumSize() != QSize(width, height))
        m_count->setFixedSize(width, height);
    m_count->setText(text);
}

} // namespace hunde
