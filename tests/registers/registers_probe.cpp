// The program's own start-up and command line, with a watcher that reports the tabs the main window shows and then
// closes it. The test that starts this probe as a child process passes the command line on.

#include "app/Program.h"
#include "support/ProgramProbe.h"

#include <QTabBar>
#include <QTabWidget>

namespace {

void watch() {
    watchMainWindow(nullptr, [](QWidget *window) {
        auto *pages = window->findChild<QTabWidget *>(QStringLiteral("PageControl1"));
        QStringList tabs;
        for (int i = 0; pages && i < pages->count(); ++i) {
            if (pages->isTabVisible(i))
                tabs << pages->tabText(i);
        }
        say(QStringLiteral("tabs ") + tabs.join(QLatin1Char(',')));
        QTimer::singleShot(0, window, &QWidget::close);
    });
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(watch)

int main(int argc, char **argv) {
    return hunde::runProgram(argc, argv);
}
