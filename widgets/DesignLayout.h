#pragma once

#include <QLayout>
#include <QRect>
#include <vector>

namespace hunde {

// Places children at design positions (120 pixels per inch), scaled to the screen, and keeps each at its design
// distance to the edges it is anchored to when the parent is resized: anchored left and right it stretches, anchored
// right only it moves. Sizes of controls that size themselves come from their size hints.
class DesignLayout final : public QLayout {
    Q_OBJECT
public:
    enum Anchor { Left = 1, Top = 2, Right = 4, Bottom = 8 };
    Q_DECLARE_FLAGS(Anchors, Anchor)

    // designSize: the parent's client size in the design, which the right and bottom distances refer to.
    DesignLayout(QWidget *parent, QSize designSize);
    ~DesignLayout() override;

    // Sizes of 0 mean the control sizes itself.
    void place(QWidget *widget, QRect designRect, Anchors anchors = Anchors(Left | Top));
    // Keeps a placed widget at least designGap units right of another placed one, which its design position alone
    // does not ensure where the screen's font is wider than the design's (a caption and its value would touch).
    void keepRightOf(QWidget *widget, QWidget *before, int designGap);
    // A caption placed left of its field: where the screen's font makes the caption wider than the design's room, the
    // caption moves left into free space, and the field gives up the rest of the room from its left edge. A button or
    // check box whose text does not fit grows the same way, towards the side it is not anchored to.
    void keepCaptionClear(QWidget *caption, QWidget *field, int designGap);
    void growToFitText(QWidget *widget);
    // Ends a placed widget at least designGap units left of another placed one (one that grew to fit its text).
    void keepLeftOf(QWidget *widget, QWidget *next, int designGap);
    void setPpi(double ppi);
    double ppi() const { return m_ppi; }

    void addItem(QLayoutItem *item) override;
    QLayoutItem *itemAt(int index) const override;
    QLayoutItem *takeAt(int index) override;
    int count() const override { return int(m_items.size()); }
    QSize sizeHint() const override;
    QSize minimumSize() const override { return {0, 0}; }
    void setGeometry(const QRect &rect) override;

private:
    struct Item {
        QLayoutItem *item = nullptr;
        QRect design;
        Anchors anchors;
        QWidget *after = nullptr;
        int gap = 0;
        QWidget *field = nullptr; // set on a caption: the field it names
        QWidget *next = nullptr;
        bool growToFit = false;
    };
    std::vector<Item> m_items;
    QSize m_designSize;
    double m_ppi;
};

} // namespace hunde

Q_DECLARE_OPERATORS_FOR_FLAGS(hunde::DesignLayout::Anchors)
