#pragma once

// The child processes of the start-up benchmarks: one side of StartUpPeak or StartUpProcess each, started by this
// program with its side, folder and layout on the command line, and what each tells its parent on standard output.

#include "BareWindow.h"
#include "BenchSupport.h"
#include "PaintObservers.h"
#include "WindowBenchSupport.h"
#include "app/TForm1.h"
#include "app/TForm2.h"
#include "breeds/BreedPage.h"
#include "data/Guard.h"
#include "widgets/DBImage.h"

#include <QApplication>
#include <QByteArray>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QEvent>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QString>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

namespace bench {

// In a child process of its own, so that neither side's peak is the other's or an earlier benchmark's: starts one
// side in the catalogue's folder, waits until its list and count are drawn and what that set off is done, and
// prints the process's peak resident memory in bytes.
inline int printStartUpPeak(const char *program, const QString &side, const QString &folder, const QString &layout) {
    bench::Arguments arguments;
    arguments.qtArgv[0] = const_cast<char *>(program);
    const std::unique_ptr<QApplication> application = bench::startWindowApplication(arguments);
    try {
        std::unique_ptr<hunde::TForm1> form;
        std::optional<BareWindow> bare;
        if (side == QLatin1String("app")) {
            if (!QDir::setCurrent(folder))
                throw std::runtime_error("cannot enter " + folder.toStdString());
            form = std::make_unique<hunde::TForm1>();
            auto *list = new PaintCounter(form->TabSheet2->DBGrid1->viewport());
            form->show();
            if (!processEventsUntil([&] { return list->paints() > 0 && form->ZQueryRasse->allFetched(); }))
                throw std::runtime_error("the window never showed its list");
        } else {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("BenchBare"));
            db.setDatabaseName(folder + QStringLiteral("/hunde.db"));
            if (!db.open())
                throw std::runtime_error("QSqlDatabase: " + db.lastError().text().toStdString());
            bare.emplace(QStringLiteral("BenchBare"), layoutFromText(layout));
            if (!processEventsUntil([&] { return bare->shown() && bare->pictureShown(); }))
                throw std::runtime_error("the bare window never showed its list");
        }
        settle();
        std::printf("%lld\n", static_cast<long long>(Memory::peak()));
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}

// What a child process started for one side tells through standard output: a line "shown <CPU microseconds>" at the
// first event after the frame that drew the list and its right count, and "picture 1" after the first frame that
// drew the first breed's picture ("picture 0" when the bare window's picture did not decode), followed by the
// process's peak resident memory in bytes by then. The event after the frame, not the frame's own paint events: a
// widget's paint event is seen before it is drawn, and whatever the window queued for later (the bare window's
// decoding) runs only after that event.
class StartUpReport : public QObject {
public:
    std::function<bool()> listAndCount;                // drawn together
    std::function<std::optional<bool>()> pictureDrawn; // nothing while the picture is still to come

    void check() {
        if (!m_shown) {
            if (!listAndCount || !listAndCount())
                return;
            m_shown = true;
            std::printf("shown %.0f\n", processCpuMicroseconds());
            std::fflush(stdout);
        }
        if (m_pictured || !pictureDrawn)
            return;
        if (const std::optional<bool> drawn = pictureDrawn()) {
            m_pictured = true;
            std::printf("picture %d %lld\n", *drawn ? 1 : 0, static_cast<long long>(Memory::peak()));
            std::fflush(stdout);
            QCoreApplication::exit(0);
        }
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override {
        check();
        // Something must follow the frame even when the window has nothing left to do.
        if (event->type() == QEvent::Paint && !m_wakePosted) {
            m_wakePosted = true;
            QCoreApplication::postEvent(this, new QEvent(QEvent::User));
        }
        return false;
    }
    bool event(QEvent *event) override {
        if (event->type() != QEvent::User)
            return QObject::event(event);
        m_wakePosted = false;
        check();
        return true;
    }

private:
    bool m_shown = false;
    bool m_pictured = false;
    bool m_wakePosted = false;
};

inline void endChildOnFailure(const QString &message) {
    std::fprintf(stderr, "the window reported: %s\n", qPrintable(message));
    QCoreApplication::exit(1);
}

// The child process of one side of StartUpProcess: starts either window as a program would, runs the event loop as
// a program does and reports through StartUpReport, then ends.
inline int reportStartUp(const char *program, const QString &side, const QString &folder, const QString &layout,
                         int rows) {
    bench::Arguments arguments;
    arguments.qtArgv[0] = const_cast<char *>(program);
    const std::unique_ptr<QApplication> application = bench::startWindowApplication(arguments);
    hunde::setFailureSink(&endChildOnFailure);
    StartUpReport report;
    application->installEventFilter(&report);
    QTimer::singleShot(std::chrono::minutes(5), [] {
        std::fprintf(stderr, "the window did not show its list, count and picture within five minutes\n");
        QCoreApplication::exit(2);
    });
    try {
        std::unique_ptr<hunde::TForm1> form;
        std::optional<BareWindow> bare;
        if (side == QLatin1String("app")) {
            // As the program starts: the window, its about box, shown.
            if (!QDir::setCurrent(folder))
                throw std::runtime_error("cannot enter " + folder.toStdString());
            form = std::make_unique<hunde::TForm1>();
            form->setAboutWindow(new hunde::TForm2(form.get()));
            auto *list = new PaintCounter(form->TabSheet2->DBGrid1->viewport());
            auto *count = new TextPainted(form->TabSheet2->Label9, QString::number(rows));
            hunde::DBImage *view = form->TabSheet2->DBImage1;
            auto *picture = new PaintedWith(view, [view] { return !view->picture().isNull(); });
            report.listAndCount = [list, count] { return list->paints() > 0 && count->painted(); };
            report.pictureDrawn = [picture]() -> std::optional<bool> {
                return picture->painted() ? std::optional(true) : std::nullopt;
            };
            form->show();
        } else {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("BenchBare"));
            db.setDatabaseName(folder + QStringLiteral("/hunde.db"));
            if (!db.open())
                throw std::runtime_error("QSqlDatabase: " + db.lastError().text().toStdString());
            bare.emplace(QStringLiteral("BenchBare"), layoutFromText(layout));
            if (bare->count() != rows)
                throw std::runtime_error("the bare window counted other rows");
            report.listAndCount = [&bare] { return bare->shown(); };
            report.pictureDrawn = [&bare]() -> std::optional<bool> {
                if (bare->pictureDrawn())
                    return true;
                return bare->pictureShown() && !bare->pictureDecoded() ? std::optional(false) : std::nullopt;
            };
        }
        return QApplication::exec();
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}

struct ProcessTurn {
    double shownMs = 0;   // from starting the process until it reported list and count drawn
    double cpuMs = 0;     // the process's CPU time by then, over all its threads
    double pictureMs = 0; // until it reported the first picture drawn
    bool pictureDrawn = false;
    double peakMB = 0; // the process's peak resident memory by then
};

// Starts one side's child process and times it from the start until its lines arrive; throws std::runtime_error
// with what the child said when it fails or falls silent.
inline ProcessTurn startProcess(const char *side, const QString &folder, const QString &layout, int rows) {
    QProcess child;
    const auto start = std::chrono::steady_clock::now();
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--start-up-process"), QLatin1String(side), folder, layout, QString::number(rows)});
    auto failure = [&](const char *what) {
        child.kill();
        child.waitForFinished();
        return std::runtime_error(std::string(side) + " side " + what + ": " +
                                  child.readAllStandardError().trimmed().toStdString());
    };
    auto nextLine = [&] {
        const QDeadlineTimer deadline(std::chrono::minutes(5));
        while (!child.canReadLine()) {
            if (deadline.hasExpired())
                throw failure("fell silent");
            if (!child.waitForReadyRead(int(std::max<qint64>(deadline.remainingTime(), 1))) &&
                child.state() == QProcess::NotRunning && !child.canReadLine())
                throw failure("ended early");
        }
        return child.readLine().trimmed();
    };
    auto elapsedMs = [&] {
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    };
    ProcessTurn turn;
    const QByteArray shown = nextLine();
    turn.shownMs = elapsedMs();
    if (!shown.startsWith("shown "))
        throw failure("said something else");
    turn.cpuMs = shown.mid(6).toDouble() / 1000;
    const QByteArray picture = nextLine();
    turn.pictureMs = elapsedMs();
    turn.pictureDrawn = picture.startsWith("picture 1");
    turn.peakMB = picture.split(' ').value(2).toDouble() / (1024.0 * 1024.0);
    if (!child.waitForFinished(60000) || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0)
        throw failure("did not end cleanly");
    return turn;
}

} // namespace bench
