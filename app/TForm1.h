#pragma once

#include <QList>
#include <QMainWindow>

class QAction;
class QDialog;
class QMenu;
class QTabWidget;
class QString;

namespace hunde {

class AddressesPage;
class BreedPage;
class Connection;
class DataSource;
class JudgesPage;
class Query;
class TabPage;
class WindowScaler;

// The main window "Hunde ZUBK". It owns every page and every data object. Creating it opens hunde.db and runs the
// first breed query; a failure there is thrown out of the constructor. Only "Rassen" has a tab unless the register
// tabs "Richter" and "Adressen" are asked for.
class TForm1 final : public QMainWindow {
    Q_OBJECT
public:
    explicit TForm1(bool showRegisters = false, QWidget *parent = nullptr);
    ~TForm1() override;

    void setAboutWindow(QDialog *about) { m_about = about; }

    void FormShow();
    void MenuItem2Click();
    void MenuItem4Click();

protected:
    void showEvent(QShowEvent *event) override;
    // A pending change on a register page is posted before the window closes. When that fails the failure is shown
    // and the user chooses: close and discard the change (nothing is written), or keep the window with the row in
    // edit.
    void closeEvent(QCloseEvent *event) override;

private:
    // Adds a page's tab, shown or not. Every page added so is told when it becomes the active page and when it stops
    // being it, and asked for its pending change when the window closes.
    template <class Page> Page *addPage(Page *page, const QString &caption, bool visible) {
        addTab(page, caption, visible);
        return page;
    }
    void addTab(TabPage *page, const QString &caption, bool visible);
    TabPage *pageAt(int index) const;
    void pageChanged(int index);

public:
    // The data objects and pages, named as in the window's design.
    // Data objects come first so that they exist before the pages that bind to them.
    Connection *ZConnection1;
    Connection *ZConnection2;
    Query *ZQueryRasse;
    Query *ZQueryRichter;
    Query *ZQueryAdressen;
    DataSource *DSourceRassen;
    DataSource *DSourceRichter;
    DataSource *DSAdressen;

    QTabWidget *PageControl1;
    QWidget *TabSheet1;
    BreedPage *TabSheet2;
    JudgesPage *TabSheet3;
    AddressesPage *TabSheet4;

private:
    QList<TabPage *> m_pages;
    int m_activePage = -1;
    WindowScaler *m_scaler;
    QDialog *m_about = nullptr;
    bool m_shownBefore = false;
};

} // namespace hunde
