#pragma once

#include <QSize>
#include <QTabWidget>

namespace hunde {

// The window's pages. A tab widget lays itself out and repaints itself whole on every layout request it receives, and
// one arrives each time a page's layout settles, even when nothing moved: at start-up that drew the whole page two
// more times. A request that changes nothing this widget's layout depends on is dropped.
class PageControl final : public QTabWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PageControl)
public:
    explicit PageControl(QWidget *parent = nullptr);

protected:
    bool event(QEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    // What the tab widget's own layout is made from, and what it hands on to the window's layout.
    struct LayoutInputs {
        QSize size;
        QSize tabBarHint;
        QSize tabBarMinimum;
        QSize hint;
        QSize minimum;
        friend bool operator==(const LayoutInputs &, const LayoutInputs &) = default;
    };
    LayoutInputs layoutInputs() const;

    LayoutInputs m_laidOutFor;
    bool m_laidOut = false;
};

} // namespace hunde
