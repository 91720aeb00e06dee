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
#include "widgets/PageControl.h"
#include "widgets/TabPage.h"
#include "widgets/WindowScaler.h"

#include <QCloseEvent>
#include <QDialog>
#include <QMenuBar>
#include <QTabBar>
#include <QTabWidget>
#include <optional>
#include <utility>

namespace hunde {

namespace {
constexpr QSize DesignSize{1468, 828};
constexpr QSize DesignClientSize{1468, 803};
} // namespace

TForm1::TForm1(bool showRegisters, QWidget *parent)
    : QMainWindow(parent)
    , ZConnection1(new Connection(QStringLiteral("ZConnection1"), QStringLiteral("hunde.db"), this))
    , ZConnection2(new Connection(QStringLiteral("ZConnection2"), QStringLiteral("daten.db"), this))
    , ZQueryRasse(new Query(QStringLiteral("ZQueryRasse"), ZConnection1, true, this))
    , ZQueryRichter(new Query(QStringLiteral("ZQueryRichter"), ZConnection2, false, this))
    , ZQueryAdressen(new Query(QStringLiteral("ZQueryAdressen"), ZConnection2, false, this))
    , DSourceRassen(new DataSource(QStringLiteral("DSourceRassen"), ZQueryRasse, this))
    , DSourceRichter(new DataSource(QStringLiteral("DSourceRichter"), ZQueryRichter, this))
    , DSAdressen(new DataSource(QStringLiteral("DSAdressen"), ZQueryAdressen, this)) {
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

    PageControl1 = new PageControl(client);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    PageControl1->setAccessibleName(QStringLiteral("Seiten"));
    PageControl1->tabBar()->setFocusPolicy(Qt::NoFocus);
    TabSheet1 = new QWidget;
    TabSheet1->setObjectName(QStringLiteral("TabSheet1"));
    PageControl1->addTab(TabSheet1, QStringLiteral("Hunde"));
    TabSheet2 = addPage(new BreedPage(DSourceRassen), QStringLiteral("Rassen"), true);
    TabSheet3 = addPage(new JudgesPage(DSourceRichter), QStringLiteral("Richter"), showRegisters);
    TabSheet4 = addPage(new AddressesPage(DSAdressen), QStringLiteral("Adressen"), showRegisters);
    PageControl1->setCurrentWidget(TabSheet2);
    PageControl1->setTabVisible(0, false);
    // The page control ends at the client area's bottom edge: 12 units further down, as first drawn, the navigator
    // at the page's foot was cut off.
    layout->place(PageControl1, {0, 8, 1450, 795},
                  DesignLayout::Left | DesignLayout::Top | DesignLayout::Right | DesignLayout::Bottom);
    connect(PageControl1, &QTabWidget::currentChanged, this,
            [this](int index) { guarded([&] { pageChanged(index); }); });

    ZConnection1->open();

    m_scaler = new WindowScaler(this, DesignSize);
    m_scaler->scaleToScreen();

    // The active page becomes visible with the window's controls: its show event runs the first breed query.
    pageChanged(PageControl1->currentIndex());
}

TForm1::~TForm1() {
    // The data objects go before the pages, queries before their connections.
    delete DSourceRassen;
    delete DSourceRichter;
    delete DSAdressen;
    delete ZQueryRasse;
    delete ZQueryRichter;
    delete ZQueryAdressen;
    delete ZConnection1;
    delete ZConnection2;
}

void TForm1::addTab(TabPage *page, const QString &caption, bool visible) {
    const int index = PageControl1->addTab(page, caption);
    PageControl1->setTabVisible(index, visible);
    m_pages.append(page);
}

TabPage *TForm1::pageAt(int index) const {
    // Null for the hidden first tab, which is no page of its own, and for no page at all.
    return qobject_cast<TabPage *>(PageControl1->widget(index));
}

void TForm1::pageChanged(int index) {
    if (index == m_activePage)
        return;
    TabPage *previous = pageAt(m_activePage);
    m_activePage = index;
    // Leaving one page and showing the next are two events: a failure while leaving still shows the next page.
    if (previous)
        guarded([previous] { previous->pageHidden(); });
    if (TabPage *next = pageAt(index))
        next->pageShown();
}

void TForm1::closeEvent(QCloseEvent *event) {
    for (TabPage *page : std::as_const(m_pages)) {
        std::optional<QString> failure;
        try {
            page->postPendingChange();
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
        page->discardPendingChange();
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
    PageControl1->setCurrentWidget(TabSheet2);
}

void TForm1::MenuItem2Click() {
    close();
}

void TForm1::MenuItem4Click() {
    if (m_about)
        m_about->exec();
}

} // namespace hunde
