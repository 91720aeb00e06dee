#include "Design.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <cfenv>
#include <cmath>

namespace hunde::design {

int scaled(int designValue, double ppi) {
    if (ppi == DesignPpi)
        return designValue;
    // nearbyint follows the current rounding mode, which is to-nearest-even unless someone changed it.
    const int mode = std::fegetround();
    std::fesetround(FE_TONEAREST);
    const int result = int(std::nearbyint(designValue * ppi / DesignPpi));
    std::fesetround(mode);
    return result;
}

double screenPpi(const QWidget *widget) {
    const QScreen *screen = widget ? widget->screen() : nullptr;
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    return screen ? screen->logicalDotsPerInch() : DesignPpi;
}

void centerOnDesktop(QWidget *window) {
    const QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    QRect frame = window->frameGeometry();
    frame.moveCenter(screen->virtualGeometry().center());
    window->move(frame.topLeft());
}

} // namespace hunde::design
