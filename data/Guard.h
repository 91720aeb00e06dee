#pragma once

#include <QString>
#include <exception>
#include <utility>

namespace hunde {

// Where reported failures go; the program shows them in its error dialog. Without a sink they are printed.
using FailureSink = void (*)(const QString &message);
void setFailureSink(FailureSink sink);

// Shows the failure from the event loop, right after the handler that raised it has returned into Qt. Reporting
// later keeps a modal dialog out of whatever Qt was in the middle of (a paint, a key press, a model reset). A report
// whose text already waits in the queue, or is being shown, is not queued again.
void reportFailureLater(const QString &message);

// Shows the failure at once, for a handler that goes on only after the user has seen it.
void reportFailureNow(const QString &message);

// Ends the running handler when a handler that it set off (by setting a text or an index, say) failed: throws that
// failure again, so the handler stops where an exception raised in the nested one would have stopped it. Call it
// right after each such change. Does nothing when no nested handler failed.
void rethrowNestedFailure();

namespace detail {

// Handlers that run inside another one, on the same level of event loop, belong to it: their failure is the outer
// handler's failure, shown once when the outermost one returns. A modal dialog's event loop starts afresh.
class HandlerFrame final {
public:
    HandlerFrame();
    ~HandlerFrame();
    HandlerFrame(const HandlerFrame &) = delete;
    HandlerFrame &operator=(const HandlerFrame &) = delete;

    void fail(const QString &message);
    // A failure ended this handler or one that ran inside it.
    bool failed() const;

private:
    bool m_failedHere = false;
    bool m_pendingBefore = false;
};

} // namespace detail

// Runs one handler and ends its failure here: Debian's Qt is built without exceptions, so one that unwound through
// Qt's frames would skip their clean-up. Every slot and event override that can fail goes through this. Returns false
// when the handler, or one that ran inside it, failed.
template <class Handler> bool guarded(Handler &&handler) noexcept {
    detail::HandlerFrame frame;
    try {
        std::forward<Handler>(handler)();
    } catch (const std::exception &e) {
        frame.fail(QString::fromUtf8(e.what()));
    } catch (...) {
        frame.fail(QStringLiteral("Unknown failure"));
    }
    return !frame.failed();
}

} // namespace hunde
