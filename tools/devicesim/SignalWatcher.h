#pragma once

#include <QObject>

class QSocketNotifier;

// Turns SIGTERM and SIGINT into a Qt signal on the event loop, so the
// simulator stops between two events and leaves a complete log.
class SignalWatcher : public QObject
{
    Q_OBJECT
public:
    explicit SignalWatcher(QObject *parent = nullptr);
    bool install(QString *error);

signals:
    void terminationRequested(int signalNumber);

private:
    static void handler(int signalNumber);
    void drain();

    QSocketNotifier *m_notifier = nullptr;
    static int s_pipe[2];
};
