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

QTEST_MAIN(TestErrorDialog)
#include "tst_error_dialog.moc"
