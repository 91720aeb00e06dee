#include "app/ErrorDialog.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QtTest>

using namespace hunde;

class TestErrorDialog : public QObject {
    Q_OBJECT
private slots:
    void text_data();
    void text();
    void answers_data();
    void answers();
    void keyHeldBeforeTheDialogIsNoAnswer_data();
    void keyHeldBeforeTheDialogIsNoAnswer();
};

void TestErrorDialog::text_data() {
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("firstLine");

    QTest::newRow("full stop added") << "SQL Error: SQL logic error"
                                     << "SQL Error: SQL logic error.";
    QTest::newRow("full stop kept") << "Wrong image format."
                                    << "Wrong image format.";
    QTest::newRow("empty stays empty") << ""
                                       << "";
    QTest::newRow("other punctuation") << "Field not found : \"X\""
                                       << "Field not found : \"X\".";
}

void TestErrorDialog::text() {
    QFETCH(QString, message);
    QFETCH(QString, firstLine);
    QCOMPARE(failureDialogText(message), firstLine + QStringLiteral("\n\nPress OK to ignore and risk data corruption.\n"
                                                                    "Press Abort to kill the program."));
}

void TestErrorDialog::answers_data() {
    QTest::addColumn<QString>("action");
    QTest::addColumn<bool>("abort");

    QTest::newRow("OK") << "OK" << false;
    QTest::newRow("Enter takes the default") << "enter" << false;
    QTest::newRow("Esc") << "escape" << false;
    QTest::newRow("close box") << "close" << false;
    QTest::newRow("Abort") << "Abort" << true;
}

void TestErrorDialog::answers() {
    QFETCH(QString, action);
    QFETCH(bool, abort);

    QTimer::singleShot(0, this, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        QVERIFY(box);
        if (action == QLatin1String("enter"))
            QTest::keyClick(box, Qt::Key_Return);
        else if (action == QLatin1String("escape"))
            QTest::keyClick(box, Qt::Key_Escape);
        else if (action == QLatin1String("close"))
            box->close();
        else {
            QAbstractButton *named = nullptr;
            for (QAbstractButton *button : box->buttons()) {
                if (button->text() == action)
                    named = button;
            }
            if (!named)
                box->close(); // lets the test report the missing button instead of waiting forever
            QVERIFY2(named, qPrintable(action));
            named->click();
        }
    });
    QCOMPARE(showFailureDialog(QStringLiteral("Kaputt")), abort ? FailureAnswer::Abort : FailureAnswer::Ignore);
}

void TestErrorDialog::keyHeldBeforeTheDialogIsNoAnswer_data() {
    QTest::addColumn<Qt::Key>("key");
    QTest::addColumn<bool>("pressedInTheDialog");
    QTest::addColumn<int>("repeats");
    QTest::addColumn<bool>("abort");

    // An arrow key moves the focus from OK to Abort, and Enter then takes the button with the focus.
    QTest::newRow("arrow held in the window") << Qt::Key_Down << false << 3 << false;
    QTest::newRow("other arrow held in the window") << Qt::Key_Right << false << 1 << false;
    QTest::newRow("arrow pressed in the dialog") << Qt::Key_Down << true << 0 << true;
    QTest::newRow("arrow pressed in the dialog and held") << Qt::Key_Down << true << 1 << false; // on to OK again
}

// A user scrolling a list with a held arrow key meets the dialog in the middle of it: the repeats that come after it
// leave OK the answer that Enter gives.
void TestErrorDialog::keyHeldBeforeTheDialogIsNoAnswer() {
    QFETCH(Qt::Key, key);
    QFETCH(bool, pressedInTheDialog);
    QFETCH(int, repeats);
    QFETCH(bool, abort);

    QTimer::singleShot(0, this, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        QVERIFY(box);
        QWidget *focus = box->focusWidget() ? box->focusWidget() : box;
        if (pressedInTheDialog) {
            QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
            QApplication::sendEvent(focus, &press);
        }
        for (int i = 0; i < repeats; ++i) {
            focus = box->focusWidget() ? box->focusWidget() : box;
            QKeyEvent repeat(QEvent::KeyPress, key, Qt::NoModifier, QString(), true);
            QApplication::sendEvent(focus, &repeat);
            QKeyEvent repeatRelease(QEvent::KeyRelease, key, Qt::NoModifier, QString(), true);
            QApplication::sendEvent(focus, &repeatRelease);
        }
        focus = box->focusWidget() ? box->focusWidget() : box;
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
        QApplication::sendEvent(focus, &release);
        QTest::keyClick(focus, Qt::Key_Return);
    });
    QCOMPARE(showFailureDialog(QStringLiteral("Image too large.")),
             abort ? FailureAnswer::Abort : FailureAnswer::Ignore);
}

QTEST_MAIN(TestErrorDialog)
#include "tst_error_dialog.moc"
