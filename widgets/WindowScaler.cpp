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
    m_window->resize(design::scaled(m_designSize.width(), m_ppi), design::scaled(m_designSize.height(), m_ppi));
    for (auto *layout : m_window->findChildren<DesignLayout *>())
        layout->setPpi(m_ppi);
    for (auto *grid : m_window->findChildren<DBGrid *>())
        grid->setPpi(m_ppi);
}

void WindowScaler::rescale(double ppi) {
    if (ppi <= 0 || ppi == m_ppi)
        return;
    const double ratio = ppi / m_ppi;
    m_ppi = ppi;
    m_window->resize(int(std::lround(m_window->width() * ratio)), int(std::lround(m_window->height() * ratio)));
    for (auto *layout : m_window->findChildren<DesignLayout *>())
        layout->setPpi(ppi);
    for (auto *grid : m_window->findChildren<DBGrid *>())
        grid->setPpi(ppi);
}

void WindowScaler::watchScreen(QScreen *screen) {
    if (!screen)
        return;
    disconnect(m_screenConnection);
    m_screenConnection = connect(screen, &QScreen::logicalDotsPerInchChanged, this,
                                 [this](qreal) { rescale(design::screenPpi(m_window)); });
}

bool WindowScaler::eventFilter(QObject *watched, QEvent *event) {
    if (watched == m_window && event->type() == QEvent::Show && !m_watchingWindow && m_window->windowHandle()) {
        m_watchingWindow = true;
        watchScreen(m_window->screen());
        connect(m_window->windowHandle(), &QWindow::screenChanged, this, [this](QScreen *screen) {
            watchScreen(screen);
            rescale(design::screenPpi(m_window));
        });
        rescale(design::screenPpi(m_window));
    }
    return QObject::eventFilter(watched, event);
}

} // namespace hunde
