#include "JudgesPage.h"

#include "data/DataSource.h"
#include "data/Guard.h"
#include "data/Query.h"
#include "widgets/DBEdit.h"
#include "widgets/DBNavigator.h"
#include "widgets/DesignLayout.h"

#include <QFrame>
#include <QLabel>
#include <QLineEdit>

namespace hunde {

namespace {
// Panel1's client area: its design size less the single border.
constexpr QSize PanelClientSize{870, 632};
} // namespace

SelectStatement judgesStatement(const QString &nameStart) {
    return SelectStatement{
        QStringLiteral("Richter"),
        QStringLiteral("Name LIKE ? || '%'"),
        QStringLiteral("Name, Vorname"),
        {nameStart},
    };
}

JudgesPage::JudgesPage(DataSource *judges, QWidget *parent)
    : QWidget(parent)
    , m_query(judges->query())
    , m_layout(new DesignLayout(this, DesignSize))
    , Edit1(new QLineEdit(this)) {
    setObjectName(QStringLiteral("TabSheet3"));
    using A = DesignLayout::Anchor;

    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setAccessibleName(QStringLiteral("Filtern nach Name"));
    m_layout->place(Edit1, {152, 16, 172, 28});
    auto *label4 = new QLabel(QStringLiteral("Filtern nach Name :"), this);
    label4->setObjectName(QStringLiteral("Label4"));
    label4->setBuddy(Edit1);
    m_layout->place(label4, {18, 18, 0, 0});
    m_layout->keepCaptionClear(label4, Edit1, 6);
    // Every keystroke and every change the program makes runs the query.
    connect(Edit1, &QLineEdit::textChanged, this, [this] { guarded([this] { Edit1Change(); }); });

    auto *grid = new DBGrid(this);
    grid->setObjectName(QStringLiteral("DBGridRichter"));
    grid->setAccessibleName(QStringLiteral("Richter"));
    grid->setShowLongTextContent(true);
    grid->setColumns({
        {DBGrid::NumberColumnTitle, QString(), 40},
        {QStringLiteral("ID"), QStringLiteral("ID"), 30},
        {QStringLiteral("Name"), QStringLiteral("Name"), 55},
        {QStringLiteral("Vorname"), QStringLiteral("Vorname"), 75},
    });
    grid->setEditable(true);
    grid->setFitColumnsToContents(true);
    grid->setDataSource(judges);
    connect(grid, &DBGrid::drawColumnCell, this, &JudgesPage::DBGridRichterDrawColumnCell);
    m_layout->place(grid, {0, 56, 519, 634}, A::Left | A::Top | A::Bottom);

    auto *navigator = new DBNavigator(this);
    navigator->setObjectName(QStringLiteral("DBNavigatorRichter"));
    navigator->setAccessibleName(QStringLiteral("Navigator"));
    navigator->setDataSource(judges);
    m_layout->place(navigator, {16, 709, 301, 31}, A::Left | A::Bottom);

    auto *panel = new QFrame(this);
    panel->setObjectName(QStringLiteral("Panel1"));
    panel->setFrameStyle(QFrame::Box | QFrame::Plain);
    panel->setLineWidth(1);
    m_layout->place(panel, {528, 56, 872, 634}, A::Top | A::Right | A::Bottom);
    auto *panelLayout = new DesignLayout(panel, PanelClientSize);

    struct Detail {
        const char *label;
        QString caption;
        QRect labelRect;
        const char *edit;
        QString field;
        QRect editRect;
    };
    const Detail details[] = {
        {"Label1", QStringLiteral("Verein :"), {0, 42, 72, 20}, "DBEdit1", QStringLiteral("Verein"), {80, 42, 765, 28}},
        {"Label2",
         QStringLiteral("Telefon :"),
         {0, 104, 72, 20},
         "DBEdit2",
         QStringLiteral("Telefon"),
         {80, 96, 766, 28}},
        {"Label3",
         QStringLiteral("E-Mail :"),
         {-5, 160, 78, 20},
         "DBEdit3",
         QStringLiteral("Email"),
         {80, 155, 764, 28}},
    };
    QWidget *previous = grid;
    setTabOrder(navigator, grid);
    for (const Detail &detail : details) {
        auto *edit = new DBEdit(panel);
        edit->setObjectName(QLatin1String(detail.edit));
        edit->setAccessibleName(detail.caption.chopped(2));
        edit->setDataSource(judges);
        edit->setDataField(detail.field);
        panelLayout->place(edit, detail.editRect, A::Left | A::Top | A::Right);
        auto *label = new QLabel(detail.caption, panel);
        label->setObjectName(QLatin1String(detail.label));
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        label->setBuddy(edit);
        panelLayout->place(label, detail.labelRect);
        setTabOrder(previous, edit);
        previous = edit;
    }
    setTabOrder(previous, Edit1);
}

void JudgesPage::runJudgesQuery() {
    // Setting the statement closes the list; opening it opens daten.db the first time.
    m_query->setStatement(judgesStatement(Edit1->text()));
    m_query->open();
}

void JudgesPage::TabSheet3Show() {
    m_query->checkBrowseMode();
    runJudgesQuery();
}

void JudgesPage::TabSheet3Hide() {
    m_query->checkBrowseMode();
    m_query->close();
}

void JudgesPage::Edit1Change() {
    m_query->checkBrowseMode();
    runJudgesQuery();
}

void JudgesPage::DBGridRichterDrawColumnCell(QPainter *painter, const QRect &rect, const GridColumn &column,
                                             int recordNo) {
    DBGrid::drawRecordNumber(painter, rect, column, recordNo);
}

} // namespace hunde
