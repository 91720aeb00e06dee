#pragma once

#include "data/DataSource.h"

#include <QPointer>
#include <QWidget>
#include <array>

class QToolButton;

namespace hunde {

// The record navigator: ten picture buttons that move through a query and, for an editable one, change it.
class DBNavigator final : public QWidget {
    Q_OBJECT
public:
    enum Button { First, Prior, Next, Last, Insert, Delete, Edit, Post, Cancel, Refresh, ButtonCount };

    explicit DBNavigator(QWidget *parent = nullptr);

    void setDataSource(DataSource *source);
    DataSource *dataSource() const { return m_source; }
    QToolButton *button(Button which) const { return m_buttons[size_t(which)]; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void updateButtons();
    void clicked(Button which);

    std::array<QToolButton *, ButtonCount> m_buttons{};
    std::array<bool, ButtonCount> m_stopped{}; // failed since it was last pressed: its repeats are ignored
    QPointer<DataSource> m_source;
};

} // namespace hunde
