/*
 * Fills a dialog with a fixed text once, in the constructor, which also lays it out in design
 * units and scales it to the screen, so that a later show only has to position the window.
 */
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
    , Memo1(new QTextEdit(this)) {
    setObjectName(QStringLiteral("Form2"));
    setWindowTitle(QStringLiteral("über"));
    setAccessibleName(windowTitle());
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setSizeGripEnabled(false);

    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setAccessibleName(QStringLiteral("Über Hunde ZUBK"));
    Memo1->setPlainText(lines().join(QLatin1Char('\n')));
    // The selection spans the whole document, so the text must be set first; merging changes the
    // alignment alone and keeps the blocks' other formatting.
    QTextCursor cursor(Memo1->document());
    cursor.select(QTextCursor::Document);
    QTextBlockFormat centred;
    centred.setAlignment(Qt::AlignHCenter);
    cursor.mergeBlockFormat(centred);
    // Disabled: the text is read, not focused or changed, and shown in the disabled colours.
    Memo1->setEnabled(false);

    auto *layout = new DesignLayout(this, DesignSize);
    // In design units, 32 + 352 = 384 of 415 leaves 31 on the right, and 31 + 289 = 320 of 354
    // leaves 34 below.
    layout->place(Memo1, {32, 31, 352, 289});

    m_scaler = new WindowScaler(this, DesignSize);
    m_scaler->scaleToScreen();
}

// Centres on each show, where the main window does so on its first only.
void TForm2::showEvent(QShowEvent *event) {
    QDialog::showEvent(event);
    design::centerOnDesktop(this);
}

} // namespace hunde
