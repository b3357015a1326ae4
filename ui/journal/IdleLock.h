#pragma once

#include <QObject>
#include <QTimer>

#include <chrono>

// Tells when the program has gone untouched for a while: no key pressed, no mouse moved or
// pressed, no wheel or touch in any of its windows. The journal window locks itself then, so that results opened
// by the psychologist are not left open to whoever sits down next.
class IdleLock : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::minutes DefaultIdle{15};

    explicit IdleLock(std::chrono::milliseconds idle = DefaultIdle, QObject* parent = nullptr);
    ~IdleLock() override;

    // Counts from now; stop() until the next start.
    void start();
    void stop();

signals:
    void idle();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QTimer m_timer;
};
