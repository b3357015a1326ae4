/*
 * A single-shot timer runs out after the idle time and emits idle(), while a filter on the
 * application object sees the events of all its windows and restarts the count on input. Input
 * alone never starts a stopped count, and neither does the timer once it has run out: only start()
 * does.
 */
#include "ui/journal/IdleLock.h"

#include <QCoreApplication>
#include <QEvent>

IdleLock::IdleLock(std::chrono::milliseconds idle, QObject* parent)
    : QObject(parent)
{
    m_timer.setSingleShot(true);
    m_timer.setInterval(idle);
    connect(&m_timer, &QTimer::timeout, this, &IdleLock::idle);
    // The application object must exist before an IdleLock is made.
    QCoreApplication::instance()->installEventFilter(this);
}

IdleLock::~IdleLock()
{
    // The application may already be gone when this is destroyed.
    if (QCoreApplication* app = QCoreApplication::instance())
        app->removeEventFilter(this);
}

void IdleLock::start()
{
    m_timer.start();
}

void IdleLock::stop()
{
    m_timer.stop();
}

bool IdleLock::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::MouseButtonPress:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::TouchBegin:
    case QEvent::TabletPress:
        if (m_timer.isActive())
            m_timer.start();
        break;
    default:
        break;
    }
    // The event is watched, not consumed, so it still reaches its window.
    return QObject::eventFilter(watched, event);
}
