#pragma once

#include <QHash>
#include <QList>
#include <QNetworkDatagram>
#include <QObject>
#include <QQueue>

class QUdpSocket;

// Moves datagrams out of the kernel as soon as they arrive, into one queue
// per local port, so that a burst from a large site never overflows a socket
// buffer while the scan is busy elsewhere. Several sockets may feed one port
// (the interface listener, the socket bound to the first address, senders
// bound to the same port): all of them are drained, none is read twice.
class ReplyQueues : public QObject
{
    Q_OBJECT
public:
    // A flood cannot grow a queue without bound; past this, datagrams are
    // counted and dropped.
    static constexpr int MaxQueuedPerPort = 50000;

    explicit ReplyQueues(QObject *parent = nullptr);
    ~ReplyQueues() override;

    // Takes ownership of the socket and starts draining it into the port's queue.
    void addSocket(quint16 port, QUdpSocket *socket);

    // Drains and closes one socket (a sender leaving the port).
    void removeSocket(QUdpSocket *socket);

    // Reads everything the kernel holds now.
    void drainAll();

    // Drains, then closes and deletes every socket; queued datagrams stay.
    void closeAll();

    bool hasQueued(quint16 port) const;
    bool hasAnyQueued() const;
    bool takeNext(quint16 port, QNetworkDatagram &out);

    int droppedCount() const { return m_dropped; }
    int socketCount() const { return m_sockets.size(); }

private:
    void drain(QUdpSocket *socket);

    QHash<QUdpSocket *, quint16> m_sockets;
    QHash<quint16, QQueue<QNetworkDatagram>> m_queues;
    int m_dropped = 0;
};
