/*
 * Computes the rectangles of a parent's children from their design positions. place records a
 * widget with its design rectangle and anchors, further calls add rules to records already there,
 * and setGeometry turns the records into pixels: anchors first, then the rules between neighbours,
 * and only then are the children moved. A new rule or resolution invalidates the layout, so the
 * next pass works with it.
 */
#include "DesignLayout.h"

#include "Design.h"

#include <QWidget>

namespace hunde {

DesignLayout::DesignLayout(QWidget *parent, QSize designSize)
    : QLayout(parent)
    , m_designSize(designSize)
    , m_ppi(design::screenPpi(parent)) {
    setContentsMargins(0, 0, 0, 0);
    setSpacing(0);
}

// Deleting a QWidgetItem leaves its widget alone; the widget belongs to its parent.
DesignLayout::~DesignLayout() {
    for (const Item &item : m_items)
        delete item.item;
}

void DesignLayout::place(QWidget *widget, QRect designRect, Anchors anchors) {
    addChildWidget(widget);
    m_items.push_back({new QWidgetItem(widget), designRect, anchors});
    invalidate();
}

// The widget has to be placed first: without a matching record nothing is stored. The gap is one
// field shared with keepCaptionClear and keepLeftOf, so for the same widget the last call's gap
// counts.
void DesignLayout::keepRightOf(QWidget *widget, QWidget *before, int designGap) {
    for (Item &item : m_items) {
        if (item.item->widget() == widget) {
            item.after = before;
            item.gap = designGap;
        }
    }
    invalidate();
}

void DesignLayout::keepCaptionClear(QWidget *caption, QWidget *field, int designGap) {
    for (Item &item : m_items) {
        if (item.item->widget() == caption) {
            item.field = field;
            item.gap = designGap;
        }
    }
    invalidate();
}

void DesignLayout::growToFitText(QWidget *widget) {
    for (Item &item : m_items) {
        if (item.item->widget() == widget)
            item.growToFit = true;
    }
    invalidate();
}

void DesignLayout::keepLeftOf(QWidget *widget, QWidget *next, int designGap) {
    for (Item &item : m_items) {
        if (item.item->widget() == widget) {
            item.next = next;
            item.gap = designGap;
        }
    }
    invalidate();
}

void DesignLayout::setPpi(double ppi) {
    if (ppi == m_ppi)
        return;
    m_ppi = ppi;
    invalidate();
}

// Without a design rectangle both sizes are 0, so the item gets its size hint at the top left
// corner. The layout owns it from here on.
void DesignLayout::addItem(QLayoutItem *item) {
    m_items.push_back({item, QRect(), Anchors(Left | Top)});
}

QLayoutItem *DesignLayout::itemAt(int index) const {
    return index >= 0 && index < count() ? m_items[size_t(index)].item : nullptr;
}

// The caller owns the returned item. Rules of other records may still name its widget; setGeometry
// skips them once the lookup finds no record for it.
QLayoutItem *DesignLayout::takeAt(int index) {
    if (index < 0 || index >= count())
        return nullptr;
    QLayoutItem *item = m_items[size_t(index)].item;
    m_items.erase(m_items.begin() + index);
    return item;
}

QSize DesignLayout::sizeHint() const {
    return {design::scaled(m_designSize.width(), m_ppi), design::scaled(m_designSize.height(), m_ppi)};
}

namespace {

// One axis: returns {position, length} inside an actual extent.
std::pair<int, int> placeOnAxis(int pos, int length, int designExtent, int extent, bool nearAnchor, bool farAnchor,
                                int hint, double ppi) {
    const int nearDistance = design::scaled(pos, ppi);
    const int scaledLength = length > 0 ? design::scaled(length, ppi) : hint;
    if (length <= 0) {
        // A control that sizes itself keeps the distance of its near edge: its size on screen is not the design's.
        if (farAnchor && !nearAnchor)
            return {extent - design::scaled(designExtent - pos, ppi), scaledLength};
        return {nearDistance, scaledLength};
    }
    // Example at 120 ppi with design extent 1442, position 1300 and length 100: the far distance
    // is 42. In an extent of 1542, a control anchored far only starts at 1542 - 42 - 100 = 1400;
    // anchored at both ends it starts at 1300 and is 200 long.
    const int farDistance = design::scaled(designExtent - pos - length, ppi);
    if (nearAnchor && farAnchor)
        return {nearDistance, qMax(0, extent - nearDistance - farDistance)};
    if (farAnchor && !nearAnchor)
        return {extent - farDistance - scaledLength, scaledLength};
    return {nearDistance, scaledLength};
}

} // namespace

void DesignLayout::setGeometry(const QRect &rect) {
    QLayout::setGeometry(rect);
    // Parallel to m_items, index for index. The rules below change these rectangles in record
    // order, so a rule sees a neighbour recorded later before that neighbour's own rules have run.
    std::vector<QRect> placed;
    placed.reserve(m_items.size());
    for (const Item &item : m_items) {
        // Only a control that sizes itself needs its size hint, and asking costs text measuring on every pass.
        const bool sizesItself = item.design.width() <= 0 || item.design.height() <= 0 || item.growToFit;
        const QSize hint = sizesItself ? item.item->sizeHint() : QSize();
        const auto [x, w] = placeOnAxis(item.design.x(), item.design.width(), m_designSize.width(), rect.width(),
                                        item.anchors & Left, item.anchors & Right, hint.width(), m_ppi);
        const auto [y, h] = placeOnAxis(item.design.y(), item.design.height(), m_designSize.height(), rect.height(),
                                        item.anchors & Top, item.anchors & Bottom, hint.height(), m_ppi);
        QRect r(rect.x() + x, rect.y() + y, w, h);
        if (item.growToFit && hint.width() > r.width()) {
            // QRect::right() is the last pixel inside, hence the + 1: from left 100 and width 50,
            // a hint of 70 gives left 149 + 1 - 70 = 80, and the right edge stays.
            if ((item.anchors & Right) && !(item.anchors & Left))
                r.setLeft(r.right() + 1 - hint.width());
            else
                r.setWidth(hint.width());
        }
        placed.push_back(r);
    }
    auto indexOf = [this](const QWidget *widget) {
        for (size_t i = 0; i < m_items.size(); ++i) {
            if (m_items[i].item->widget() == widget)
                return int(i);
        }
        return -1;
    };
    for (size_t i = 0; i < m_items.size(); ++i) {
        const Item &item = m_items[i];
        const int gap = design::scaled(item.gap, m_ppi);
        if (item.after) {
            const int before = indexOf(item.after);
            if (before >= 0)
                placed[i].moveLeft(qMax(placed[i].left(), placed[size_t(before)].right() + 1 + gap));
        }
        if (item.next) {
            const int next = indexOf(item.next);
            // The left edge stays and the right one gives way; the outer qMax leaves a width of
            // one pixel where there is no room.
            if (next >= 0)
                placed[i].setRight(
                    qMax(placed[i].left(), qMin(placed[i].right(), placed[size_t(next)].left() - 1 - gap)));
        }
        const int field = indexOf(item.field);
        if (field < 0)
            continue;
        QRect &caption = placed[i];
        QRect &named = placed[size_t(field)];
        // Example: caption left 100, hint 80, gap 6 and field left 170 give 16 missing. With a
        // neighbour ending at pixel 89 the bound is 96, so the caption shifts by 4 and the field's
        // left edge moves by the other 12, to 182 = 96 + 80 + 6.
        const int missing = caption.left() + item.item->sizeHint().width() + gap - named.left();
        if (missing <= 0)
            continue;
        // Free space on the caption's left: up to the nearest control on its line, or the parent's edge.
        int leftBound = rect.left();
        for (size_t j = 0; j < placed.size(); ++j) {
            const QRect &other = placed[j];
            if (j != i && other.right() < caption.left() && other.top() <= caption.bottom() &&
                other.bottom() >= caption.top())
                leftBound = qMax(leftBound, other.right() + 1 + gap);
        }
        const int shift = qBound(0, caption.left() - leftBound, missing);
        caption.moveLeft(caption.left() - shift);
        if (missing > shift)
            named.setLeft(qMin(named.right(), named.left() + missing - shift));
    }
    for (size_t i = 0; i < m_items.size(); ++i)
        m_items[i].item->setGeometry(placed[i]);
}

} // namespace hunde
