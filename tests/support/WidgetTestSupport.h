#pragma once

// What tests of the pages read off their widgets: what is drawn, and which navigator buttons are enabled.

#include "widgets/DBNavigator.h"

#include <QImage>
#include <QRect>
#include <QString>
#include <QToolButton>

// Whether anything is drawn into the rectangle. A fixed cell's raised face may shade from top to bottom, but each
// of its pixel lines is one colour until text is drawn across it.
inline bool hasDrawing(const QImage &image, const QRect &rect) {
    const QRect inside = rect.adjusted(3, 3, -3, -3) & image.rect();
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        const QRgb first = image.pixel(inside.left(), y);
        for (int x = inside.left(); x <= inside.right(); ++x)
            if (image.pixel(x, y) != first)
                return true;
    }
    return false;
}

// The navigator's buttons in their order, "1" for enabled and "0" for disabled.
inline QString navigatorState(hunde::DBNavigator *navigator) {
    QString state;
    for (int b = 0; b < hunde::DBNavigator::ButtonCount; ++b)
        state += navigator->button(hunde::DBNavigator::Button(b))->isEnabled() ? QLatin1Char('1') : QLatin1Char('0');
    return state;
}
