#pragma once

#include "BreedFilter.h"
#include "data/Query.h"
#include "widgets/DBGrid.h"
#include "widgets/TabPage.h"

#include <QPointer>

class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;

namespace hunde {

class DataSource;
class DBCheckBox;
class DBComboBox;
class DBImage;
class DBNavigator;
class DesignLayout;

// The "Rassen" page: the filter bar, the breed list with its running number, count and navigator, and the detail
// panel with the current breed's group, approval, picture and FCI nomenclature.
class BreedPage final : public TabPage {
    Q_OBJECT
public:
    BreedPage(DataSource *breeds, QWidget *parent = nullptr);

    void pageShown() override { TabSheet2Show(); }
    void pageHidden() override { TabSheet2Hide(); }

    // Runs the statement for the filter in place of the shown result and stands on its first row. Throws Failure.
    void runBreedQuery(const BreedFilter &filter);
    // The filter as the page's controls show it.
    BreedFilter filter() const;

    // Page events: becoming the active page runs the query, leaving it closes the query.
    void TabSheet2Show();
    void TabSheet2Hide();
    // Any filter control changed: the list shows what all four let through, from its first row.
    void Edit2Change();
    // Resets the four filters and lists every breed.
    void Button2Click();
    // Writes the current breed's FCI nomenclature into "temp" beside the program and asks the desktop to open it.
    void Button1Click();
    void DBGrid1DrawColumnCell(QPainter *painter, const QRect &rect, const GridColumn &column, int recordNo);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void createFilterBar();
    void createDetailPanel(DataSource *breeds);
    void showCount();
    void countBeforeDrawing();
    void setCountText(const QString &text);

    QPointer<Query> m_query; // the window may destroy its data objects before its pages
    DesignLayout *m_layout;

public:
    // The page's controls, named as in its design.
    DBGrid *DBGrid1;
    DBNavigator *DBNavigator1;
    QLabel *Label8;
    QLabel *Label9;
    QLineEdit *Edit2 = nullptr;
    QLineEdit *Edit4 = nullptr;
    QComboBox *ComboBox1 = nullptr;
    QComboBox *ComboBox2 = nullptr;
    QPushButton *Button2 = nullptr;
    QFrame *Panel2 = nullptr;
    DBComboBox *DBComboBox1 = nullptr;
    DBCheckBox *DBCheckBox1 = nullptr;
    QPushButton *Button1 = nullptr;
    DBImage *DBImage1 = nullptr;

private:
    bool m_countPending = false;
};

} // namespace hunde
