#pragma once

#include <QDialog>

class QTextEdit;

namespace hunde {

class WindowScaler;

// The about window "über": created hidden at start-up and shown modally from the menu, always the same object.
class TForm2 final : public QDialog {
    Q_OBJECT
public:
    explicit TForm2(QWidget *parent = nullptr);

    static QStringList lines();

protected:
    void showEvent(QShowEvent *event) override;

public:
    // The window's control, named as in its design.
    QTextEdit *Memo1;

private:
    WindowScaler *m_scaler;
};

} // namespace hunde
