#pragma once

#include <QHash>
#include <QHostAddress>
#include <QNetworkDatagram>
#include <QObject>
#include <QSet>

class QUdpSocket;

// The simulator's UDP endpoints: one socket per port, bound to the wildcard
// address, shared by every device of the site. A datagram leaves with any
// device's address as its source (IP_PKTINFO), so thousands of devices need
// no socket of their own.
class Transport : public QObject
{
    Q_OBJECT
public:
    enum class SendResult { Sent, Retry, Failed };

    explicit Transport(QObject *parent = nullptr);

    // Binds 0.0.0.0:port for listening; a port already open is reused.
    bool listenUdp(quint16 port, QString *error);
    QList<quint16> listeningPorts() const;
    // The socket of a port (for a multicast membership), or nullptr.
    QUdpSocket *socketFor(quint16 port) const { return m_sockets.value(port); }

    // Sends from (from, fromPort). A port nobody listens on gets a send-only
    // socket whose incoming datagrams are discarded. Retry means the kernel's
    // queue was full for a moment.
    SendResult sendUdp(const QHostAddress &from, quint16 fromPort, const QHostAddress &to,
                       quint16 toPort, const QByteArray &data, QString *error);

signals:
    void udpReceived(quint16 localPort, const QNetworkDatagram &datagram);

private:
    QUdpSocket *openSocket(quint16 port, QString *error);
    void readPending(QUdpSocket *socket, quint16 port);

    QHash<quint16, QUdpSocket *> m_sockets;
    QSet<quint16> m_listening;
};
