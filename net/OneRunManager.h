#pragma once

#include "net/DeviceNetworkManager.h"

class QNetworkReply;
class QNetworkRequest;

// A network manager for one run of requests to devices, made without a
// parent so that requests already on their way run to their end even when
// the dialog that sent them has gone. It bounds every reply by the time-out
// and the body limit, frees each reply once it has finished, and frees
// itself after the last reply once the run is closed, so nothing outlives
// the last answer.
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
