#include "Confirm.h"

#include <QMessageBox>
#include <QPushButton>

namespace hunde {

namespace {

bool confirm(QWidget *parent, const QString &question, bool okIsDefault) {
    QMessageBox box(QMessageBox::Question, QStringLiteral("Confirmation"), question, QMessageBox::NoButton, parent);
    box.setObjectName(QStringLiteral("ConfirmDialog"));
    QPushButton *ok = box.addButton(QMessageBox::Ok);
    QPushButton *cancel = box.addButton(QMessageBox::Cancel);
    // The toolkit's dialogs speak English whatever the system's language.
    ok->setText(QStringLiteral("OK"));
    cancel->setText(QStringLiteral("Cancel"));
    box.setDefaultButton(okIsDefault ? ok : cancel);
    box.setEscapeButton(cancel);
    box.exec();
    return box.clickedButton() == ok;
}

} // namespace

bool confirmDelete(QWidget *parent) {
    return confirm(parent, QStringLiteral("Delete record?"), true);
}

bool confirmDiscard(QWidget *parent) {
    // Losing typed work is the answer that needs a deliberate choice.
    return confirm(parent, QStringLiteral("The change could not be saved. Close and discard it?"), false);
}

} // namespace hunde
