#pragma once

#include "app/TForm1.h"
#include "app/TForm2.h"
#include "support/Waiting.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

// The main window with its register tabs and its about window, shown over a copy of the demo catalogue in a folder of
// its own, which is the working directory while the window lives.
class DemoWindow {
public:
    ~DemoWindow() { close(); }

    // False when the copy or the window could not be made.
    bool open(const QString &demoFolder) {
        if (!m_dir.isValid())
            return false;
        for (const char *name : {"hunde.db", "daten.db"}) {
            if (!QFile::copy(demoFolder + QLatin1Char('/') + QLatin1String(name), m_dir.filePath(QLatin1String(name))))
                return false;
        }
        m_previousDir = QDir::currentPath();
        QDir::setCurrent(m_dir.path());
        m_form = std::make_unique<hunde::TForm1>(true);
        m_form->setAboutWindow(new hunde::TForm2(m_form.get()));
        m_form->show();
        return QTest::qWaitForWindowExposed(m_form.get(), waitTime());
    }

    void close() {
        m_form.reset();
        if (!m_previousDir.isEmpty())
            QDir::setCurrent(m_previousDir);
        m_previousDir.clear();
    }

    hunde::TForm1 *form() const { return m_form.get(); }

private:
    QTemporaryDir m_dir;
    QString m_previousDir;
    std::unique_ptr<hunde::TForm1> m_form;
};
