#include "TForm2.h"

#include "widgets/Design.h"
#include "widgets/DesignLayout.h"
#include "widgets/WindowScaler.h"

#include <QTextEdit>

namespace hunde {

namespace {
constexpr QSize DesignSize{415, 354};
}

QStringList TForm2::lines() {
    return {
        QString(),
        QStringLiteral("Übersicht der vom ZUBK"),
        QStringLiteral("anerkannten Jagdhundrassen."),
        QString(),
        QStringLiteral("Zusammengestellt von"),
        QString(),
        QStringLiteral("der Geschäftsstelle des ZUBK"),
        QStringLiteral("geschaeftsstelle@zubk.example.org"),
        QString(),
        QStringLiteral("Bilder stammen z.T. von der VDH Internetseite"),
        QStringLiteral("Die Nomenklaturen stammen von www.fci.be"),
        QString(),
        QStringLiteral("Alle Angaben ohne Gewähr."),
    };
}

TForm2::TForm2(QWidget *parent)
    : QDialog(parent)
    , m_memo(new QTextEdit(this)) {
    setObjectName(QStringLiteral("Form2"));
    setWindowTitle(QStringLiteral("über"));
    setAccessibleName(windowTitle());
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setSizeGripEnabled(false);

    m_memo->setObjectName(QStringLiteral("Memo1"));
    m_memo->setAccessibleName(QStringLiteral("Über Hunde ZUBK"));
    m_memo->setPlainText(lines().join(QLatin1Char('\n')));
    QTextCursor cursor(m_memo->document());
    cursor.select(QTextCursor::Document);
    QTextBlockFormat centred;
    centred.setAlignment(Qt::AlignHCenter);
    cursor.mergeBlockFormat(centred);
    // Disabled: the text is read, not focused or changed, and shown in the disabled colours.
    m_memo->setEnabled(false);

    auto *layout = new DesignLayout(this, DesignSize);
    layout->place(m_memo, {32, 31, 352, 289});

    m_scaler = new WindowScaler(this, DesignSize);
    m_scaler->scaleToScreen();
}

void TForm2::showEvent(QShowEvent *event) {
    QDialog::showEvent(event);
    design::centerOnDesktop(this);
}

} // namespace hunde
