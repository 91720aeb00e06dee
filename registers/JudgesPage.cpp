#include "JudgesPage.h"

namespace hunde {

JudgesPage::JudgesPage(DataSource *judges, QWidget *parent)
    : QWidget(parent)
    , m_judges(judges) {
    setObjectName(QStringLiteral("TabSheet3"));
}

} // namespace hunde
