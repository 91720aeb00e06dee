#pragma once

// Event filters that tell what a widget has drawn, for waiting until a frame shows what was asked for.

#include <QEvent>
#include <QLabel>
#include <QMetaObject>
#include <QObject>
#include <QString>
#include <QWidget>

#include <functional>
#include <utility>

namespace bench {

// Records whether a label was drawn showing a given text.
class TextPainted : public QObject {
public:
    TextPainted(QLabel *label, QString text)
        : QObject(label)
        , m_label(label)
        , m_text(std::move(text)) {
        label->installEventFilter(this);
    }
    bool painted() const { return m_painted; }

protected:
    bool eventFilter(QObject *, QEvent *event) override {
        if (event->type() == QEvent::Paint && m_label->text() == m_text)
            m_painted = true;
        return false;
    }

private:
    QLabel *m_label;
    QString m_text;
    bool m_painted = false;
};

// Records whether a widget was drawn while a condition held, such as a picture being there to draw.
class PaintedWith : public QObject {
public:
    PaintedWith(QWidget *widget, std::function<bool()> condition)
        : QObject(widget)
        , m_condition(std::move(condition)) {
        widget->installEventFilter(this);
    }
    bool painted() const { return m_painted; }

protected:
    bool eventFilter(QObject *, QEvent *event) override {
        if (event->type() == QEvent::Paint && !m_painted && m_condition())
            m_painted = true;
        return false;
    }

private:
    std::function<bool()> m_condition;
    bool m_painted = false;
};

// Calls back from the event loop after each frame that drew one of the watched widgets.
class AfterPaint : public QObject {
public:
    AfterPaint(QObject *parent, std::function<void()> then)
        : QObject(parent)
        , m_then(std::move(then)) {}
    void watch(QWidget *widget) { widget->installEventFilter(this); }

protected:
    bool eventFilter(QObject *, QEvent *event) override {
        if (event->type() == QEvent::Paint)
            QMetaObject::invokeMethod(this, m_then, Qt::QueuedConnection);
        return false;
    }

private:
    std::function<void()> m_then;
};

} // namespace bench
