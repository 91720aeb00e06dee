#include "Application.h"

#include "ErrorDialog.h"
#include "data/Guard.h"
#include "pictures/Picture.h"

#include <cstdio>
#include <cstdlib>
#include <exception>

namespace hunde {

namespace {
int escaped = 0;
} // namespace

Application::Application(int &argc, char **argv)
    : QApplication(argc, argv) {
    setFailureSink(&Application::reportFailure);
    // Here, before any window asks for a picture: the views decode theirs on threads of their own.
    allowPictureDecodeMemory();
}

Application::~Application() {
    setFailureSink(nullptr);
}

bool Application::notify(QObject *receiver, QEvent *event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception &e) {
        ++escaped;
        reportFailure(QString::fromUtf8(e.what()));
    } catch (...) {
        ++escaped;
        reportFailure(QStringLiteral("Unknown failure"));
    }
    return false;
}

int Application::escapedFailures() {
    return escaped;
}

void Application::reportFailure(const QString &message) {
    if (showFailureDialog(message, activeWindow()) == FailureAnswer::Abort) {
        std::fflush(nullptr);
        std::_Exit(0); // at once: no further dialogs, no clean-up that could fail again
    }
}

} // namespace hunde
