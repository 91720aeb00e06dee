#include "ErrorDialog.h"

#include <QApplication>
#include <QFileInfo>
#include <QHash>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>

namespace hunde {

namespace {

// A key held down in the window goes on repeating into the dialog when a failure brings it up, and there the arrow
// keys move the focus between the buttons: scrolling a list with a held arrow key left the focus on Abort, and the
// Enter that followed ended the program. Repeats are no answer. Qt marks most of them; under X11 it misses some, which
// then come as a release and a press of the same key at the same time, as the X server sends every repeat.
class KeyRepeatFilter final : public QObject {
public:
    explicit KeyRepeatFilter(QWidget *dialog)
        : m_dialog(dialog) {
        qApp->installEventFilter(this);
    }
    ~KeyRepeatFilter() override { qApp->removeEventFilter(this); }
    KeyRepeatFilter(const KeyRepeatFilter &) = delete;
    KeyRepeatFilter &operator=(const KeyRepeatFilter &) = delete;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if ((event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease) || !watched->isWidgetType())
            return false;
        auto *widget = static_cast<QWidget *>(watched);
        if (widget != m_dialog && !m_dialog->isAncestorOf(widget))
            return false;
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->isAutoRepeat())
            return true;
        if (event->type() == QEvent::KeyRelease) {
            m_released.insert(key->key(), key->timestamp());
            return false;
        }
        // A time of 0 is no time: events made by the program or a test carry it.
        const auto released = m_released.constFind(key->key());
        return key->timestamp() != 0 && released != m_released.cend() && *released == key->timestamp();
    }

private:
    QWidget *m_dialog;
    QHash<int, quint64> m_released; // per key, the time of its last release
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
    const KeyRepeatFilter repeats(&box);
    box.exec();
    return box.clickedButton() == abort ? FailureAnswer::Abort : FailureAnswer::Ignore;
}

} // namespace hunde
