#pragma once

#include <QSize>
#include <QWidget>

namespace hunde {

// A page of the main window, as the window sees it: it becomes the active page and stops being it, and when the
// window closes it may hold a change not yet written. The window goes through its pages for each of these, so that
// adding a page takes one call there. Each event does nothing unless the page says otherwise.
class TabPage : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TabPage)
public:
    // Every page's client size in the design, which anchored controls keep their distances to.
    static constexpr QSize DesignSize{1442, 772};

    explicit TabPage(QWidget *parent = nullptr);
    ~TabPage() override;

    // The page became the active page, or stopped being it. Throw Failure.
    virtual void pageShown();
    virtual void pageHidden();
    // The window closes: a change of the current row is written first. Throws Failure; the row then stays in edit.
    virtual void postPendingChange();
    // The window closes although the change could not be written: it is dropped, and the file stays as it was.
    virtual void discardPendingChange();
};

} // namespace hunde
