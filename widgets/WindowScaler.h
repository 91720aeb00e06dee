#pragma once

#include <QObject>
#include <QSize>

class QWidget;
class QScreen;

namespace hunde {

// Scales a window from design units to its screen when it is created, and again whenever it is shown on a screen of
// another resolution: the window's size, and through its design layouts and grids every control and column.
class WindowScaler final : public QObject {
    Q_OBJECT
public:
    WindowScaler(QWidget *window, QSize designSize);

    // The window's size for its current screen; controls follow through their layouts.
    void scaleToScreen();
    double ppi() const { return m_ppi; }
    // As when the window moves to a screen of this resolution.
    void rescale(double ppi);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void applyPpi();
    QSize scaledDesignSize(double ppi) const;
    void watchScreen(QScreen *screen);

    QWidget *m_window;
    QSize m_designSize;
    double m_ppi = 0;
    bool m_watchingWindow = false;
    QMetaObject::Connection m_screenConnection;
};

} // namespace hunde
