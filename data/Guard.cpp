#include "Guard.h"

#include "Failure.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QStringList>
#include <QThread>
#include <optional>
#include <vector>

namespace hunde {

namespace {

FailureSink sink = nullptr;

// Reports queued or on screen: the same text is shown once.
QStringList &reportsUnderway() {
    static QStringList reports;
    return reports;
}

// The handlers running on one level of event loop, outermost first, and the first failure among them.
struct HandlerChain {
    int loopLevel = 0;
    int depth = 0;
    std::optional<QString> failure;
};

std::vector<HandlerChain> &chains() {
    static std::vector<HandlerChain> stack;
    return stack;
}

int currentLoopLevel() {
    QThread *thread = QThread::currentThread();
    return thread ? thread->loopLevel() : 0;
}

} // namespace

void setFailureSink(FailureSink newSink) {
    sink = newSink;
}

void reportFailureLater(const QString &message) {
    QCoreApplication *app = QCoreApplication::instance();
    if (!app) {
        qWarning("%s", qPrintable(message));
        return;
    }
    if (reportsUnderway().contains(message))
        return;
    reportsUnderway() << message;
    QMetaObject::invokeMethod(
        app,
        [message] {
            if (sink)
                sink(message);
            else
                qWarning("%s", qPrintable(message));
            reportsUnderway().removeOne(message);
        },
        Qt::QueuedConnection);
}

void reportFailureNow(const QString &message) {
    if (sink)
        sink(message);
    else
        qWarning("%s", qPrintable(message));
}

void rethrowNestedFailure() {
    if (!chains().empty() && chains().back().loopLevel == currentLoopLevel() && chains().back().failure)
        throw Failure(*chains().back().failure);
}

namespace detail {

HandlerFrame::HandlerFrame() {
    const int level = currentLoopLevel();
    if (chains().empty() || chains().back().loopLevel != level)
        chains().push_back({level, 0, std::nullopt});
    HandlerChain &chain = chains().back();
    ++chain.depth;
    m_pendingBefore = chain.failure.has_value();
}

HandlerFrame::~HandlerFrame() {
    HandlerChain &chain = chains().back();
    if (--chain.depth > 0)
        return;
    const std::optional<QString> failure = std::move(chain.failure);
    chains().pop_back();
    if (failure)
        reportFailureLater(*failure);
}

void HandlerFrame::fail(const QString &message) {
    m_failedHere = true;
    // The first failure is the one the user's action ran into; what failed after it is its echo.
    HandlerChain &chain = chains().back();
    if (!chain.failure)
        chain.failure = message;
}

bool HandlerFrame::failed() const {
    return m_failedHere || (!m_pendingBefore && chains().back().failure.has_value());
}

} // namespace detail

} // namespace hunde
