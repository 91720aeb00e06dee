/*
 * Compares what the tab widget's layout depends on with the values at the last layout request
 * passed on, and swallows a request when they are equal. A style or font change discards the
 * record, so the next request goes through.
 */
#include "PageControl.h"

#include <QEvent>
#include <QTabBar>

namespace hunde {

PageControl::PageControl(QWidget *parent)
    : QTabWidget(parent) {}

PageControl::LayoutInputs PageControl::layoutInputs() const {
    return {size(), tabBar()->sizeHint(), tabBar()->minimumSizeHint(), sizeHint(), minimumSizeHint()};
}

bool PageControl::event(QEvent *event) {
    if (event->type() == QEvent::LayoutRequest) {
        const LayoutInputs inputs = layoutInputs();
        if (m_laidOut && inputs == m_laidOutFor)
            return true;
        // Taken before the base class lays out, so a later difference lets another request pass.
        m_laidOutFor = inputs;
        m_laidOut = true;
    }
    return QTabWidget::event(event);
}

void PageControl::changeEvent(QEvent *event) {
    // The style and the font measure tabs and frame anew, whatever the sizes say.
    if (event->type() == QEvent::StyleChange || event->type() == QEvent::FontChange)
        m_laidOut = false;
    QTabWidget::changeEvent(event);
}

} // namespace hunde
