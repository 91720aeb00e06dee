#pragma once

#include <QWidget>

namespace hunde {

class DataSource;

// The "Adressen" page over daten.db; its tab is not shown.
class AddressesPage : public QWidget {
    Q_OBJECT
public:
    AddressesPage(DataSource *addresses, QWidget *parent = nullptr);

private:
    DataSource *m_addresses;
};

} // namespace hunde
