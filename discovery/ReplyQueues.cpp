/*
 * Keeps a map from socket to local port and one queue per port that outlives its sockets. Arriving
 * data and the adding or removing of a socket all lead to drain(), the one place that receives,
 * and takeNext() hands the datagrams out oldest first.
 */
#include "discovery/ReplyQueues.h"

#include <QUdpSocket>

ReplyQueues::ReplyQueues(QObject *parent)
    : QObject(parent)
{
}

ReplyQueues::~ReplyQueues()
{
    closeAll();
}

void ReplyQueues::addSocket(quint16 port, QUdpSocket *socket)
{
    if (!socket)
        return;
    socket->setParent(this);
    m_sockets.insert(socket, port);
    connect(socket, &QUdpSocket::readyRead, this, [this, socket] { drain(socket); });
    // Datagrams that arrived before the connection was made have already had their signal, so they
    // are fetched now.
    drain(socket);
}

void ReplyQueues::removeSocket(QUdpSocket *socket)
{
    if (!socket || !m_sockets.contains(socket))
        return;
    // This must come before the map entry goes, because drain() looks up the port there.
    drain(socket);
    m_sockets.remove(socket);
    socket->disconnect(this);
    socket->close();
    delete socket;
}

void ReplyQueues::drainAll()
{
    const auto sockets = m_sockets.keys();
    for (QUdpSocket *socket : sockets)
        drain(socket);
}

void ReplyQueues::closeAll()
{
    const auto sockets = m_sockets.keys();
    for (QUdpSocket *socket : sockets)
        removeSocket(socket);
}

bool ReplyQueues::hasQueued(quint16 port) const
{
    const auto it = m_queues.constFind(port);
    return it != m_queues.constEnd() && !it->isEmpty();
}

bool ReplyQueues::hasAnyQueued() const
{
    for (const auto &queue : m_queues) {
        if (!queue.isEmpty())
            return true;
    }
    return false;
}

bool ReplyQueues::takeNext(quint16 port, QNetworkDatagram &out)
{
    auto it = m_queues.find(port);
    if (it == m_queues.end() || it->isEmpty())
        return false;
    out = it->dequeue();
    return true;
}

void ReplyQueues::drain(QUdpSocket *socket)
{
    const quint16 port = m_sockets.value(socket);
    QQueue<QNetworkDatagram> &queue = m_queues[port];
    while (socket->hasPendingDatagrams()) {
        QNetworkDatagram datagram = socket->receiveDatagram();
        if (!datagram.isValid())
            break;
        // The datagram has already been received, so dropping it still empties the kernel buffer
        // and lets the loop end.
        if (queue.size() >= MaxQueuedPerPort) {
            ++m_dropped;
            continue;
        }
        queue.enqueue(std::move(datagram));
    }
}
