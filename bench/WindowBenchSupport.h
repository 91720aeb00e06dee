#pragma once

// What the benchmarks that drive the real window share: their application, quiet offscreen messages, the program's
// reported failures kept for the benchmark that caused them, waiting on the event loop and counting a widget's paints.

#include "BenchSupport.h"
#include "data/Guard.h"
#include "pictures/Picture.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <memory>

namespace bench {

// The offscreen platform says on every new window that it cannot pass size hints on; nothing here needs them.
inline QtMessageHandler previousMessageHandler = nullptr;

inline void quietMessages(QtMsgType type, const QMessageLogContext &context, const QString &message) {
    if (message.contains(QLatin1String("does not support propagateSizeHints")))
        return;
    // A decoding stopped because its row was left ends the file early for Qt's JPEG reader, which says so every
    // time; the benchmarks' own pictures are whole, so the message tells of nothing else.
    if (message.contains(QLatin1String("premature end of data segment")))
        return;
    if (previousMessageHandler)
        previousMessageHandler(type, context, message);
}

// Failures the program reports go to its error dialog; here they end the benchmark that caused them.
inline QStringList reportedFailures;

inline void collectFailure(const QString &message) {
    reportedFailures << message;
}

// The application the window is shown in: offscreen unless a platform is set, its messages quiet, and failures the
// program reports collected instead of shown.
inline std::unique_ptr<QApplication> startWindowApplication(Arguments &arguments) {
    useOffscreenPlatform();
    previousMessageHandler = qInstallMessageHandler(&quietMessages);
    auto app = std::make_unique<QApplication>(arguments.qtArgc, arguments.qtArgv);
    hunde::setFailureSink(&collectFailure);
    // As the program's start-up does.
    hunde::allowPictureDecodeMemory();
    return app;
}

// Runs the event loop until done() holds; false when a failure was reported or the wait gave up.
template <typename Done> bool processEventsUntil(Done &&done) {
    constexpr auto patience = std::chrono::seconds(300);
    const auto giveUp = std::chrono::steady_clock::now() + patience;
    while (!done()) {
        if (!reportedFailures.isEmpty() || std::chrono::steady_clock::now() > giveUp)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
    return true;
}

// The same, but sleeping while the event loop has nothing to do, as the program's own loop does: for waiting on work
// of other threads, which a busy loop would take a core from. A timer wakes the loop now and then to check the time.
template <typename Done> bool sleepUntil(Done &&done) {
    constexpr auto patience = std::chrono::seconds(300);
    const auto giveUp = std::chrono::steady_clock::now() + patience;
    QTimer wake;
    wake.start(20);
    while (!done()) {
        if (!reportedFailures.isEmpty() || std::chrono::steady_clock::now() > giveUp)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// Whatever the last step left to draw or to delete, so the next measurement starts from a quiet window.
inline void settle() {
    for (int round = 0; round < 3; ++round) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
}

// Counts the paints of a widget, so that a wait can end when it has been drawn again.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget *watched)
        : QObject(watched) {
        watched->installEventFilter(this);
    }
    int paints() const { return m_paints; }

protected:
    bool eventFilter(QObject *, QEvent *event) override {
        if (event->type() == QEvent::Paint)
            ++m_paints;
        return false;
    }

private:
    int m_paints = 0;
};

} // namespace bench
