/*
 * Checks the layout arithmetic that turns design coordinates, drawn for 120 ppi, into widget
 * geometry. The table-driven tests take their rows from the slot with the same name plus _data.
 * The layout tests build a parent of a known design size, place children, set the ppi and then
 * call setGeometry directly, so no window has to be shown and no event loop has to run. They then
 * compare geometries that can be worked out by hand from the design numbers.
 */
#include "widgets/Design.h"
#include "widgets/DesignLayout.h"

#include <QLabel>
#include <QWidget>
#include <QtTest>

using hunde::DesignLayout;

class TestDesign : public QObject {
    Q_OBJECT
private slots:
    // QtTest pairs slots by name: scaled_data fills the table, then scaled runs once per row.
    // Renaming one half of a pair breaks the link, and QFETCH then finds no data.
    void scaled_data();
    void scaled();
    void anchors_data();
    void anchors();
    void selfSizedControlAnchoredAtTheBottom();
    void wideCaptionsAndTextsKeepClear_data();
    void wideCaptionsAndTextsKeepClear();
    void offscreenScreenIsRead();
};

void TestDesign::scaled_data() {
    QTest::addColumn<int>("design");
    QTest::addColumn<double>("ppi");
    QTest::addColumn<int>("expected");

    // The main window and the breed list's columns on a 96 ppi screen.
    QTest::newRow("window width 96") << 1468 << 96.0 << 1174;
    // The factor is ppi / 120, so 828 * 96 / 120 = 662.4, which rounds to 662.
    QTest::newRow("window height 96") << 828 << 96.0 << 662;
    QTest::newRow("Nr. 96") << 50 << 96.0 << 40;
    QTest::newRow("Rasse 96") << 250 << 96.0 << 200;
    QTest::newRow("Rasse max 96") << 280 << 96.0 << 224;
    QTest::newRow("FCI 96 rounds down") << 68 << 96.0 << 54;
    QTest::newRow("Kuerzel 96 rounds up") << 56 << 96.0 << 45;
    QTest::newRow("120 unchanged") << 1468 << 120.0 << 1468;
    QTest::newRow("odd value at 120") << 37 << 120.0 << 37;
    QTest::newRow("144 is 1.2 times") << 250 << 144.0 << 300;
    QTest::newRow("144 window width") << 1468 << 144.0 << 1762;
    // 68 * 1.2 = 81.6 rounds up here, while the same 68 at 96 ppi gives 54.4 and rounds down.
    QTest::newRow("144 FCI") << 68 << 144.0 << 82;
    // Halves go to the even neighbour.
    QTest::newRow("1.5 to 2") << 3 << 60.0 << 2;
    QTest::newRow("2.5 to 2") << 5 << 60.0 << 2;
    QTest::newRow("3.5 to 4") << 7 << 60.0 << 4;
    // Negative values also go to the nearest integer: -12 * 0.8 = -9.6 becomes -10, where
    // truncation would give -9.
    QTest::newRow("negative") << -12 << 96.0 << -10;
}

void TestDesign::scaled() {
    QFETCH(int, design);
    QFETCH(double, ppi);
    QFETCH(int, expected);
    QCOMPARE(hunde::design::scaled(design, ppi), expected);
}

void TestDesign::anchors_data() {
    QTest::addColumn<int>("anchors");
    QTest::addColumn<double>("ppi");
    QTest::addColumn<QSize>("parentSize");
    QTest::addColumn<QRect>("expected");

    // A control at 100, 50, 200 x 100 in a 1000 x 500 design parent.
    const int lt = DesignLayout::Left | DesignLayout::Top;
    // The flags combine to plain ints, because the table column is an int; anchors() converts them
    // back to DesignLayout::Anchors.
    const int all = lt | DesignLayout::Right | DesignLayout::Bottom;
    QTest::newRow("design size") << lt << 120.0 << QSize(1000, 500) << QRect(100, 50, 200, 100);
    QTest::newRow("left top ignores growth") << lt << 120.0 << QSize(1200, 700) << QRect(100, 50, 200, 100);
    // The parent is 200 wider and 200 higher than designed. With both opposite sides anchored the
    // control absorbs that growth: 200 + 200 = 400 wide and 100 + 200 = 300 high.
    QTest::newRow("all sides stretch") << all << 120.0 << QSize(1200, 700) << QRect(100, 50, 400, 300);
    // Without Left the width stays fixed and the whole growth goes into the position: 100 + 200 =
    // 300.
    QTest::newRow("right only moves") << int(DesignLayout::Right | DesignLayout::Top) << 120.0 << QSize(1200, 500)
                                      << QRect(300, 50, 200, 100);
    QTest::newRow("bottom only moves") << int(DesignLayout::Left | DesignLayout::Bottom) << 120.0 << QSize(1000, 600)
                                       << QRect(100, 150, 200, 100);
    QTest::newRow("top and bottom grow height")
        << int(lt | DesignLayout::Bottom) << 120.0 << QSize(1000, 600) << QRect(100, 50, 200, 200);
    // At 96 ppi distances and sizes are 0.8 times, and a stretched control keeps its scaled distances.
    QTest::newRow("scaled") << lt << 96.0 << QSize(800, 400) << QRect(80, 40, 160, 80);
    // The right distance is 1000 - 300 = 700 by design and 560 at 96 ppi, so the width is 900 - 80
    // - 560 = 260. The height stays 80 because 400 is exactly the scaled design height.
    QTest::newRow("scaled stretch") << all << 96.0 << QSize(900, 400) << QRect(80, 40, 260, 80);
}

void TestDesign::anchors() {
    QFETCH(int, anchors);
    QFETCH(double, ppi);
    QFETCH(QSize, parentSize);
    QFETCH(QRect, expected);

    QWidget parent;
    auto *layout = new DesignLayout(&parent, QSize(1000, 500));
    auto *child = new QWidget;
    layout->place(child, QRect(100, 50, 200, 100), DesignLayout::Anchors(anchors));
    layout->setPpi(ppi);
    // The geometry comes last, after the ppi and the placement it is computed from.
    layout->setGeometry(QRect(QPoint(0, 0), parentSize));
    QCOMPARE(child->geometry(), expected);
}

void TestDesign::selfSizedControlAnchoredAtTheBottom() {
    // A label sizes itself: whatever its height on screen, its top keeps the design distance to the bottom edge.
    QWidget parent;
    auto *layout = new DesignLayout(&parent, QSize(1000, 500));
    auto *label = new QLabel(QStringLiteral("Anzahl"));
    // The zero size leaves width and height to the label. The design top of 450 lies 50 above the
    // bottom edge of the 500 high parent.
    layout->place(label, QRect(100, 450, 0, 0), DesignLayout::Anchors(DesignLayout::Left | DesignLayout::Bottom));
    layout->setPpi(120);
    layout->setGeometry(QRect(0, 0, 1000, 600));
    // Only the corner is compared, since the label's size depends on the font. The expected top is
    // 600 - 50 = 550.
    QCOMPARE(label->geometry().topLeft(), QPoint(100, 550));
}

void TestDesign::wideCaptionsAndTextsKeepClear_data() {
    QTest::addColumn<int>("captionWidth"); // what the screen's font needs for the caption
    QTest::addColumn<int>("buttonWidth");  // and for the button's text
    QTest::addColumn<QRect>("caption");
    QTest::addColumn<QRect>("field");
    QTest::addColumn<QRect>("button");

    // Design: a box to 90, a caption at 200 naming a field at 300..500, a right-anchored button at 700..800.
    QTest::newRow("fits the design") << 80 << 100 << QRect(200, 10, 80, 20) << QRect(300, 10, 200, 20)
                                     << QRect(700, 10, 100, 20);
    // The caption must end 10 before the field at 300, so 150 wide means a left edge of 300 - 10 -
    // 150 = 140.
    QTest::newRow("caption moves left") << 150 << 100 << QRect(140, 10, 150, 20) << QRect(300, 10, 200, 20)
                                        << QRect(700, 10, 100, 20);
    // Ending at 290 would put the left edge at 30, on top of the box that ends at 90. The caption
    // stops at 90 + 10 = 100 and ends at 360, so the field starts at 370 and keeps its right edge
    // at 500.
    QTest::newRow("caption meets its neighbour, the field gives room")
        << 260 << 100 << QRect(100, 10, 260, 20) << QRect(370, 10, 130, 20) << QRect(700, 10, 100, 20);
    // The right edge stays at 800, so the button starts at 800 - 350 = 450 and the field has to
    // end at 440.
    QTest::newRow("button grows to the left, the field ends before it")
        << 80 << 350 << QRect(200, 10, 80, 20) << QRect(300, 10, 140, 20) << QRect(450, 10, 350, 20);
}

void TestDesign::wideCaptionsAndTextsKeepClear() {
    QFETCH(int, captionWidth);
    QFETCH(int, buttonWidth);
    QFETCH(QRect, caption);
    QFETCH(QRect, field);
    QFETCH(QRect, button);

    // Widgets whose size hint is what the screen's font asks for.
    struct Sized : QWidget {
        QSize hint;
        QSize sizeHint() const override { return hint; }
    };
    auto sized = [](int width) {
        auto *w = new Sized;
        w->hint = QSize(width, 20);
        return w;
    };
    QWidget parent;
    auto *layout = new DesignLayout(&parent, QSize(1000, 100));
    auto *box = sized(10);
    auto *captionWidget = sized(captionWidth);
    // A hint of 10 against a design width of 200: the expected rows show that a placed width is
    // not replaced by the hint.
    auto *fieldWidget = sized(10);
    auto *buttonWidget = sized(buttonWidth);
    using A = DesignLayout::Anchor;
    layout->place(box, QRect(10, 10, 80, 20));
    layout->place(fieldWidget, QRect(300, 10, 200, 20));
    // Width 0 lets the caption take its width from the hint, while the height stays at the
    // designed 20.
    layout->place(captionWidget, QRect(200, 10, 0, 20));
    layout->place(buttonWidget, QRect(700, 10, 100, 20), A::Top | A::Right);
    // The three rules are registered after the widgets they refer to have been placed. The 10 is
    // the gap kept between neighbours.
    layout->keepCaptionClear(captionWidget, fieldWidget, 10);
    layout->growToFitText(buttonWidget);
    layout->keepLeftOf(fieldWidget, buttonWidget, 10);
    // At 120 ppi, with the parent at its design size, neither scaling nor anchoring moves
    // anything, so a deviation from the design comes from the three rules alone.
    layout->setPpi(120);
    layout->setGeometry(QRect(0, 0, 1000, 100));
    QCOMPARE(captionWidget->geometry(), caption);
    QCOMPARE(fieldWidget->geometry(), field);
    QCOMPARE(buttonWidget->geometry(), button);
}

void TestDesign::offscreenScreenIsRead() {
    // Headless runs report 96 logical dots per inch; a widget there gets the 96 ppi sizes.
    QWidget widget;
    QCOMPARE(hunde::design::screenPpi(&widget), 96.0);
}

QTEST_MAIN(TestDesign)
#include "tst_design.moc"
