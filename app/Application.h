#pragma once

#include <QApplication>

namespace hunde {

// Every failure raised in a handler ends that handler and reaches the user in the standard error dialog here, at
// the edge of the event loop, so no exception ever crosses Qt's own code further up.
class Application : public QApplication {
    Q_OBJECT
public:
    Application(int &argc, char **argv);

    bool notify(QObject *receiver, QEvent *event) override;

    // Shows the dialog; "Abort" ends the program at once with exit status 0.
    static void reportFailure(const QString &message);
};

} // namespace hunde
