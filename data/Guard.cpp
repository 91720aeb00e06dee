#include "Guard.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace hunde {

namespace {
FailureSink sink = nullptr;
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
    QMetaObject::invokeMethod(
        app,
        [message] {
            if (sink)
                sink(message);
            else
                qWarning("%s", qPrintable(message));
        },
        Qt::QueuedConnection);
}

} // namespace hunde
