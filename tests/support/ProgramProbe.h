#pragma once

// For a probe: the program's own start-up and event loop, run as a child process by a test that reads what the probe
// prints about it.

#include <QApplication>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <functional>

// One line for the test that reads the probe's output, written at once so nothing is lost when the program ends.
inline void say(const QString &line) {
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

// Looks at the running program every 10 ms: first tick(), which returns true when it has handled something (the
// window then waits for the next look), then, the first time the main window is visible, shown(window).
inline void watchMainWindow(std::function<bool()> tick, std::function<void(QWidget *)> shown) {
    // Not qApp, which takes the application for a QApplication: the program answers --help and --version from a
    // console application, which starts this watch as well.
    QCoreApplication *application = QCoreApplication::instance();
    auto *timer = new QTimer(application);
    QObject::connect(timer, &QTimer::timeout, application,
                     [tick = std::move(tick), shown = std::move(shown), seen = false]() mutable {
                         if (tick && tick())
                             return;
                         for (QWidget *window : QApplication::topLevelWidgets()) {
                             if (seen || window->objectName() != QLatin1String("Form1") || !window->isVisible())
                                 continue;
                             seen = true;
                             shown(window);
                         }
                     });
    timer->start(10);
}
