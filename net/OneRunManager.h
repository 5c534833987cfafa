#pragma once

#include "net/DeviceNetworkManager.h"

class QNetworkReply;
class QNetworkRequest;

// A network manager for one run of requests to devices, made without a
// parent: it goes when its run is over, not with a window. It bounds every
// reply by the time-out and the body limit and frees each reply once it
// has finished. Closed, it frees itself after the last reply, so nothing
// outlives the last answer; dropped (its dialog was closed), it aborts
// what is outstanding and goes at once.
class OneRunManager : public DeviceNetworkManager
{
    Q_OBJECT
public:
    OneRunManager(int timeoutMs, qint64 maxBodyBytes);

    // GET, bounded; the reply is the manager's and is freed after finished().
    QNetworkReply *send(const QNetworkRequest &request);

    // No further requests: the manager frees itself after the last
    // outstanding reply, or at once when none is outstanding.
    void close();
    // The run is abandoned: outstanding replies are aborted at once, unheard,
    // and the manager goes with them.
    void drop();

    int outstanding() const { return m_outstanding; }

signals:
    // A reply has ended (answered, refused, bounded or aborted) and is no
    // longer counted as outstanding.
    void replyEnded();

private:
    void releaseWhenDone();

    int m_timeoutMs;
    qint64 m_maxBodyBytes;
    int m_outstanding = 0;
    bool m_closed = false;
};
