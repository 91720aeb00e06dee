#include "data/Failure.h"
#include "data/Guard.h"

#include <QEventLoop>
#include <QTimer>
#include <QtTest>

using namespace hunde;

namespace {

QStringList shown;

void recordFailure(const QString &message) {
    shown << message;
}

// A handler of the program's own, as a signal of a change the program made would run it.
void nestedHandler(const QString &failure) {
    guarded([&] {
        if (!failure.isEmpty())
            throw Failure(failure);
    });
}

} // namespace

class TestGuard : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void nestedFailureEndsTheOuterHandlerAndIsShownOnce_data();
    void nestedFailureEndsTheOuterHandlerAndIsShownOnce();
    void sameReportWaitingIsShownOnce();
    void handlerInADialogsEventLoopReportsOnItsOwn();
};

void TestGuard::init() {
    shown.clear();
    setFailureSink(&recordFailure);
}

void TestGuard::cleanup() {
    QCoreApplication::processEvents();
    setFailureSink(nullptr);
}

void TestGuard::nestedFailureEndsTheOuterHandlerAndIsShownOnce_data() {
    QTest::addColumn<QStringList>("nested");   // what each of three changes sets off; empty: no failure
    QTest::addColumn<QStringList>("expected"); // shown afterwards
    QTest::addColumn<int>("changesMade");      // how far the outer handler came
    QTest::addColumn<bool>("reachedTheEnd");   // whether it ran to its last line

    QTest::newRow("nothing fails") << QStringList{QStringLiteral(""), QStringLiteral(""), QStringLiteral("")}
                                   << QStringList{} << 3 << true;
    QTest::newRow("the first change fails")
        << QStringList{QStringLiteral("locked"), QStringLiteral("locked"), QStringLiteral("locked")}
        << QStringList{QStringLiteral("locked")} << 1 << false;
    QTest::newRow("the second change fails")
        << QStringList{QStringLiteral(""), QStringLiteral("other"), QStringLiteral("locked")}
        << QStringList{QStringLiteral("other")} << 2 << false;
}

void TestGuard::nestedFailureEndsTheOuterHandlerAndIsShownOnce() {
    QFETCH(QStringList, nested);
    QFETCH(QStringList, expected);
    QFETCH(int, changesMade);
    QFETCH(bool, reachedTheEnd);

    int changes = 0;
    bool end = false;
    const bool succeeded = guarded([&] {
        for (const QString &failure : nested) {
            ++changes;
            nestedHandler(failure);
            rethrowNestedFailure();
        }
        end = true;
    });
    QCOMPARE(succeeded, expected.isEmpty());
    QCOMPARE(changes, changesMade);
    QCOMPARE(end, reachedTheEnd);
    QCOMPARE(shown, QStringList()); // shown from the event loop, after the handler
    QCoreApplication::processEvents();
    QCOMPARE(shown, expected);
}

void TestGuard::sameReportWaitingIsShownOnce() {
    for (int i = 0; i < 3; ++i)
        guarded([] { throw Failure(QStringLiteral("SQL Error: database is locked")); });
    guarded([] { throw Failure(QStringLiteral("another")); });
    QCoreApplication::processEvents();
    QCOMPARE(shown, (QStringList{QStringLiteral("SQL Error: database is locked"), QStringLiteral("another")}));
    // Once shown, the same failure is a new one.
    guarded([] { throw Failure(QStringLiteral("SQL Error: database is locked")); });
    QCoreApplication::processEvents();
    QCOMPARE(shown.size(), 3);
}

void TestGuard::handlerInADialogsEventLoopReportsOnItsOwn() {
    // A modal dialog inside a handler runs an event loop of its own: what runs there is not part of the handler.
    bool outerSucceeded = false;
    QStringList shownWhileOuterRan;
    outerSucceeded = guarded([&] {
        QEventLoop loop;
        QTimer::singleShot(0, &loop, [&] { nestedHandler(QStringLiteral("inside the dialog")); });
        // The dialog stays until its report is shown, or for long enough to tell that it is not.
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
            if (!shown.isEmpty())
                loop.quit();
        });
        poll.start(1);
        QTimer::singleShot(2000, &loop, &QEventLoop::quit);
        loop.exec();
        shownWhileOuterRan = shown;
    });
    QVERIFY(outerSucceeded);
    QCOMPARE(shownWhileOuterRan, QStringList{QStringLiteral("inside the dialog")});
}

QTEST_GUILESS_MAIN(TestGuard)
#include "tst_guard.moc"
