#include "ErrorDialog.h"

#include <QApplication>
#include <QFileInfo>
#include <QHash>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>

namespace hunde {

namespace {

// The dialog comes up in the middle of whatever the user was doing in the window, and the keys meant for that reach it:
// a press of an arrow key moved the focus from OK to Abort, and the Return that followed ended the program. So the
// arrow keys never move between the buttons (the one thing they did here), and a key held down before the dialog came
// up gives it no answer through its repeats. Qt marks most repeats; under X11 it misses some, which then come as a
// release and a press of the same key at the same time, as the X server sends every repeat. Abort stays a deliberate
// choice: a click, or Tab to it and Return or Space.
class KeysForTheWindowFilter final : public QObject {
public:
    explicit KeysForTheWindowFilter(QWidget *dialog)
        : m_dialog(dialog) {
        qApp->installEventFilter(this);
    }
    ~KeysForTheWindowFilter() override { qApp->removeEventFilter(this); }
    KeysForTheWindowFilter(const KeysForTheWindowFilter &) = delete;
    KeysForTheWindowFilter &operator=(const KeysForTheWindowFilter &) = delete;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if ((event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease) || !watched->isWidgetType())
            return false;
        auto *widget = static_cast<QWidget *>(watched);
        if (widget != m_dialog && !m_dialog->isAncestorOf(widget))
            return false;
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->isAutoRepeat() || isArrow(key->key()))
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
    static bool isArrow(int key) {
        return key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_Left || key == Qt::Key_Right;
    }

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
    const KeysForTheWindowFilter keysForTheWindow(&box);
    box.exec();
    return box.clickedButton() == abort ? FailureAnswer::Abort : FailureAnswer::Ignore;
}

} // namespace hunde
