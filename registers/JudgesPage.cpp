/*
 * Builds the judges' list and three detail fields over one query, and runs that query again when
 * the page is shown or the filter changes. The grid, its navigator and the edits share one data
 * source, so they work on the same current judge. Showing, filtering and hiding each call
 * checkBrowseMode first; if that throws, the list is neither run again nor closed.
 */
#include "JudgesPage.h"

#include "data/DataSource.h"
#include "data/Guard.h"
#include "data/Query.h"
#include "widgets/DBEdit.h"
#include "widgets/DBNavigator.h"
#include "widgets/DesignLayout.h"
#include "widgets/FilteredGrid.h"

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <tuple>

namespace hunde {

namespace {

// The addresses list passes no flags; this one can be edited in the grid itself, so a change may
// be pending there when the filter is typed in.
FilteredGrid::Design judgesList() {
    return {
        {
            {DBGrid::NumberColumnTitle, QString(), 40},
            {QStringLiteral("ID"), QStringLiteral("ID"), 30},
            {QStringLiteral("Name"), QStringLiteral("Name"), 55},
            {QStringLiteral("Vorname"), QStringLiteral("Vorname"), 75},
        },
        {"Label4", QStringLiteral("Filtern nach Name :"), {18, 18}},
        {"Edit1", {152, 16, 172, 28}},
        {"DBGridRichter", QStringLiteral("Richter"), {0, 56, 519, 634}},
        {"DBNavigatorRichter", {16, 709, 301, 31}},
        FilteredGrid::LongTextContent | FilteredGrid::Editable | FilteredGrid::FitColumnsToContents,
    };
}

// Panel1's client area: its design size less the single border.
constexpr QSize PanelClientSize{870, 632};

} // namespace

JudgesPage::JudgesPage(DataSource *judges, QWidget *parent)
    : RegisterPage(judges, parent) {
    setObjectName(QStringLiteral("TabSheet3"));
    using A = DesignLayout::Anchor;
    DesignLayout *layout = designLayout();

    // Edit1 is null until this assignment is done, and the callback leads to runJudgesQuery, which
    // reads Edit1->text().
    std::tie(Edit1, DBGridRichter, DBNavigatorRichter) =
        FilteredGrid(this, layout, judges, judgesList(), [this] { Edit1Change(); }).controls();
    connect(DBGridRichter, &DBGrid::drawColumnCell, this, &JudgesPage::DBGridRichterDrawColumnCell);

    auto *panel = new QFrame(this);
    panel->setObjectName(QStringLiteral("Panel1"));
    panel->setFrameStyle(QFrame::Box | QFrame::Plain);
    // PanelClientSize depends on this width: 872 and 634 less 1 on either side give 870 and 632.
    panel->setLineWidth(1);
    layout->place(panel, {528, 56, 872, 634}, A::Top | A::Right | A::Bottom);
    auto *panelLayout = new DesignLayout(panel, PanelClientSize);

    struct Detail {
        const char *label;
        QString caption;
        QRect labelRect;
        const char *edit;
        QString field;
        QRect editRect;
    };
    // The label rectangles end at 72, 72 and 73 (-5 + 78), so the right-aligned captions stop just
    // short of the edits at 80.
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
    // Focus goes from navigator to grid, through DBEdit1 to DBEdit3, then to the filter.
    QWidget *previous = DBGridRichter;
    setTabOrder(DBNavigatorRichter, DBGridRichter);
    for (const Detail &detail : details) {
        auto *edit = new DBEdit(panel);
        edit->setObjectName(QLatin1String(detail.edit));
        // Drops the closing " :", so "Verein :" is read out as "Verein".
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

// Posts nothing itself, so callers do that first. Typing "Me" gives the pattern 'Me%', which finds
// "Meier" but not "Hamer"; an empty filter gives '%', which takes each row whose Name is not NULL.
void JudgesPage::runJudgesQuery() {
    // Setting the statement closes the list; opening it opens daten.db the first time. The judges whose name begins
    // with the filter.
    query()->setStatement(namesWhere(QStringLiteral("Richter"), QStringLiteral("Name LIKE ? || '%'"), Edit1->text()));
    query()->open();
}

void JudgesPage::TabSheet3Show() {
    query()->checkBrowseMode();
    runJudgesQuery();
}

void JudgesPage::TabSheet3Hide() {
    query()->checkBrowseMode();
    query()->close();
}

void JudgesPage::Edit1Change() {
    query()->checkBrowseMode();
    runJudgesQuery();
}

void JudgesPage::DBGridRichterDrawColumnCell(QPainter *painter, const QRect &rect, const GridColumn &column,
                                             int recordNo) {
    DBGrid::drawRecordNumber(painter, rect, column, recordNo);
}

} // namespace hunde
