#include "ErrorDialog.h"

#include <QApplication>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QSet>

namespace hunde {

namespace {

// A key held down in the window goes on repeating into the dialog when a failure brings it up, and there the arrow
// keys move the focus between the buttons: scrolling a list with a held arrow key left the focus on Abort, and the
// Enter that followed ended the program. The repeats of a key pressed before the dialog came up are no answer; a key
// pressed in the dialog works as in any dialog, held or not.
class HeldKeyFilter final : public QObject {
public:
    explicit HeldKeyFilter(QWidget *dialog)
        : m_dialog(dialog) {
        qApp->installEventFilter(this);
    }
    ~HeldKeyFilter() override { qApp->removeEventFilter(this); }
    HeldKeyFilter(const HeldKeyFilter &) = delete;
    HeldKeyFilter &operator=(const HeldKeyFilter &) = delete;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if ((event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease) || !watched->isWidgetType())
            return false;
        auto *widget = static_cast<QWidget *>(watched);
        if (widget != m_dialog && !m_dialog->isAncestorOf(widget))
            return false;
        const auto *key = static_cast<QKeyEvent *>(event);
        if (!key->isAutoRepeat()) {
            if (event->type() == QEvent::KeyPress)
                m_pressedHere.insert(key->key());
            return false;
        }
        return !m_pressedHere.contains(key->key());
    }

private:
    QWidget *m_dialog;
    QSet<int> m_pressedHere;
};

} // namespace

QString programTitle() {
    return QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
}

QString failureDialogText(const QString &message) {
    QString text = message;
    if (!text.isEmpty() && !text.endsWith(QLatin1Char('.')))
        text += QLatin1Char('.');
    return text + QStringLiteral("\n\nPress OK to ignore and risk data corruption.\nPress Abort to kill the program.");
}

FailureAnswer showFailureDialog(const QString &message, QWidget *parent) {
    QMessageBox box(QMessageBox::Critical, programTitle(), failureDialogText(message), QMessageBox::NoButton, parent);
    box.setObjectName(QStringLiteral("ErrorDialog"));
    QPushButton *ok = box.addButton(QMessageBox::Ok);
    QPushButton *abort = box.addButton(QMessageBox::Abort);
    ok->setText(QStringLiteral("OK"));
    abort->setText(QStringLiteral("Abort"));
    box.setDefaultButton(ok);
    box.setEscapeButton(ok);
    const HeldKeyFilter heldKeys(&box);
    box.exec();
    return box.clickedButton() == abort ? FailureAnswer::Abort : FailureAnswer::Ignore;
}

} // namespace hunde
