#pragma once

#include "DBGrid.h"

#include <QFlags>
#include <QPoint>
#include <QRect>
#include <QString>
#include <functional>
#include <tuple>
#include <vector>

class QLabel;
class QLineEdit;
class QWidget;

namespace hunde {

class DataSource;
class DBNavigator;
class DesignLayout;

// The left half of a register page: a filter field with its caption, the list it filters and the list's navigator,
// placed on the page in design units. The page keeps the controls under their design names.
class FilteredGrid final {
public:
    enum Option {
        LongTextContent = 0x1, // the list shows long texts rather than "(MEMO)"
        Editable = 0x2,        // typing in the list changes the row
        FitColumnsToContents = 0x4,
    };
    Q_DECLARE_FLAGS(Options, Option)

    // A control as the page's design names and places it.
    struct Placed {
        const char *name;
        QRect rect;
    };
    struct Caption {
        const char *name;
        QString text;
        QPoint at; // its size is its text's
    };
    struct List {
        const char *name;
        QString accessibleName;
        QRect rect;
    };
    struct Design {
        std::vector<GridColumn> columns;
        Caption caption;
        Placed filter;
        List list;
        Placed navigator;
        Options options;
    };

    // Creates the controls on `page` in the order of the design, the list and navigator over `source`. Every change
    // of the filter's text, typed or set by the program, calls `filterChanged` inside guarded().
    FilteredGrid(QWidget *page, DesignLayout *layout, DataSource *source, const Design &design,
                 std::function<void()> filterChanged);

    // The filter field, the list and the navigator, for the page's members named as in its design.
    std::tuple<QLineEdit *, DBGrid *, DBNavigator *> controls() const { return {filter, grid, navigator}; }

    QLineEdit *const filter;
    QLabel *const caption;
    DBGrid *const grid;
    DBNavigator *const navigator;
};

} // namespace hunde

Q_DECLARE_OPERATORS_FOR_FLAGS(hunde::FilteredGrid::Options)
