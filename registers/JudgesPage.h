#pragma once

#include <QWidget>

namespace hunde {

class DataSource;

// The "Richter" page over daten.db; its tab is not shown.
class JudgesPage : public QWidget {
    Q_OBJECT
public:
    JudgesPage(DataSource *judges, QWidget *parent = nullptr);

private:
    DataSource *m_judges;
};

} // namespace hunde
