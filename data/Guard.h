#pragma once

#include <QString>
#include <exception>
#include <utility>

namespace hunde {

// Where reported failures go; the program shows them in its error dialog. Without a sink they are printed.
using FailureSink = void (*)(const QString &message);
void setFailureSink(FailureSink sink);

// Shows the failure from the event loop, right after the handler that raised it has returned into Qt. Reporting
// later keeps a modal dialog out of whatever Qt was in the middle of (a paint, a key press, a model reset).
void reportFailureLater(const QString &message);

// Runs one handler and ends its failure here: Debian's Qt is built without exceptions, so one that unwound through
// Qt's frames would skip their clean-up. Every slot and event override that can fail goes through this.
template <class Handler> void guarded(Handler &&handler) noexcept {
    try {
        std::forward<Handler>(handler)();
    } catch (const std::exception &e) {
        reportFailureLater(QString::fromUtf8(e.what()));
    } catch (...) {
        reportFailureLater(QStringLiteral("Unknown failure"));
    }
}

} // namespace hunde
