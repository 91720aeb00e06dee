#include "AddressesPage.h"

namespace hunde {

AddressesPage::AddressesPage(DataSource *addresses, QWidget *parent)
    : QWidget(parent)
    , m_addresses(addresses) {
    setObjectName(QStringLiteral("TabSheet4"));
}

} // namespace hunde
