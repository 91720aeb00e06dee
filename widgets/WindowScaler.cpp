/*
 * Keeps a window, its design layouts and its grids at the resolution of its screen. scaleToScreen
 * sets the first size and has to run before the window is shown, since rescale divides by m_ppi,
 * which starts at 0. From the first show with a native window on, a change of screen or of its
 * resolution leads to rescale.
 */
#include "WindowScaler.h"

#include "DBGrid.h"
#include "Design.h"
#include "DesignLayout.h"

#include <QEvent>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <cmath>

namespace hunde {

WindowScaler::WindowScaler(QWidget *window, QSize designSize)
    : QObject(window)
    , m_window(window)
    , m_designSize(designSize) {
    window->installEventFilter(this);
}

void WindowScaler::scaleToScreen() {
    m_ppi = design::screenPpi(m_window);
    m_window->resize(scaledDesignSize(m_ppi));
    applyPpi();
}

QSize WindowScaler::scaledDesignSize(double ppi) const {
    return {design::scaled(m_designSize.width(), ppi), design::scaled(m_designSize.height(), ppi)};
}

// findChildren searches the whole tree, but layouts and grids created afterwards keep their own
// resolution until the next call.
void WindowScaler::applyPpi() {
    for (auto *layout : m_window->findChildren<DesignLayout *>())
        layout->setPpi(m_ppi);
    for (auto *grid : m_window->findChildren<DBGrid *>())
        grid->setPpi(m_ppi);
}

void WindowScaler::rescale(double ppi) {
    if (ppi <= 0 || ppi == m_ppi)
        return;
    // A window still at its design size gets exactly the size it would have been created with on that screen.
    const QSize size = m_window->size() == scaledDesignSize(m_ppi)
                           ? scaledDesignSize(ppi)
                           : QSize(int(std::lround(m_window->width() * ppi / m_ppi)),
                                   int(std::lround(m_window->height() * ppi / m_ppi)));
    // Replaced only after the size is computed from the old value: a width of 1000 at 96 ppi
    // becomes 1500 at 144.
    m_ppi = ppi;
    m_window->resize(size);
    applyPpi();
}

void WindowScaler::watchScreen(QScreen *screen) {
    if (!screen)
        return;
    // Drops the previous screen's signal, so only the current screen can trigger a rescale.
    disconnect(m_screenConnection);
    m_screenConnection = connect(screen, &QScreen::logicalDotsPerInchChanged, this,
                                 [this](qreal) { rescale(design::screenPpi(m_window)); });
}

bool WindowScaler::eventFilter(QObject *watched, QEvent *event) {
    // The QWindow to connect to exists only once the native window does; the flag keeps later
    // shows from connecting again.
    if (watched == m_window && event->type() == QEvent::Show && !m_watchingWindow && m_window->windowHandle()) {
        m_watchingWindow = true;
        watchScreen(m_window->screen());
        connect(m_window->windowHandle(), &QWindow::screenChanged, this, [this](QScreen *screen) {
            watchScreen(screen);
            rescale(design::screenPpi(m_window));
        });
        // Catches a screen that differs from the one scaleToScreen measured.
        rescale(design::screenPpi(m_window));
    }
    return QObject::eventFilter(watched, event);
}

} // namespace hunde
