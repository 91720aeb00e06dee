// The program's own start-up and command line, with a watcher that reports the tabs the main window shows and then
// closes it. The test that starts this probe as a child process passes the command line on.

#include "app/Program.h"

#include <QApplication>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <cstdio>

namespace {

void watch() {
    auto *timer = new QTimer(qApp);
    QObject::connect(timer, &QTimer::timeout, qApp, [timer] {
        for (QWidget *window : QApplication::topLevelWidgets()) {
            if (window->objectName() != QLatin1String("Form1") || !window->isVisible())
                continue;
            auto *pages = window->findChild<QTabWidget *>(QStringLiteral("PageControl1"));
            QStringList tabs;
            for (int i = 0; pages && i < pages->count(); ++i) {
                if (pages->isTabVisible(i))
                    tabs << pages->tabText(i);
            }
            std::printf("tabs %s\n", qPrintable(tabs.join(QLatin1Char(','))));
            std::fflush(stdout);
            timer->stop();
            QTimer::singleShot(0, window, &QWidget::close);
        }
    });
    timer->start(10);
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(watch)

int main(int argc, char **argv) {
    return hunde::runProgram(argc, argv);
}
