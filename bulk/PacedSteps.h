#pragma once

#include <QList>
#include <QObject>
#include <QPair>
#include <QTimer>

#include <functional>

// A walk over devices, one step per device, each followed by its pause. The
// pauses keep their lengths and their order but wait on a timer, so replies,
// repaints and clicks are handled between the steps instead of the thread
// being blocked. Steps queued while a walk runs go after it.
class PacedSteps : public QObject
{
    Q_OBJECT
public:
    explicit PacedSteps(QObject *parent = nullptr);

    void queue(std::function<void()> step, int pauseMs);
    // Drops the steps not yet run (the dialog is going away).
    void clear();
    // True while a step runs, waits its pause, or steps are left.
    bool isBusy() const;

signals:
    // The last step's pause has run out and no step is left.
    void idle();

private:
    void runNext();

    QList<QPair<std::function<void()>, int>> m_steps;
    QTimer m_timer;
    bool m_running = false;
};
