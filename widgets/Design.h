#pragma once

class QWidget;

namespace hunde::design {

// Windows are laid out in design units at this resolution and scaled to the screen's when they are created.
constexpr double DesignPpi = 120.0;

// A design value at the given screen resolution, rounded to the nearest integer, a half to the even one.
int scaled(int designValue, double ppi);

// The resolution that design units are scaled to for this widget's screen. Qt already multiplies logical pixels by
// the device pixel ratio, so the logical resolution is the right one both with and without high-DPI scaling.
double screenPpi(const QWidget *widget);

// Moves a window to the middle of all screens together.
void centerOnDesktop(QWidget *window);

} // namespace hunde::design
