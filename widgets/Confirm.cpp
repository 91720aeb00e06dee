#include "Confirm.h"

#include <QMessageBox>
#include <QPushButton>

namespace hunde {

bool confirmDelete(QWidget *parent) {
    QMessageBox box(QMessageBox::Question, QStringLiteral("Confirmation"), QStringLiteral("Delete record?"),
                    QMessageBox::NoButton, parent);
    box.setObjectName(QStringLiteral("ConfirmDialog"));
    QPushButton *ok = box.addButton(QMessageBox::Ok);
    QPushButton *cancel = box.addButton(QMessageBox::Cancel);
    // The toolkit's dialogs speak English whatever the system's language.
    ok->setText(QStringLiteral("OK"));
    cancel->setText(QStringLiteral("Cancel"));
    box.setDefaultButton(ok);
    box.setEscapeButton(cancel);
    box.exec();
    return box.clickedButton() == ok;
}

} // namespace hunde
