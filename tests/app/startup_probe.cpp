// The program's own start-up and event loop, with a watcher that plays the user: it reports every error dialog and
// answers it, and once the main window is up it closes it or raises a failure in a handler. The test that starts
// this probe as a child process says what to do through PROBE_ANSWER (ok|abort) and PROBE_AFTER_SHOW (close|fail).
// It also says which folder the window came up in.

#include "app/Program.h"
#include "data/Failure.h"
#include "support/ProgramProbe.h"

#include <QDir>
#include <QMessageBox>
#include <QPushButton>

namespace {

bool shown = false;

QString escaped(QString text) {
    return text.replace(QLatin1Char('\n'), QLatin1String("\\n"));
}

// Reports an error dialog and answers it; after the window was shown, also that the program went on.
bool answerDialog() {
    auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
    if (!box)
        return false;
    QStringList buttons;
    for (QAbstractButton *button : box->buttons())
        buttons << button->text();
    buttons.sort();
    say(QStringLiteral("dialog title=%1 icon=%2 default=%3 buttons=%4 text=%5")
            .arg(box->windowTitle())
            .arg(int(box->icon()))
            .arg(box->defaultButton() ? box->defaultButton()->text() : QString())
            .arg(buttons.join(QLatin1Char(',')), escaped(box->text())));
    const bool abort = qgetenv("PROBE_ANSWER") == "abort";
    box->button(abort ? QMessageBox::Abort : QMessageBox::Ok)->click();
    if (shown)
        QTimer::singleShot(0, qApp, [] { say(QStringLiteral("went on")); });
    return true;
}

void watch() {
    watchMainWindow(&answerDialog, [](QWidget *window) {
        shown = true;
        say(QStringLiteral("shown Form1"));
        say(QStringLiteral("folder ") + QDir::currentPath());
        if (qgetenv("PROBE_AFTER_SHOW") == "fail") {
            QTimer::singleShot(0, qApp, [] { throw hunde::Failure(QStringLiteral("Probe failure")); });
            QTimer::singleShot(200, window, &QWidget::close);
        } else {
            QTimer::singleShot(0, window, &QWidget::close);
        }
    });
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(watch)

int main(int argc, char **argv) {
    return hunde::runProgram(argc, argv);
}
