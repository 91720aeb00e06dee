#include "Application.h"

#include "ErrorDialog.h"

#include <cstdio>
#include <cstdlib>
#include <exception>

namespace hunde {

Application::Application(int &argc, char **argv)
    : QApplication(argc, argv) {}

bool Application::notify(QObject *receiver, QEvent *event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception &e) {
        reportFailure(QString::fromUtf8(e.what()));
    } catch (...) {
        reportFailure(QStringLiteral("Unknown failure"));
    }
    return false;
}

void Application::reportFailure(const QString &message) {
    if (showFailureDialog(message, activeWindow()) == FailureAnswer::Abort) {
        std::fflush(nullptr);
        std::_Exit(0); // at once: no further dialogs, no clean-up that could fail again
    }
}

} // namespace hunde
