#include "ErrorDialog.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>

namespace hunde {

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
    box.exec();
    return box.clickedButton() == abort ? FailureAnswer::Abort : FailureAnswer::Ignore;
}

} // namespace hunde
