#pragma once

// How long a test waits for an event. A wait is a bound for a slow machine, not a timing: the sanitizer build runs
// several times slower than the normal one and a shared machine under load slows both again, so a bound that holds
// at normal speed would fail a correct program there. The bound grows with the sanitizer build by itself, and
// HUNDE_TEST_TIMEOUT_FACTOR raises it further for a machine that needs more.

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
