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

DesignLayout::~DesignLayout() {
    for (const Item &item : m_items)
        delete item.item;
}

void DesignLayout::place(QWidget *widget, QRect designRect, Anchors anchors) {
    addChildWidget(widget);
    m_items.push_back({new QWidgetItem(widget), designRect, anchors});
    invalidate();
}

void DesignLayout::keepRightOf(QWidget *widget, QWidget *before, int designGap) {
    for (Item &item : m_items) {
        if (item.item->widget() == widget) {
            item.after = before;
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

void DesignLayout::addItem(QLayoutItem *item) {
    m_items.push_back({item, QRect(), Anchors(Left | Top)});
}

QLayoutItem *DesignLayout::itemAt(int index) const {
    return index >= 0 && index < count() ? m_items[size_t(index)].item : nullptr;
}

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
    const int farDistance = design::scaled(designExtent - pos - length, ppi);
    const int scaledLength = length > 0 ? design::scaled(length, ppi) : hint;
    if (nearAnchor && farAnchor && length > 0)
        return {nearDistance, qMax(0, extent - nearDistance - farDistance)};
    if (farAnchor && !nearAnchor)
        return {extent - farDistance - scaledLength, scaledLength};
    return {nearDistance, scaledLength};
}

} // namespace

void DesignLayout::setGeometry(const QRect &rect) {
    QLayout::setGeometry(rect);
    for (const Item &item : m_items) {
        const QSize hint = item.item->sizeHint();
        const auto [x, w] = placeOnAxis(item.design.x(), item.design.width(), m_designSize.width(), rect.width(),
                                        item.anchors & Left, item.anchors & Right, hint.width(), m_ppi);
        const auto [y, h] = placeOnAxis(item.design.y(), item.design.height(), m_designSize.height(), rect.height(),
                                        item.anchors & Top, item.anchors & Bottom, hint.height(), m_ppi);
        QRect placed(rect.x() + x, rect.y() + y, w, h);
        if (item.after)
            placed.moveLeft(qMax(placed.left(), item.after->geometry().right() + 1 + design::scaled(item.gap, m_ppi)));
        item.item->setGeometry(placed);
    }
}

} // namespace hunde
