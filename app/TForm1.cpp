#include "TForm1.h"

#include "breeds/BreedPage.h"
#include "data/Connection.h"
#include "data/DataSource.h"
#include "data/Guard.h"
#include "data/Query.h"
#include "registers/AddressesPage.h"
#include "registers/JudgesPage.h"
#include "widgets/Confirm.h"
#include "widgets/Design.h"
#include "widgets/DesignLayout.h"
#include "widgets/WindowScaler.h"

#include <QCloseEvent>
#include <QDialog>
#include <QMenuBar>
#include <QTabBar>
#include <QTabWidget>
#include <optional>

namespace hunde {

namespace {
constexpr QSize DesignSize{1468, 828};
constexpr QSize DesignClientSize{1468, 803};
constexpr int BreedPageIndex = 1;
constexpr int JudgesPageIndex = 2;
constexpr int AddressesPageIndex = 3;
} // namespace

TForm1::TForm1(bool showRegisters, QWidget *parent)
    : QMainWindow(parent)
    , m_connection1(new Connection(QStringLiteral("ZConnection1"), QStringLiteral("hunde.db"), this))
    , m_connection2(new Connection(QStringLiteral("ZConnection2"), QStringLiteral("daten.db"), this))
    , m_queryRasse(new Query(QStringLiteral("ZQueryRasse"), m_connection1, true, this))
    , m_queryRichter(new Query(QStringLiteral("ZQueryRichter"), m_connection2, false, this))
    , m_queryAdressen(new Query(QStringLiteral("ZQueryAdressen"), m_connection2, false, this))
    , m_sourceRassen(new DataSource(QStringLiteral("DSourceRassen"), m_queryRasse, this))
    , m_sourceRichter(new DataSource(QStringLiteral("DSourceRichter"), m_queryRichter, this))
    , m_sourceAdressen(new DataSource(QStringLiteral("DSAdressen"), m_queryAdressen, this)) {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Hunde ZUBK"));
    setAccessibleName(windowTitle());

    auto *menu = menuBar();
    menu->setObjectName(QStringLiteral("MainMenu1"));
    QMenu *fileMenu = menu->addMenu(QStringLiteral("Datei"));
    fileMenu->setObjectName(QStringLiteral("MenuItem1"));
    QAction *close = fileMenu->addAction(QStringLiteral("Schließen"));
    close->setObjectName(QStringLiteral("MenuItem2"));
    connect(close, &QAction::triggered, this, &TForm1::MenuItem2Click);
    QMenu *helpMenu = menu->addMenu(QStringLiteral("Hilfe"));
    helpMenu->setObjectName(QStringLiteral("MenuItem3"));
    QAction *about = helpMenu->addAction(QStringLiteral("über"));
    about->setObjectName(QStringLiteral("MenuItem4"));
    connect(about, &QAction::triggered, this, &TForm1::MenuItem4Click);

    auto *client = new QWidget(this);
    client->setObjectName(QStringLiteral("ClientArea"));
    setCentralWidget(client);
    auto *layout = new DesignLayout(client, DesignClientSize);

    m_pageControl = new QTabWidget(client);
    m_pageControl->setObjectName(QStringLiteral("PageControl1"));
    m_pageControl->setAccessibleName(QStringLiteral("Seiten"));
    m_pageControl->tabBar()->setFocusPolicy(Qt::NoFocus);
    m_tabSheet1 = new QWidget;
    m_tabSheet1->setObjectName(QStringLiteral("TabSheet1"));
    m_breedPage = new BreedPage(m_sourceRassen);
    m_judgesPage = new JudgesPage(m_sourceRichter);
    m_addressesPage = new AddressesPage(m_sourceAdressen);
    m_pageControl->addTab(m_tabSheet1, QStringLiteral("Hunde"));
    m_pageControl->addTab(m_breedPage, QStringLiteral("Rassen"));
    m_pageControl->addTab(m_judgesPage, QStringLiteral("Richter"));
    m_pageControl->addTab(m_addressesPage, QStringLiteral("Adressen"));
    m_pageControl->setCurrentIndex(BreedPageIndex);
    m_pageControl->setTabVisible(0, false);
    m_pageControl->setTabVisible(JudgesPageIndex, showRegisters);
    m_pageControl->setTabVisible(AddressesPageIndex, showRegisters);
    // The page control ends at the client area's bottom edge: 12 units further down, as first drawn, the navigator
    // at the page's foot was cut off.
    layout->place(m_pageControl, {0, 8, 1450, 795},
                  DesignLayout::Left | DesignLayout::Top | DesignLayout::Right | DesignLayout::Bottom);
    connect(m_pageControl, &QTabWidget::currentChanged, this,
            [this](int index) { guarded([&] { pageChanged(index); }); });

    m_connection1->open();

    m_scaler = new WindowScaler(this, DesignSize);
    m_scaler->scaleToScreen();

    // The active page becomes visible with the window's controls: its show event runs the first breed query.
    pageChanged(m_pageControl->currentIndex());
}

TForm1::~TForm1() {
    // The data objects go before the pages, queries before their connections.
    delete m_sourceRassen;
    delete m_sourceRichter;
    delete m_sourceAdressen;
    delete m_queryRasse;
    delete m_queryRichter;
    delete m_queryAdressen;
    delete m_connection1;
    delete m_connection2;
}

void TForm1::pageChanged(int index) {
    if (index == m_activePage)
        return;
    const int previous = m_activePage;
    m_activePage = index;
    // Leaving one page and showing the next are two events: a failure while leaving still shows the next page.
    // The addresses page has no page events; only its filter opens its list.
    if (previous == BreedPageIndex)
        guarded([this] { m_breedPage->TabSheet2Hide(); });
    else if (previous == JudgesPageIndex)
        guarded([this] { m_judgesPage->TabSheet3Hide(); });
    if (index == BreedPageIndex)
        m_breedPage->TabSheet2Show();
    else if (index == JudgesPageIndex)
        m_judgesPage->TabSheet3Show();
}

void TForm1::closeEvent(QCloseEvent *event) {
    for (Query *query : {m_queryRichter, m_queryAdressen}) {
        std::optional<QString> failure;
        try {
            query->checkBrowseMode();
        } catch (const std::exception &e) {
            failure = QString::fromUtf8(e.what());
        }
        if (!failure)
            continue;
        // The failure first, then the way out: a change that cannot be written must not trap the user in the
        // window. Keeping the window keeps the row in edit with what was typed.
        reportFailureNow(*failure);
        if (!confirmDiscard(this)) {
            event->ignore();
            return;
        }
        query->cancel();
    }
    QMainWindow::closeEvent(event);
}

void TForm1::showEvent(QShowEvent *event) {
    QMainWindow::showEvent(event);
    if (!m_shownBefore) {
        m_shownBefore = true;
        design::centerOnDesktop(this);
        FormShow();
    }
}

void TForm1::FormShow() {
    m_pageControl->setCurrentIndex(BreedPageIndex);
}

void TForm1::MenuItem2Click() {
    close();
}

void TForm1::MenuItem4Click() {
    if (m_about)
        m_about->exec();
}

} // namespace hunde
