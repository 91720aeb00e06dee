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
    QTest::addColumn<bool>("held");            // three repeats follow
    QTest::addColumn<bool>("markedAsRepeats"); // otherwise a release and a press at the same time, as X11 sends them
    QTest::addColumn<bool>("abort");

    // An arrow key moves the focus from OK to Abort, and Enter then takes the button with the focus.
    QTest::newRow("arrow held in the window") << Qt::Key_Down << false << true << true << false;
    QTest::newRow("other arrow held in the window") << Qt::Key_Right << false << true << true << false;
    QTest::newRow("arrow held in the window, repeats unmarked") << Qt::Key_Down << false << true << false << false;
    QTest::newRow("arrow pressed in the dialog") << Qt::Key_Down << true << false << true << true;
    QTest::newRow("arrow pressed in the dialog and held") << Qt::Key_Down << true << true << true << true;
    QTest::newRow("arrow pressed in the dialog and held, repeats unmarked")
        << Qt::Key_Down << true << true << false << true;
}

// A user scrolling a list with a held arrow key meets the dialog in the middle of it: the repeats that come after it
// leave OK the answer that Enter gives. A key pressed in the dialog moves the focus as in any dialog.
void TestErrorDialog::keyHeldBeforeTheDialogIsNoAnswer() {
    QFETCH(Qt::Key, key);
    QFETCH(bool, pressedInTheDialog);
    QFETCH(bool, held);
    QFETCH(bool, markedAsRepeats);
    QFETCH(bool, abort);

    QTimer::singleShot(0, this, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        QVERIFY(box);
        auto send = [box](QEvent::Type type, Qt::Key which, bool repeat, quint64 time) {
            QKeyEvent event(type, which, Qt::NoModifier, QString(), repeat);
            event.setTimestamp(time);
            QApplication::sendEvent(box->focusWidget() ? box->focusWidget() : box, &event);
        };
        quint64 time = 1000;
        if (pressedInTheDialog)
            send(QEvent::KeyPress, key, false, time);
        for (int i = 0; held && i < 3; ++i) {
            time += 40;
            send(QEvent::KeyRelease, key, markedAsRepeats, time);
            send(QEvent::KeyPress, key, markedAsRepeats, time);
        }
        send(QEvent::KeyRelease, key, false, time + 40);
        QTest::keyClick(box->focusWidget(), Qt::Key_Return);
    });
    QCOMPARE(showFailureDialog(QStringLiteral("Image too large.")),
             abort ? FailureAnswer::Abort : FailureAnswer::Ignore);
}

QTEST_MAIN(TestErrorDialog)
#include "tst_error_dialog.moc"
