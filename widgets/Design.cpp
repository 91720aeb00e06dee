/*
 * Turns design lengths into screen pixels, finds the resolution to do it with, and centres a
 * window on the desktop.
 */
#include "Design.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <cmath>

namespace hunde::design {

int scaled(int designValue, double ppi) {
    if (ppi == DesignPpi)
        return designValue;
    const double value = designValue * ppi / DesignPpi;
    const double nearest = std::round(value); // halves away from zero...
    // At 150 ppi the factor is 1.25: 2 gives 2.5 and becomes 2, 6 gives 7.5 and becomes 8.
    if (std::abs(value - std::trunc(value)) == 0.5)
        return int(2.0 * std::round(value / 2.0)); // ...except that a half goes to the even neighbour
    return int(nearest);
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
    // The frame includes the title bar and borders, and move() places that same frame.
    QRect frame = window->frameGeometry();
    frame.moveCenter(screen->virtualGeometry().center());
    window->move(frame.topLeft());
}

} // namespace hunde::design
