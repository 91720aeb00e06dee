#include "AddressesPage.h"

#include "data/DataSource.h"
#include "data/Guard.h"
#include "data/Query.h"
#include "widgets/DBCheckBox.h"
#include "widgets/DBEdit.h"
#include "widgets/DBNavigator.h"
#include "widgets/Design.h"
#include "widgets/DesignLayout.h"
#include "widgets/FilteredGrid.h"

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QVBoxLayout>
#include <tuple>

namespace hunde {

namespace {

// ScrollBox1's client area: its design size less its single border.
constexpr QSize ScrollClientSize{872, 644};
// Panel3 stands 8 units above the scrolling area's top, where it cannot be scrolled to, and reaches below its bottom:
// what can be scrolled to ends with the panel's bottom edge.
constexpr QRect PanelRect{0, -8, 872, 674};
constexpr QSize ScrolledSize{ScrollClientSize.width(), PanelRect.y() + PanelRect.height()};
// Panel3's client area: inside its bevel.
constexpr QSize PanelClientSize{PanelRect.width() - 2, PanelRect.height() - 2};

// What the scrolling area scrolls: at least as high as the panel's reachable part, and as wide as the area.
class ScrollContent final : public QWidget {
public:
    ScrollContent()
        : m_layout(new DesignLayout(this, ScrolledSize)) {}

    DesignLayout *designLayout() const { return m_layout; }
    QSize sizeHint() const override { return m_layout->sizeHint(); }
    QSize minimumSizeHint() const override { return {0, design::scaled(ScrolledSize.height(), m_layout->ppi())}; }

private:
    DesignLayout *m_layout;
};

FilteredGrid::Design addressesList() {
    return {
        {
            {DBGrid::NumberColumnTitle, QString(), 50, 12},
            {QStringLiteral("ID"), QStringLiteral("ID"), 44, 12, 250},
            {QStringLiteral("Name"), QStringLiteral("Name"), 150, 12, 250},
            {QStringLiteral("Vorname"), QStringLiteral("Vorname"), 150, 12, 250},
        },
        {"Label11", QStringLiteral("Filtern nach Name:"), {10, 25}},
        {"Edit3", {141, 20, 339, 28}},
        {"DBGrid2", QStringLiteral("Adressen"), {10, 60, 519, 646}},
        {"DBNavigator2", {10, 723, 471, 41}},
        {}, // "(MEMO)" for long texts, and not editable: the form beside the list edits the row
    };
}

} // namespace

AddressesPage::AddressesPage(DataSource *addresses, QWidget *parent)
    : RegisterPage(addresses, parent) {
    setObjectName(QStringLiteral("TabSheet4"));

    // Only the filter opens the list.
    std::tie(Edit3, DBGrid2, DBNavigator2) =
        FilteredGrid(this, designLayout(), addresses, addressesList(), [this] { Edit3Change(); }).controls();
    connect(DBGrid2, &DBGrid::drawColumnCell, this, &AddressesPage::DBGrid2DrawColumnCell);

    setTabOrder(Edit3, DBGrid2);
    setTabOrder(DBGrid2, DBNavigator2);
    createDetailForm(addresses, DBNavigator2);
}

void AddressesPage::createDetailForm(DataSource *addresses, QWidget *after) {
    using A = DesignLayout::Anchor;
    auto *scrollBox = new QScrollArea(this);
    scrollBox->setObjectName(QStringLiteral("ScrollBox1"));
    scrollBox->setFrameStyle(QFrame::Box | QFrame::Plain);
    scrollBox->setLineWidth(1);
    scrollBox->setFocusPolicy(Qt::NoFocus);
    scrollBox->setWidgetResizable(true);
    designLayout()->place(scrollBox, {530, 60, 874, 646}, A::Left | A::Top | A::Right | A::Bottom);
    auto *content = new ScrollContent;
    scrollBox->setWidget(content);

    auto *panel = new QFrame(content);
    panel->setObjectName(QStringLiteral("Panel3"));
    panel->setFrameStyle(QFrame::Panel | QFrame::Raised);
    panel->setLineWidth(1);
    content->designLayout()->place(panel, PanelRect, A::Left | A::Top | A::Right | A::Bottom);
    // The fields reach past the panel's right edge in the design: the client area inside the bevel cuts them off
    // there, as the panel itself would (drawn over its frame, they leave traces of it between them).
    auto *client = new QWidget(panel);
    auto *clientFrame = new QVBoxLayout(panel);
    clientFrame->setContentsMargins(0, 0, 0, 0);
    clientFrame->addWidget(client);
    auto *form = new DesignLayout(client, PanelClientSize);

    auto label = [&](const QString &caption, QPoint at, QWidget *buddy) {
        auto *l = new QLabel(caption, client);
        l->setBuddy(buddy);
        form->place(l, {at.x(), at.y(), 0, 0});
        form->keepCaptionClear(l, buddy, 6);
    };

    struct BoundEdit {
        QString caption; // without the colon, also what a screen reader calls the field
        QPoint labelAt;
        const char *edit;
        QString column;
        QRect editRect;
        bool anchoredRight = true;
    };
    const BoundEdit fields[] = {
        {QStringLiteral("Name"), {18, 15}, "DBEdit4", QStringLiteral("Name"), {72, 10, 813, 28}},
        {QStringLiteral("Vorname"), {0, 58}, "DBEdit5", QStringLiteral("Vorname"), {72, 52, 813, 28}},
        {QStringLiteral("Strasse"), {12, 98}, "DBEdit6", QStringLiteral("Strasse"), {72, 92, 813, 28}},
        {QStringLiteral("PLZ"), {34, 138}, "DBEdit7", QStringLiteral("PLZ"), {72, 132, 100, 28}, false},
        {QStringLiteral("Ort"), {182, 138}, "DBEdit8", QStringLiteral("Ort"), {212, 132, 673, 28}},
        {QStringLiteral("Land"), {26, 178}, "DBEdit9", QStringLiteral("Land"), {72, 172, 813, 28}},
        {QStringLiteral("Telefon"), {10, 238}, "DBEdit10", QStringLiteral("Telefon"), {72, 232, 813, 28}},
        {QStringLiteral("Mobil"), {19, 278}, "DBEdit11", QStringLiteral("Mobil"), {72, 272, 813, 28}},
        {QStringLiteral("E-Mail"), {15, 318}, "DBEdit12", QStringLiteral("EMail"), {72, 312, 813, 28}},
    };
    auto addEdit = [&](const BoundEdit &field) {
        auto *edit = new DBEdit(client);
        edit->setObjectName(QLatin1String(field.edit));
        edit->setAccessibleName(field.caption);
        edit->setDataSource(addresses);
        edit->setDataField(field.column);
        form->place(edit, field.editRect, field.anchoredRight ? A::Left | A::Top | A::Right : A::Left | A::Top);
        label(field.caption + QStringLiteral(" :"), field.labelAt, edit);
        setTabOrder(after, edit);
        after = edit;
    };
    for (const BoundEdit &field : fields)
        addEdit(field);

    auto *checkBox = new DBCheckBox(client);
    checkBox->setObjectName(QStringLiteral("DBCheckBox2"));
    checkBox->setText(QStringLiteral("Jagdscheinihaber :"));
    // The caption stands at the left of the box.
    checkBox->setLayoutDirection(Qt::RightToLeft);
    checkBox->setDataSource(addresses);
    checkBox->setDataField(QStringLiteral("Jagdschein"));
    checkBox->setCheckedText(QStringLiteral("True"));
    checkBox->setUncheckedText(QStringLiteral("False"));
    checkBox->setWritable(true);
    form->place(checkBox, {19, 372, 142, 29});
    form->growToFitText(checkBox);
    setTabOrder(after, checkBox);
    after = checkBox;

    addEdit({QStringLiteral("Jagdscheinnummer"),
             {212, 378},
             "DBEdit13",
             QStringLiteral("Jagdscheinnummer"),
             {362, 372, 523, 28}});
    setTabOrder(after, Edit3);
}

void AddressesPage::Edit3Change() {
    query()->checkBrowseMode();
    query()->close();
    // The addresses whose name contains the filter.
    query()->setStatement(
        namesWhere(QStringLiteral("Adressen"), QStringLiteral("Name LIKE '%' || ? || '%'"), Edit3->text()));
    query()->open();
}

void AddressesPage::DBGrid2DrawColumnCell(QPainter *painter, const QRect &rect, const GridColumn &column,
                                          int recordNo) {
    DBGrid::drawRecordNumber(painter, rect, column, recordNo);
}

} // namespace hunde
