/*
 * Draws and runs a row of tool buttons that move through, edit and refresh the query behind a data
 * source. A click goes through a guarded call into the matching query method. The query's state
 * signal comes back to set which buttons are enabled, so no click handler touches the enabling
 * itself. A failed click marks its button as stopped, and an event filter on the buttons lifts
 * that mark at the next mouse press. The icons are painted in code from shapes on a unit square
 * and cached per button, mode and colour.
 */
#include "DBNavigator.h"

#include "Confirm.h"
#include "data/DataSource.h"
#include "data/Guard.h"
#include "data/Query.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>

namespace hunde {

namespace {

// Each button's object name.
constexpr std::array<const char *, DBNavigator::ButtonCount> ButtonNames{
    "First", "Prior", "Next", "Last", "Insert", "Delete", "Edit", "Post", "Cancel", "Refresh"};
// The buttons show only glyphs: these words are what a screen reader says and what the tip shows.
constexpr std::array<const char *, DBNavigator::ButtonCount> ButtonDescriptions{
    "Erster Datensatz",  "Vorheriger Datensatz", "Nächster Datensatz",   "Letzter Datensatz",    "Datensatz einfügen",
    "Datensatz löschen", "Datensatz bearbeiten", "Änderungen speichern", "Änderungen verwerfen", "Daten aktualisieren"};

// The glyphs are drawn rather than shipped, so they stay sharp at every resolution.
void drawGlyph(QPainter &p, DBNavigator::Button which, const QRectF &r) {
    const double w = r.width();
    const double h = r.height();
    // Maps fractions of the cell to painter coordinates, so that a glyph scales with its
    // rectangle: in a 64 by 64 cell, at(0.5, 0.25) is the point (32, 16).
    auto at = [&](double x, double y) { return QPointF(r.left() + x * w, r.top() + y * h); };
    // x0 is the left edge and x1 the right edge whichever way the triangle points; the flag only
    // decides which of them carries the tip.
    auto triangle = [&](bool pointsLeft, double x0, double x1) {
        QPainterPath path;
        if (pointsLeft) {
            path.moveTo(at(x0, 0.5));
            path.lineTo(at(x1, 0.2));
            path.lineTo(at(x1, 0.8));
        } else {
            path.moveTo(at(x1, 0.5));
            path.lineTo(at(x0, 0.2));
            path.lineTo(at(x0, 0.8));
        }
        path.closeSubpath();
        p.fillPath(path, p.pen().color());
    };
    auto bar = [&](double x) { p.fillRect(QRectF(at(x, 0.2), at(x + 0.1, 0.8)), p.pen().color()); };

    switch (which) {
    case DBNavigator::First:
        bar(0.22);
        triangle(true, 0.35, 0.75);
        break;
    case DBNavigator::Prior:
        triangle(true, 0.3, 0.7);
        break;
    case DBNavigator::Next:
        triangle(false, 0.3, 0.7);
        break;
    case DBNavigator::Last:
        triangle(false, 0.25, 0.65);
        bar(0.68);
        break;
    case DBNavigator::Insert:
        p.fillRect(QRectF(at(0.45, 0.2), at(0.55, 0.8)), p.pen().color());
        p.fillRect(QRectF(at(0.2, 0.45), at(0.8, 0.55)), p.pen().color());
        break;
    case DBNavigator::Delete:
        p.fillRect(QRectF(at(0.2, 0.45), at(0.8, 0.55)), p.pen().color());
        break;
    case DBNavigator::Edit: {
        QPainterPath path;
        path.moveTo(at(0.5, 0.25));
        path.lineTo(at(0.8, 0.7));
        path.lineTo(at(0.2, 0.7));
        path.closeSubpath();
        p.fillPath(path, p.pen().color());
        break;
    }
    case DBNavigator::Post: {
        QPen pen = p.pen();
        // The stroke is a share of the cell like the coordinates, 6.4 units wide in a 64-unit
        // cell; a fixed width would look thin or heavy at other sizes.
        pen.setWidthF(w * 0.1);
        p.setPen(pen);
        p.drawPolyline(QPolygonF({at(0.2, 0.5), at(0.42, 0.72), at(0.8, 0.28)}));
        break;
    }
    case DBNavigator::Cancel: {
        QPen pen = p.pen();
        pen.setWidthF(w * 0.1);
        p.setPen(pen);
        p.drawLine(at(0.25, 0.25), at(0.75, 0.75));
        p.drawLine(at(0.75, 0.25), at(0.25, 0.75));
        break;
    }
    case DBNavigator::Refresh: {
        QPen pen = p.pen();
        pen.setWidthF(w * 0.09);
        p.setPen(pen);
        // Angles are in sixteenths of a degree and run counter-clockwise from three o'clock: the
        // arc starts at the top and covers three quarters, leaving the upper right open. The head
        // below sits on that starting point, (0.5, 0.22), and points right into the gap.
        p.drawArc(QRectF(at(0.22, 0.22), at(0.78, 0.78)), 90 * 16, 270 * 16);
        QPainterPath head;
        head.moveTo(at(0.5, 0.08));
        head.lineTo(at(0.68, 0.22));
        head.lineTo(at(0.5, 0.36));
        head.closeSubpath();
        p.fillPath(head, pen.color());
        break;
    }
    case DBNavigator::ButtonCount:
        break;
    }
}

// Every navigator of a window shows the same glyphs: each is drawn once per colour and kept. Images rather than
// pixmaps, so that what is kept needs no window system when the program ends.
QImage glyphImage(DBNavigator::Button which, QIcon::Mode mode, const QColor &color) {
    // Shared by all navigators and not locked, so calls have to stay on one thread.
    static QHash<quint64, QImage> drawn;
    // The colour fills the low 32 bits, the mode starts at bit 32 and the button at bit 40, so the
    // parts cannot overlap as long as the mode stays below 256.
    const quint64 key = quint64(which) << 40 | quint64(mode) << 32 | color.rgba();
    if (const auto found = drawn.constFind(key); found != drawn.cend())
        return *found;
    QImage image(64, 64, QImage::Format_ARGB32_Premultiplied);
    // A new image holds undefined pixels, and the glyph covers only part of them.
    image.fill(Qt::transparent);
    {
        // The inner scope ends the painter before the image is copied into the cache and returned.
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(color);
        drawGlyph(p, which, QRectF(0, 0, 64, 64));
    }
    drawn.insert(key, image);
    return image;
}

QIcon glyphIcon(DBNavigator::Button which, const QPalette &palette) {
    QIcon icon;
    for (auto [mode, group] : {std::pair{QIcon::Normal, QPalette::Active}, {QIcon::Disabled, QPalette::Disabled}}) {
        QColor color = palette.color(group, QPalette::ButtonText);
        // Only the normal mode is tinted; a disabled glyph keeps the palette's disabled text
        // colour, so it does not look clickable. The last of these tests relies on the four moving
        // buttons coming first in the enumeration.
        if (mode == QIcon::Normal && (which == DBNavigator::Delete || which == DBNavigator::Cancel))
            color = QColor(0xb0, 0x20, 0x20);
        else if (mode == QIcon::Normal && which == DBNavigator::Post)
            color = QColor(0x20, 0x80, 0x20);
        else if (mode == QIcon::Normal && which <= DBNavigator::Last)
            color = QColor(0x20, 0x40, 0x90);
        icon.addPixmap(QPixmap::fromImage(glyphImage(which, mode, color)), mode);
    }
    return icon;
}

} // namespace

// Creates the buttons in enumeration order, so one index serves names, descriptions, buttons and
// stop marks alike. They start disabled because there is no query yet; setDataSource brings them
// to their real state.
DBNavigator::DBNavigator(QWidget *parent)
    : QWidget(parent) {
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (int i = 0; i < ButtonCount; ++i) {
        const auto which = Button(i);
        auto *button = new QToolButton(this);
        button->setObjectName(QLatin1String(ButtonNames[size_t(i)]));
        button->setAccessibleName(QString::fromUtf8(ButtonDescriptions[size_t(i)]));
        button->setToolTip(button->accessibleName());
        button->setIcon(glyphIcon(which, palette()));
        // A click leaves the keyboard focus where it was, so pressing a button here does not count
        // as leaving a grid or an editor.
        button->setFocusPolicy(Qt::NoFocus);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        // Only the single steps repeat while held; repeating an insertion or deletion would change
        // row after row.
        button->setAutoRepeat(which == Prior || which == Next);
        button->setEnabled(false);
        connect(button, &QToolButton::clicked, this, [this, which, button] {
            // A held button repeats its click while the failure's dialog holds the mouse release: after a failure it
            // clicks no more until it is pressed again, so one failure shows one dialog and nothing walks on after it.
            if (m_stopped[size_t(which)] || !guarded([&] { clicked(which); })) {
                m_stopped[size_t(which)] = true;
                button->setDown(false);
            }
        });
        button->installEventFilter(this);
        layout->addWidget(button, 1);
        m_buttons[size_t(i)] = button;
    }
}

// Runs before the button sees the press, so the mark is gone by the time the click follows. The
// second press of a quick pair arrives as a double click instead of a press, hence both types. The
// event itself is passed on for the button to handle.
bool DBNavigator::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick) {
        for (size_t i = 0; i < m_buttons.size(); ++i) {
            if (m_buttons[i] == watched)
                m_stopped[i] = false;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void DBNavigator::setDataSource(DataSource *source) {
    // Must come before m_source is replaced, while the old query can still be reached. It also
    // keeps setting the same source twice from connecting the signal twice.
    if (m_source && m_source->query())
        disconnect(m_source->query(), nullptr, this, nullptr);
    m_source = source;
    if (m_source && m_source->query())
        connect(m_source->query(), &Query::stateChanged, this, &DBNavigator::updateButtons);
    updateButtons();
}

// Without an open query both ends count as reached and nothing can be modified, so every button is
// disabled. The query is dereferenced only behind the open test, which makes a null source or
// query harmless here.
void DBNavigator::updateButtons() {
    const Query *q = m_source ? m_source->query() : nullptr;
    const bool open = q && q->isOpen();
    const bool atBeginning = !open || q->isBof();
    const bool atEnd = !open || q->isEof();
    // A read-only query never changes rows, so its editing buttons stay disabled.
    const bool canModify = open && q->canModify();
    // Edit needs this to be false, Post and Cancel need it to be true, so Edit is never enabled
    // together with them.
    const bool editing = canModify && q->isEditing();
    m_buttons[First]->setEnabled(!atBeginning);
    m_buttons[Prior]->setEnabled(!atBeginning);
    m_buttons[Next]->setEnabled(!atEnd);
    m_buttons[Last]->setEnabled(!atEnd);
    m_buttons[Insert]->setEnabled(canModify);
    m_buttons[Delete]->setEnabled(canModify && !q->isEmpty());
    m_buttons[Edit]->setEnabled(canModify && !editing);
    m_buttons[Post]->setEnabled(editing);
    m_buttons[Cancel]->setEnabled(editing);
    m_buttons[Refresh]->setEnabled(canModify);
}

// Fetches the query anew for each click and does nothing without one. Failures are not handled
// here but left to the guarded call in the click handler, which needs them to stop a held button.
void DBNavigator::clicked(Button which) {
    Query *q = m_source ? m_source->query() : nullptr;
    if (!q)
        return;
    switch (which) {
    case First:
        q->first();
        break;
    case Prior:
        q->prior();
        break;
    case Next:
        q->next();
        break;
    case Last:
        q->last();
        break;
    case Insert:
        q->insert();
        break;
    case Delete:
        // The order matters: the user is asked only when there is a row that can be deleted, and
        // declining leaves the query untouched.
        if (q->canModify() && !q->isEmpty() && confirmDelete(this))
            q->deleteRecord();
        break;
    case Edit:
        q->edit();
        break;
    case Post:
        q->post();
        break;
    case Cancel:
        q->cancel();
        break;
    case Refresh:
        q->refresh();
        break;
    case ButtonCount:
        break;
    }
}

} // namespace hunde
