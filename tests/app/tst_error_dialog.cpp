#include "app/ErrorDialog.h"
#include "support/Fixture.h"
#include "support/Waiting.h"

#include <QApplication>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

using namespace hunde;

class TestErrorDialog : public QObject {
    Q_OBJECT
private slots:
    void text_data();
    void text();
    void answers_data();
    void answers();
    void keysForTheWindowAreNoAnswer_data();
    void keysForTheWindowAreNoAnswer();
    void keyForTheListIsNoAnswerInTheProgram_data();
    void keyForTheListIsNoAnswerInTheProgram();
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

void TestErrorDialog::keysForTheWindowAreNoAnswer_data() {
    QTest::addColumn<Qt::Key>("key");
    QTest::addColumn<bool>("pressedInTheDialog");
    QTest::addColumn<bool>("held");            // three repeats follow
    QTest::addColumn<bool>("markedAsRepeats"); // otherwise a release and a press at the same time, as X11 sends them
    QTest::addColumn<bool>("abort");

    // An arrow key is what moves through the list the dialog came up over: never a move to Abort.
    QTest::newRow("arrow held in the window") << Qt::Key_Down << false << true << true << false;
    QTest::newRow("arrow held in the window, repeats unmarked") << Qt::Key_Down << false << true << false << false;
    QTest::newRow("down pressed in the dialog") << Qt::Key_Down << true << false << true << false;
    QTest::newRow("up pressed in the dialog") << Qt::Key_Up << true << false << true << false;
    QTest::newRow("right pressed in the dialog") << Qt::Key_Right << true << false << true << false;
    QTest::newRow("left pressed in the dialog") << Qt::Key_Left << true << false << true << false;
    QTest::newRow("arrow pressed in the dialog and held") << Qt::Key_Down << true << true << true << false;
    // Tab still moves the focus to Abort, once for each deliberate press: its repeats are no answer either (three of
    // them would bring the focus back to OK and on to Abort again, and four moves end on OK).
    QTest::newRow("Tab held in the window") << Qt::Key_Tab << false << true << true << false;
    QTest::newRow("Tab held in the window, repeats unmarked") << Qt::Key_Tab << false << true << false << false;
    QTest::newRow("Tab pressed in the dialog") << Qt::Key_Tab << true << false << true << true;
    QTest::newRow("Tab pressed in the dialog and held") << Qt::Key_Tab << true << true << true << true;
    QTest::newRow("Tab pressed in the dialog and held, repeats unmarked")
        << Qt::Key_Tab << true << true << false << true;
}

// A user moving through a list with the arrow keys meets the dialog in the middle of it: the presses and repeats that
// follow leave OK the answer that Return gives. Abort is reached by a deliberate Tab.
void TestErrorDialog::keysForTheWindowAreNoAnswer() {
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

void TestErrorDialog::keyForTheListIsNoAnswerInTheProgram_data() {
    QTest::addColumn<QString>("keys"); // pressed in the dialog, one at a time
    QTest::addColumn<bool>("wentOn");

    QTest::newRow("down again, then Return") << "Down Return" << true;
    QTest::newRow("up, then Return") << "Up Return" << true;
    QTest::newRow("right, then Space") << "Right Space" << true;
    QTest::newRow("Esc") << "Escape" << true;
    QTest::newRow("Tab to Abort, then Return") << "Tab Return" << false;
    QTest::newRow("Tab to Abort, then Space") << "Tab Space" << false;
}

// The whole program as a keyboard user meets it: the down arrow in the breed list reaches a breed whose picture is
// damaged, and the next presses land in the error dialog that comes up. Only a deliberate choice of Abort ends it.
void TestErrorDialog::keyForTheListIsNoAnswerInTheProgram() {
    QFETCH(QString, keys);
    QFETCH(bool, wentOn);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The second breed's picture names PNG in its header and holds something else.
    QVERIFY(writeFixture(dir.filePath(QStringLiteral("hunde.db")),
                         numberedBreeds(3) + QStringLiteral("UPDATE Rasse SET Image = X'03000000706E67' || "
                                                            "zeroblob(64) WHERE Rasse = 'Rasse 002';")));
    QProcess probe;
    probe.setWorkingDirectory(dir.path());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("PROBE_DIALOG_KEYS"), keys);
    probe.setProcessEnvironment(env);
    probe.start(QStringLiteral(KEYBOARD_PROBE_PATH), {}, QIODevice::ReadWrite | QIODevice::Text);
    QVERIFY(probe.waitForFinished(waitTime(60000)));

    const QStringList lines =
        QString::fromUtf8(probe.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(probe.exitStatus(), QProcess::NormalExit);
    QCOMPARE(probe.exitCode(), 0);
    QCOMPARE(lines.filter(QRegularExpression(QStringLiteral("^dialog "))),
             QStringList{QStringLiteral("dialog Wrong image format.")});
    QCOMPARE(lines.contains(QStringLiteral("went on")), wentOn);
}

QTEST_MAIN(TestErrorDialog)
#include "tst_error_dialog.moc"
