#pragma once

// What the journal window's benchmarks share: when a list's first rows are drawn, and the
// process's peak memory.

#include <QAbstractItemModel>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QTableView>
#include <QTimer>

// Notes, in milliseconds on `clock`, when the table's viewport has been drawn with at least one
// row in it: taken once that paint is over, since reading the rows is part of drawing them.
class FirstRows : public QObject {
public:
    FirstRows(QTableView& table, const QElapsedTimer& clock)
        : m_table(table)
        , m_clock(clock)
    {
        m_table.viewport()->installEventFilter(this);
    }
    double ms = -1;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && ms < 0 && m_clock.isValid() && m_table.model() &&
            m_table.model()->rowCount() > 0) {
            QTimer::singleShot(0, this, [this] {
                if (ms < 0)
                    ms = m_clock.nsecsElapsed() / 1e6;
            });
        }
        return false;
    }

private:
    QTableView& m_table;
    const QElapsedTimer& m_clock;
};

// The process's peak resident memory (VmHWM), in kilobytes; -1 where it cannot be read.
inline qint64 peakKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').constFirst().toLongLong();
    }
    return -1;
}
