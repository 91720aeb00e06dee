#pragma once

#include <QString>

class QWidget;

namespace hunde {

enum class FailureAnswer { Ignore, Abort };

// The dialog's title: the program file's name without folder and extension.
QString programTitle();
// The failure's message with a full stop, an empty line and the two lines that explain the buttons.
QString failureDialogText(const QString &message);
// Shows the standard error dialog modally: error icon, "OK" (default, also Esc and the close box) and "Abort".
FailureAnswer showFailureDialog(const QString &message, QWidget *parent = nullptr);

} // namespace hunde
