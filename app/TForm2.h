#pragma once

#include <QDialog>

class QTextEdit;

namespace hunde {

class WindowScaler;

// The about window "über": created hidden at start-up and shown modally from the menu, always the same object.
class TForm2 : public QDialog {
    Q_OBJECT
public:
    explicit TForm2(QWidget *parent = nullptr);

    static QStringList lines();
    QTextEdit *memo() const { return m_memo; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    QTextEdit *m_memo;
    WindowScaler *m_scaler;
};

} // namespace hunde
