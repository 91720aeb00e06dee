// The program's own start-up and event loop, with a watcher that plays a keyboard user: once the main window is up it
// presses the down arrow in the breed list, and when an error dialog comes up it presses the keys that
// PROBE_DIALOG_KEYS names (space-separated Qt key names without "Key_", such as "Down Return"), each some 100 ms after
// the one before, as a person would. It says what it sees: each dialog, and that the program went on after one; then it
// closes the window.

#include "app/Program.h"
#include "support/ProgramProbe.h"

#include <QMessageBox>
#include <QMetaEnum>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <QWindow>

namespace {

int dialogsSeen = 0;
bool answered = false;
bool closing = false;

void press(Qt::Key key) {
    QWidget *target = QApplication::activeModalWidget();
    if (target && target->windowHandle())
        QTest::keyClick(target->windowHandle(), key);
}

std::vector<Qt::Key> dialogKeys() {
    std::vector<Qt::Key> keys;
    const QMetaEnum names = QMetaEnum::fromType<Qt::Key>();
    const QStringList words =
        QString::fromLocal8Bit(qgetenv("PROBE_DIALOG_KEYS")).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (const QString &word : words) {
        bool ok = false;
        const int key = names.keyToValue(qPrintable(QStringLiteral("Key_") + word), &ok);
        if (ok)
            keys.push_back(Qt::Key(key));
        else
            say(QStringLiteral("unknown key ") + word);
    }
    return keys;
}

bool tick() {
    auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
    if (box && box->property("seen").isNull()) {
        box->setProperty("seen", true);
        ++dialogsSeen;
        say(QStringLiteral("dialog ") + box->text().section(QLatin1Char('\n'), 0, 0));
        if (dialogsSeen > 1) {
            // Only the first dialog is the user's; a second one is a fault the test reports, answered so it ends.
            box->button(QMessageBox::Ok)->click();
            return true;
        }
        int delay = 0;
        for (Qt::Key key : dialogKeys()) {
            delay += 100;
            QTimer::singleShot(delay, box, [key] { press(key); });
        }
        answered = true;
        return true;
    }
    if (box)
        return true;
    // Abort ends the program as the dialog's own event loop returns, so only a program back in the window's event loop
    // went on (a key press processes events, and this look may come while the dialog's loop is still ending).
    if (answered && !closing && QThread::currentThread()->loopLevel() == 1) {
        closing = true;
        say(QStringLiteral("went on"));
        for (QWidget *window : QApplication::topLevelWidgets()) {
            if (window->objectName() == QLatin1String("Form1"))
                QTimer::singleShot(0, window, &QWidget::close);
        }
        return true;
    }
    return false;
}

void watch() {
    watchMainWindow(&tick, [](QWidget *window) {
        say(QStringLiteral("shown Form1"));
        auto *list = window->findChild<QWidget *>(QStringLiteral("DBGrid1"));
        if (!list || !window->windowHandle()) {
            say(QStringLiteral("no list"));
            QTimer::singleShot(0, window, &QWidget::close);
            return;
        }
        window->activateWindow();
        list->setFocus();
        QTest::keyClick(window->windowHandle(), Qt::Key_Down);
    });
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(watch)

int main(int argc, char **argv) {
    return hunde::runProgram(argc, argv);
}
