/*
 * Gives the page events empty bodies, so a page overrides only those it needs.
 */
#include "TabPage.h"

namespace hunde {

TabPage::TabPage(QWidget *parent)
    : QWidget(parent) {}

TabPage::~TabPage() = default;

void TabPage::pageShown() {}

void TabPage::pageHidden() {}

void TabPage::postPendingChange() {}

void TabPage::discardPendingChange() {}

} // namespace hunde
