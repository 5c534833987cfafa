#pragma once

#include <QList>
#include <QObject>

class QEventLoop;

// The pauses between sends to devices. Devices want their commands spaced
// out, but the window must keep painting and answering meanwhile, so a pause
// is a local event loop ended by a timer rather than a sleep of the thread.
//
// A pause can be cut short: cancel() ends the pause in progress and makes
// every later pause return at once, so that a loop of sends can stop when its
// dialog is closed. Because events are served during a pause, the caller must
// expect its own state to change under it (replies arriving, the user
// closing the window); pause() returning false is the signal to stop.
class Pacer : public QObject
{
    Q_OBJECT
public:
    explicit Pacer(QObject *parent = nullptr);
    ~Pacer() override;

    // Waits ms milliseconds while serving events. True when the whole pause
    // ran; false when the pacer was, or became, cancelled.
    bool pause(int ms);

    void cancel();
    bool isCancelled() const { return m_cancelled; }
    // Ready for a new run of pauses.
    void reset() { m_cancelled = false; }

private:
    QList<QEventLoop *> m_running;
    bool m_cancelled = false;
};
