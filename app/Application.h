#pragma once

#include <QApplication>

namespace hunde {

// Failures are caught in the handler that raised them (see guarded()) and shown from here in the standard error
// dialog. notify() catches only what a handler failed to catch, as a last resort: by then the exception has already
// crossed Qt's frames, which skips their clean-up, so it counts such escapes for the tests to see none.
class Application final : public QApplication {
    Q_OBJECT
public:
    Application(int &argc, char **argv);

    ~Application() override;

    bool notify(QObject *receiver, QEvent *event) override;
    static int escapedFailures();

    // Shows the dialog; "Abort" ends the program at once with exit status 0.
    static void reportFailure(const QString &message);
};

} // namespace hunde
