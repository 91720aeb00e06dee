#include "DemoWindow.h"
#include "app/Application.h"
#include "app/TForm1.h"
#include "app/TForm2.h"
#include "support/Waiting.h"
#include "widgets/DBGrid.h"
#include "widgets/Design.h"

#include <QAbstractButton>
#include <QHeaderView>
#include <QLabel>
#include <QMenuBar>
#include <QScreen>
#include <QTabWidget>
#include <QTextEdit>
#include <QtTest>

using namespace hunde;

// The windows on a screen of the resolution this run is given (CTest runs it at 96, 120, 144 and 192 pixels per inch,
// with Qt's own high-DPI scaling off): their sizes, positions and column widths, and on every page that no caption
// overlaps its field and no text is cut off, with the demo catalogue in the window.
class TestResolutions : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void windowsAndColumns();
    void pagesKeepTextsWholeAndApart_data();
    void pagesKeepTextsWholeAndApart();

private:
    int ppi() const { return qRound(QGuiApplication::primaryScreen()->logicalDotsPerInch()); }

    DemoWindow m_window;
    TForm1 *m_form = nullptr;
};

void TestResolutions::initTestCase() {
    QVERIFY(m_window.open(QStringLiteral(DEMO_PATH)));
    m_form = m_window.form();
}

void TestResolutions::cleanupTestCase() {
    m_form = nullptr;
    m_window.close();
}

void TestResolutions::init() {
    QVERIFY2(QList<int>({96, 120, 144, 192}).contains(ppi()), qPrintable(QString::number(ppi())));
}

void TestResolutions::windowsAndColumns() {
    struct Expected {
        QSize window;
        int pageTop = 0;      // the page control's distance to the client area's top
        int pageRightGap = 0; // and to its right edge
        QList<int> breedColumns;
        QSize about;
        QRect memo;
    };
    // Design values times ppi / 120, halves to the even neighbour: nothing changes at 120, 192 is 1.6 times.
    const QMap<int, Expected> expected{
        {96, {{1174, 662}, 6, 14, {40, 40, 200, 54, 45}, {332, 283}, {26, 25, 282, 231}}},
        {120, {{1468, 828}, 8, 18, {50, 50, 250, 68, 56}, {415, 354}, {32, 31, 352, 289}}},
        {144, {{1762, 994}, 10, 22, {60, 60, 300, 82, 67}, {498, 425}, {38, 37, 422, 347}}},
        {192, {{2349, 1325}, 13, 29, {80, 80, 400, 109, 90}, {664, 566}, {51, 50, 563, 462}}},
    };
    const Expected &e = expected[ppi()];

    QCOMPARE(m_form->size(), e.window);
    QWidget *client = m_form->centralWidget();
    const QRect pages = m_form->PageControl1->geometry();
    QCOMPARE(pages.topLeft(), QPoint(0, e.pageTop));
    QCOMPARE(client->width() - pages.right() - 1, e.pageRightGap);
    QCOMPARE(client->height() - pages.bottom() - 1, 0);

    auto *grid = m_form->findChild<DBGrid *>(QStringLiteral("DBGrid1"));
    QList<int> widths;
    for (int c = 0; c < 5; ++c)
        widths << grid->columnWidthOf(c);
    QCOMPARE(widths, e.breedColumns);
    // The register grids follow the same rule with their own design widths.
    for (const char *name : {"DBGridRichter", "DBGrid2"}) {
        auto *registerGrid = m_form->findChild<DBGrid *>(QLatin1String(name));
        QVERIFY2(registerGrid, name);
        for (int c = 0; c < int(registerGrid->gridColumns().size()); ++c)
            QCOMPARE(registerGrid->columnWidthOf(c), design::scaled(registerGrid->gridColumns()[c].width, ppi()));
    }

    auto *about = m_form->findChild<TForm2 *>(QStringLiteral("Form2"));
    QCOMPARE(about->size(), e.about);
    about->show();
    QVERIFY(QTest::qWaitForWindowExposed(about, waitTime()));
    const QRect memo = about->Memo1->geometry();
    about->hide();
    QCOMPARE(about->size(), e.about);
    QCOMPARE(memo, e.memo);
}

void TestResolutions::pagesKeepTextsWholeAndApart_data() {
    QTest::addColumn<QString>("window");
    QTest::addColumn<int>("page");
    QTest::newRow("Rassen") << "Form1" << 1;
    QTest::newRow("Richter") << "Form1" << 2;
    QTest::newRow("Adressen") << "Form1" << 3;
    QTest::newRow("about window") << "Form2" << -1;
}

void TestResolutions::pagesKeepTextsWholeAndApart() {
    QFETCH(QString, window);
    QFETCH(int, page);

    QWidget *root = nullptr;
    if (page >= 0) {
        m_form->PageControl1->setCurrentIndex(page);
        root = m_form->PageControl1->widget(page);
    } else {
        root = m_form->findChild<TForm2 *>(QStringLiteral("Form2"));
        root->show();
        QVERIFY(QTest::qWaitForWindowExposed(root, waitTime()));
    }
    QVERIFY(root->isVisible());
    // The breed count is set after the list's first paint; the layout follows it in the next turn of the loop.
    root->grab();
    QVERIFY(settle());

    QStringList faults;
    const auto name = [](const QWidget *w) {
        return w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName();
    };
    const QList<QWidget *> widgets = root->findChildren<QWidget *>();
    for (QWidget *w : widgets) {
        if (!w->isVisible() || w->isWindow())
            continue;
        // Text cut off: a caption, a button's or a check box's text needs its whole width and height.
        QSize needs;
        if (auto *label = qobject_cast<QLabel *>(w); label && !label->text().isEmpty())
            needs = label->fontMetrics().size(Qt::TextShowMnemonic, label->text()) +
                    QSize(2 * label->margin() + label->frameWidth() * 2, 0);
        else if (auto *button = qobject_cast<QAbstractButton *>(w); button && !button->text().isEmpty())
            needs = button->sizeHint();
        if (needs.isValid() && (w->width() < needs.width() || w->height() < w->fontMetrics().height()))
            faults << QStringLiteral("%1 cut: %2x%3 for %4x%5")
                          .arg(name(w))
                          .arg(w->width())
                          .arg(w->height())
                          .arg(needs.width())
                          .arg(needs.height());
        // A caption or button that reaches past its parent's edge is cut by it. (The address fields reach past
        // their panel's right edge by design, and are cut there on purpose.)
        if (needs.isValid() && !w->parentWidget()->rect().contains(w->geometry()))
            faults << QStringLiteral("%1 outside its parent").arg(name(w));
    }
    // No two controls side by side overlap: a caption and its field, a button and its neighbour.
    for (QWidget *parent : QList<QWidget *>{root} + widgets) {
        QList<QWidget *> children;
        for (QWidget *child : parent->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
            if (child->isVisible() && !child->isWindow())
                children << child;
        }
        for (int i = 0; i < children.size(); ++i) {
            for (int j = i + 1; j < children.size(); ++j) {
                if (children[i]->geometry().intersects(children[j]->geometry()))
                    faults << QStringLiteral("%1 overlaps %2").arg(name(children[i]), name(children[j]));
            }
        }
    }
    if (page < 0)
        root->hide();
    QVERIFY2(faults.isEmpty(),
             qPrintable(QStringLiteral("at %1 ppi: ").arg(ppi()) + faults.join(QStringLiteral("; "))));
}

int main(int argc, char **argv) {
    hunde::Application app(argc, argv);
    TestResolutions test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_resolutions.moc"
