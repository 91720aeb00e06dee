/*
 * Builds a filter field, its caption, a list and a navigator as children of one page, and
 * registers each with the page's layout. The list and the navigator share one data source, while
 * the filter reaches the data only through the callback.
 */
#include "FilteredGrid.h"

#include "DBNavigator.h"
#include "DesignLayout.h"
#include "data/Guard.h"

#include <QLabel>
#include <QLineEdit>
#include <utility>

namespace hunde {

// The page is the context of the filter's connection, so the callback can no longer run once the
// page is destroyed.
FilteredGrid::FilteredGrid(QWidget *page, DesignLayout *layout, DataSource *source, const Design &design,
                           std::function<void()> filterChanged)
    : filter(new QLineEdit(page))
    , caption(new QLabel(design.caption.text, page))
    , grid(new DBGrid(page))
    , navigator(new DBNavigator(page)) {
    using A = DesignLayout::Anchor;

    filter->setObjectName(QLatin1String(design.filter.name));
    filter->setAccessibleName(QStringLiteral("Filtern nach Name"));
    layout->place(filter, design.filter.rect);
    caption->setObjectName(QLatin1String(design.caption.name));
    caption->setBuddy(filter);
    layout->place(caption, {design.caption.at, QSize(0, 0)});
    // Comes after both place calls, because the layout attaches the rule to the caption's existing
    // record.
    layout->keepCaptionClear(caption, filter, 6);
    // Every keystroke and every change the program makes runs the page's query.
    QObject::connect(filter, &QLineEdit::textChanged, page,
                     [changed = std::move(filterChanged)] { guarded([&] { changed(); }); });

    grid->setObjectName(QLatin1String(design.list.name));
    grid->setAccessibleName(design.list.accessibleName);
    grid->setShowLongTextContent(design.options.testFlag(LongTextContent));
    grid->setColumns(design.columns);
    grid->setEditable(design.options.testFlag(Editable));
    grid->setFitColumnsToContents(design.options.testFlag(FitColumnsToContents));
    grid->setDataSource(source);
    // Anchored top and bottom, the list takes up the page's change in height, and the navigator
    // keeps its distance to the bottom edge below.
    layout->place(grid, design.list.rect, A::Left | A::Top | A::Bottom);

    navigator->setObjectName(QLatin1String(design.navigator.name));
    navigator->setAccessibleName(QStringLiteral("Navigator"));
    navigator->setDataSource(source);
    layout->place(navigator, design.navigator.rect, A::Left | A::Bottom);
}

} // namespace hunde
