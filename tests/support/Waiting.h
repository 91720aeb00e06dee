#pragma once

// How long a test waits for an event. A wait is a bound for a slow machine, not a timing: the sanitizer build runs
// several times slower than the normal one and a shared machine under load slows both again, so a bound that holds
// at normal speed would fail a correct program there. The bound grows with the sanitizer build by itself, and
// HUNDE_TEST_TIMEOUT_FACTOR raises it further for a machine that needs more.

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>
#include <QtGlobal>

// A sanitizer build runs this many times as long as Qt's own bound.
#if defined(__SANITIZE_ADDRESS__)
#define HUNDE_SANITIZED_WAIT_FACTOR 10
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define HUNDE_SANITIZED_WAIT_FACTOR 10
#endif
#endif
#ifndef HUNDE_SANITIZED_WAIT_FACTOR
#define HUNDE_SANITIZED_WAIT_FACTOR 1
#endif

// The bound for a wait that would take `milliseconds` at normal speed; Qt's QTRY_* macros wait 5 s by default.
inline int waitTime(int milliseconds = 5000) {
    static const int factor = [] {
        bool ok = false;
        const int set = qEnvironmentVariableIntValue("HUNDE_TEST_TIMEOUT_FACTOR", &ok);
        return ok && set > 0 ? set : HUNDE_SANITIZED_WAIT_FACTOR;
    }();
    return milliseconds * factor;
}

// Lets everything already under way happen, so that a check after it can say "nothing more happened": runs the event
// loop until its queue is empty twice in a row while `idle` holds (no decoding left on a worker thread, say). A wait
// for work that ends by itself, never a fixed time: a queued call, a timer that is due or a worker's result that
// arrives meanwhile is handled before it returns. False when it did not settle within waitTime(milliseconds).
template <typename Idle> bool settle(Idle &&idle, int milliseconds = 5000) {
    QDeadlineTimer deadline(waitTime(milliseconds));
    int emptyPasses = 0;
    while (!deadline.hasExpired()) {
        QCoreApplication::sendPostedEvents();
        const bool handled = QCoreApplication::eventDispatcher()->processEvents(QEventLoop::AllEvents);
        if (!handled && idle()) {
            if (++emptyPasses == 2)
                return true;
            continue;
        }
        emptyPasses = 0;
        // A worker still busy posts its result when it is done; leave it the processor meanwhile.
        if (!handled)
            QThread::msleep(1);
    }
    return false;
}

inline bool settle() {
    return settle([] { return true; });
}
