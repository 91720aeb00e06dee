// Loaded into the installed program with LD_PRELOAD, so the test drives the very file that was installed, with no
// hook of its own: once the main window is up it presses "FCI Nomenklatur", reports the document the desktop is asked
// to open and the folder the program runs in, and closes the window. Error dialogs are reported and answered.

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QUrl>
#include <cstdio>

namespace {

void say(const QString &line) {
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

class OpenRequests : public QObject {
    Q_OBJECT
public slots:
    void open(const QUrl &url) { say(QStringLiteral("open ") + url.toLocalFile()); }
};

void drive() {
    auto *requests = new OpenRequests;
    requests->setParent(qApp);
    QDesktopServices::setUrlHandler(QStringLiteral("file"), requests, "open");
    auto *timer = new QTimer(qApp);
    QObject::connect(timer, &QTimer::timeout, qApp, [timer] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            say(QStringLiteral("dialog ") + box->text().section(QLatin1Char('\n'), 0, 0));
            box->button(QMessageBox::Ok)->click();
            return;
        }
        for (QWidget *window : QApplication::topLevelWidgets()) {
            if (window->objectName() != QLatin1String("Form1") || !window->isVisible())
                continue;
            timer->stop();
            say(QStringLiteral("folder ") + QDir::currentPath());
            auto *button = window->findChild<QPushButton *>(QStringLiteral("Button1"));
            if (!button) {
                say(QStringLiteral("no button"));
            } else {
                say(QStringLiteral("pressing ") + button->text());
                button->click();
            }
            QTimer::singleShot(0, window, &QWidget::close);
            return;
        }
    });
    timer->start(10);
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(drive)

#include "export_driver.moc"
