#pragma once

#include <QMainWindow>

class QAction;
class QDialog;
class QMenu;
class QTabWidget;

namespace hunde {

class AddressesPage;
class BreedPage;
class Connection;
class DataSource;
class JudgesPage;
class Query;
class WindowScaler;

// The main window "Hunde ZUBK". It owns every page and every data object. Creating it opens hunde.db and runs the
// first breed query; a failure there is thrown out of the constructor. Only "Rassen" has a tab unless the register
// tabs "Richter" and "Adressen" are asked for.
class TForm1 : public QMainWindow {
    Q_OBJECT
public:
    explicit TForm1(bool showRegisters = false, QWidget *parent = nullptr);
    ~TForm1() override;

    void setAboutWindow(QDialog *about) { m_about = about; }

    void FormShow();
    void MenuItem2Click();
    void MenuItem4Click();

    QTabWidget *pageControl() const { return m_pageControl; }
    BreedPage *breedPage() const { return m_breedPage; }
    Query *breedQuery() const { return m_queryRasse; }

protected:
    void showEvent(QShowEvent *event) override;
    // A pending change on a register page is posted before the window closes. When that fails the failure is shown
    // and the user chooses: close and discard the change (nothing is written), or keep the window with the row in
    // edit.
    void closeEvent(QCloseEvent *event) override;

private:
    void pageChanged(int index);

    // Data objects come first so that they exist before the pages that bind to them.
    Connection *m_connection1;
    Connection *m_connection2;
    Query *m_queryRasse;
    Query *m_queryRichter;
    Query *m_queryAdressen;
    DataSource *m_sourceRassen;
    DataSource *m_sourceRichter;
    DataSource *m_sourceAdressen;

    QTabWidget *m_pageControl;
    QWidget *m_tabSheet1;
    BreedPage *m_breedPage;
    JudgesPage *m_judgesPage;
    AddressesPage *m_addressesPage;
    int m_activePage = -1;
    WindowScaler *m_scaler;
    QDialog *m_about = nullptr;
    bool m_shownBefore = false;
};

} // namespace hunde
