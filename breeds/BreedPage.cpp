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
    : TabPage(parent)
    , m_query(breeds->query())
    , m_layout(new DesignLayout(this, DesignSize))
    , DBGrid1(new DBGrid(this))
    , DBNavigator1(new DBNavigator(this))
    , Label8(new QLabel(QStringLiteral("Anzahl Hunde :"), this))
    , Label9(new QLabel(QStringLiteral("0"), this)) {
    setObjectName(QStringLiteral("TabSheet2"));
    using A = DesignLayout::Anchor;

    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setAccessibleName(QStringLiteral("Rassen"));
    DBGrid1->setShowLongTextContent(true);
    DBGrid1->setColumns({
        {DBGrid::NumberColumnTitle, QString(), 50},
        {QStringLiteral("ID"), QStringLiteral("ID"), 50},
        {QStringLiteral("Rasse"), QStringLiteral("Rasse"), 250, 0, 280},
        {QStringLiteral("FCI"), QStringLiteral("FCI"), 68},
        {QStringLiteral("Kürzel"), QStringLiteral("Kuerzel"), 56},
    });
    DBGrid1->setDataSource(breeds);
    connect(DBGrid1, &DBGrid::drawColumnCell, this, &BreedPage::DBGrid1DrawColumnCell);
    m_layout->place(DBGrid1, {11, 64, 519, 622}, A::Left | A::Top | A::Bottom);

    DBNavigator1->setObjectName(QStringLiteral("DBNavigator1"));
    DBNavigator1->setAccessibleName(QStringLiteral("Navigator"));
    DBNavigator1->setDataSource(breeds);
    m_layout->place(DBNavigator1, {8, 727, 472, 39}, A::Left | A::Bottom);

    Label8->setObjectName(QStringLiteral("Label8"));
    Label8->setAccessibleName(Label8->text());
    m_layout->place(Label8, {8, 699, 0, 0}, A::Left | A::Bottom);

    // No fixed accessible name: a screen reader then reads the label's text, which is the count.
    Label9->setObjectName(QStringLiteral("Label9"));
    Label9->setAccessibleDescription(Label8->text());
    QFont bold = Label9->font();
    bold.setBold(true);
    Label9->setFont(bold);
    m_layout->place(Label9, {120, 699, 0, 0}, A::Left | A::Bottom);
    m_layout->keepRightOf(Label9, Label8, 6);
    setCountText(Label9->text());

    createFilterBar();
    createDetailPanel(breeds);

    setTabOrder(DBGrid1, DBNavigator1);
    setTabOrder(DBNavigator1, Edit2);
    setTabOrder(Edit2, DBComboBox1);
    setTabOrder(DBComboBox1, DBCheckBox1);
    setTabOrder(DBCheckBox1, Button1);
    setTabOrder(Button1, ComboBox1);
    setTabOrder(ComboBox1, ComboBox2);
    setTabOrder(ComboBox2, Edit4);
    setTabOrder(Edit4, Button2);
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

    Edit2 = new QLineEdit(this);
    Edit2->setObjectName(QStringLiteral("Edit2"));
    Edit2->setAccessibleName(QStringLiteral("Filtern nach Rasse"));
    m_layout->place(Edit2, {152, 16, 160, 28});
    label("Label5", QStringLiteral("Filtern nach Rasse :"), {24, 20}, Edit2);

    Edit4 = new QLineEdit(this);
    Edit4->setObjectName(QStringLiteral("Edit4"));
    Edit4->setAccessibleName(QStringLiteral("Kürzel"));
    m_layout->place(Edit4, {380, 16, 108, 28});
    label("Label24", QStringLiteral("Kürzel :"), {328, 20}, Edit4);

    ComboBox1 = new QComboBox(this);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    ComboBox1->setAccessibleName(QStringLiteral("Filter Gruppe"));
    ComboBox1->addItems(GroupItems);
    m_layout->place(ComboBox1, {596, 16, 168, 28});
    label("Label10", QStringLiteral("Filer Gruppe :"), {504, 20}, ComboBox1);

    ComboBox2 = new QComboBox(this);
    ComboBox2->setObjectName(QStringLiteral("ComboBox2"));
    ComboBox2->setAccessibleName(QStringLiteral("Filter zugelassene Rassen"));
    for (const auto &[item, suffix] : ApprovalItems)
        ComboBox2->addItem(item);
    m_layout->place(ComboBox2, {952, 16, 328, 28});
    label("Label7", QStringLiteral("Filter zugelassene Rassen :"), {776, 20}, ComboBox2);

    Button2 = new QPushButton(QStringLiteral("Filter zurücksetzen"), this);
    Button2->setObjectName(QStringLiteral("Button2"));
    m_layout->place(Button2, {1288, 8, 134, 48}, A::Top | A::Right);
    m_layout->growToFitText(Button2);
    m_layout->keepLeftOf(ComboBox2, Button2, 6);

    // Every keystroke and every change the program makes, as well as each new selection, runs the query.
    connect(Edit2, &QLineEdit::textChanged, this, runOnChange);
    connect(Edit4, &QLineEdit::textChanged, this, runOnChange);
    connect(ComboBox1, &QComboBox::currentIndexChanged, this, runOnChange);
    connect(ComboBox2, &QComboBox::currentIndexChanged, this, runOnChange);
    connect(Button2, &QPushButton::clicked, this, [this] { guarded([this] { Button2Click(); }); });
}

void BreedPage::createDetailPanel(DataSource *breeds) {
    using A = DesignLayout::Anchor;
    Panel2 = new QFrame(this);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    Panel2->setFrameStyle(QFrame::Box | QFrame::Plain);
    Panel2->setLineWidth(2);
    m_layout->place(Panel2, {530, 64, 894, 622}, A::Left | A::Top | A::Right | A::Bottom);
    // The panel's client area in the design; the picture view reaches beyond it on the right and at the bottom, and
    // keeps those distances as the panel grows.
    auto *inside = new DesignLayout(Panel2, {890, 618});

    DBComboBox1 = new DBComboBox(Panel2);
    DBComboBox1->setObjectName(QStringLiteral("DBComboBox1"));
    DBComboBox1->setAccessibleName(QStringLiteral("Jagdhund Gruppe"));
    DBComboBox1->addItems(GroupItems.mid(1));
    DBComboBox1->setDataSource(breeds);
    DBComboBox1->setDataField(QStringLiteral("Gruppe"));
    inside->place(DBComboBox1, {145, 16, 176, 28});

    auto *label6 = new QLabel(QStringLiteral("Jagdhund Gruppe :"), Panel2);
    label6->setObjectName(QStringLiteral("Label6"));
    label6->setBuddy(DBComboBox1);
    inside->place(label6, {9, 20, 0, 0});
    inside->keepCaptionClear(label6, DBComboBox1, 6);

    DBCheckBox1 = new DBCheckBox(Panel2);
    DBCheckBox1->setObjectName(QStringLiteral("DBCheckBox1"));
    DBCheckBox1->setText(QStringLiteral("bis auf Widerruf zugelassen"));
    DBCheckBox1->setAccessibleName(DBCheckBox1->text());
    DBCheckBox1->setDataSource(breeds);
    DBCheckBox1->setDataField(QStringLiteral("Widerruf"));
    inside->place(DBCheckBox1, {379, 16, 214, 29});
    inside->growToFitText(DBCheckBox1);

    Button1 = new QPushButton(QStringLiteral("FCI Nomenklatur"), Panel2);
    Button1->setObjectName(QStringLiteral("Button1"));
    inside->place(Button1, {640, 16, 220, 31});
    inside->growToFitText(Button1);
    connect(Button1, &QPushButton::clicked, this, [this] { guarded([this] { Button1Click(); }); });

    DBImage1 = new DBImage(Panel2);
    DBImage1->setObjectName(QStringLiteral("DBImage1"));
    DBImage1->setAccessibleName(QStringLiteral("Bild der Rasse"));
    DBImage1->setDataSource(breeds);
    DBImage1->setDataField(QStringLiteral("Image"));
    inside->place(DBImage1, {9, 72, 979, 575}, A::Left | A::Top | A::Right | A::Bottom);
    DBImage1->lower(); // the strip it reaches into stays under the controls above it
}

BreedFilter BreedPage::filter() const {
    BreedFilter filter;
    filter.name = Edit2->text();
    filter.abbreviation = Edit4->text();
    // Items are compared letter for letter; one that matches none filters nothing.
    const QString group = ComboBox1->currentText();
    if (group != NoFilter && GroupItems.contains(group))
        filter.group = group;
    const QString approval = ComboBox2->currentText();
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
    Edit2->setText(QString());
    rethrowNestedFailure();
    Edit4->setText(QString());
    rethrowNestedFailure();
    ComboBox1->setCurrentIndex(0);
    rethrowNestedFailure();
    ComboBox2->setCurrentIndex(0);
    rethrowNestedFailure();
    runBreedQuery(filter());
}

void BreedPage::runBreedQuery(const BreedFilter &filter) {
    // A result of up to this many rows is read before the list is told of it, and the list shows them; the rest of a
    // longer one is read for its count before anything is drawn, so list and count are drawn in one frame. Rows are
    // held compactly, and the engine has sorted them all before the first one came, so reading the rest costs less
    // than counting them by a second pass over the file. Not at start-up, where a failure ends the program: there the
    // rows are read and counted once the page is on screen.
    m_query->setRowsReadOnOpen(isVisible() ? RowsReadBeforeDrawing : 1);
    // In place of the shown result, so the list resets once and the controls beside it read the new first row once,
    // instead of showing a closed result in between.
    m_query->reopen(breedStatement(filter));
    if (isVisible())
        countBeforeDrawing();
}

void BreedPage::countBeforeDrawing() {
    if (!m_query || !m_query->isOpen())
        return;
    try {
        setCountText(QString::number(m_query->recordCount()));
    } catch (...) {
        // A row that cannot be read ends the result: the count is what could be read.
        setCountText(QString::number(m_query->fetchedCount()));
        throw;
    }
}

void BreedPage::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // Still before the page is first drawn, but no longer inside building the window, so a row that fails to read
    // is shown and the program goes on.
    guarded([this] { countBeforeDrawing(); });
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
    // The count is known before the list is drawn, from the run that opened the result. Counting anew may fail, and
    // a paint is no place for that: a result opened another way is counted right after the paint.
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
            guarded([&] { countBeforeDrawing(); });
        },
        Qt::QueuedConnection);
}

void BreedPage::setCountText(const QString &text) {
    // Called for every cell the list paints: the same count costs nothing.
    if (text == Label9->text() && Label9->minimumSize() == Label9->maximumSize())
        return;
    // A label whose size may change has the whole page laid out and drawn again with it; one of a fixed size draws
    // only itself. It has room for seven digits, and grows once for a longer count.
    const QMargins margins = Label9->contentsMargins();
    const int width = qMax(Label9->fontMetrics().horizontalAdvance(text),
                           Label9->fontMetrics().horizontalAdvance(QStringLiteral("0000000"))) +
                      margins.left() + margins.right() + 2 * qMax(0, Label9->margin());
    const int height =
        Label9->fontMetrics().height() + margins.top() + margins.bottom() + 2 * qMax(0, Label9->margin());
    if (Label9->minimumSize() != QSize(width, height) || Label9->maximumSize() != QSize(width, height))
        Label9->setFixedSize(width, height);
    Label9->setText(text);
}

} // namespace hunde
