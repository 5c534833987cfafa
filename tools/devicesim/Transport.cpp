#include "Transport.h"

#include <QUdpSocket>

#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/uio.h>

namespace {

// Bursts of thousands of 1 KiB replies overflow the default buffers. As root
// (the lab) the FORCE variants lift the system limit; otherwise take what the
// limit allows.
void enlargeBuffers(QUdpSocket *socket)
{
    const int fd = int(socket->socketDescriptor());
    const int size = 8 * 1024 * 1024;
    if (::setsockopt(fd, SOL_SOCKET, SO_RCVBUFFORCE, &size, sizeof size) != 0)
        socket->setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, size);
    if (::setsockopt(fd, SOL_SOCKET, SO_SNDBUFFORCE, &size, sizeof size) != 0)
        socket->setSocketOption(QAbstractSocket::SendBufferSizeSocketOption, size);
}

} // namespace

Transport::Transport(QObject *parent)
    : QObject(parent)
{
}

bool Transport::listenUdp(quint16 port, QString *error)
{
    if (!openSocket(port, error))
        return false;
    m_listening.insert(port);
    return true;
}

QList<quint16> Transport::listeningPorts() const
{
    return m_listening.values();
}

QUdpSocket *Transport::openSocket(quint16 port, QString *error)
{
    if (QUdpSocket *existing = m_sockets.value(port))
        return existing;
    auto *socket = new QUdpSocket(this);
    // Qt turns on SO_BROADCAST for every UDP socket; ReuseAddressHint gives
    // SO_REUSEADDR so a restarted simulator binds at once.
    if (!socket->bind(QHostAddress::AnyIPv4, port,
                      QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint)) {
        *error = QStringLiteral("cannot bind UDP 0.0.0.0:%1: %2").arg(port).arg(socket->errorString());
        delete socket;
        return nullptr;
    }
    enlargeBuffers(socket);
    connect(socket, &QUdpSocket::readyRead, this, [this, socket, port] { readPending(socket, port); });
    m_sockets.insert(port, socket);
    return socket;
}

void Transport::readPending(QUdpSocket *socket, quint16 port)
{
    while (socket->hasPendingDatagrams()) {
        const QNetworkDatagram datagram = socket->receiveDatagram();
        if (!datagram.isValid())
            break;
        if (m_listening.contains(port))
            emit udpReceived(port, datagram);
    }
}

Transport::SendResult Transport::sendUdp(const QHostAddress &from, quint16 fromPort,
                                         const QHostAddress &to, quint16 toPort,
                                         const QByteArray &data, QString *error)
{
    QUdpSocket *socket = openSocket(fromPort, error);
    if (!socket)
        return SendResult::Failed;

    // QNetworkDatagram::setSender is not enough here: Qt 5.15 writes the
    // address into ipi_addr, which Linux ignores on sending, so every packet
    // would leave from the interface's primary address. The source is taken
    // from ipi_spec_dst, so the control message is built here.
    sockaddr_in destination {};
    destination.sin_family = AF_INET;
    destination.sin_port = htons(toPort);
    destination.sin_addr.s_addr = htonl(to.toIPv4Address());

    iovec chunk {};
    chunk.iov_base = const_cast<char *>(data.constData());
    chunk.iov_len = size_t(data.size());

    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(in_pktinfo))] = {};
    msghdr message {};
    message.msg_name = &destination;
    message.msg_namelen = sizeof destination;
    message.msg_iov = &chunk;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    cmsghdr *header = CMSG_FIRSTHDR(&message);
    header->cmsg_level = IPPROTO_IP;
    header->cmsg_type = IP_PKTINFO;
    header->cmsg_len = CMSG_LEN(sizeof(in_pktinfo));
    auto *info = reinterpret_cast<in_pktinfo *>(CMSG_DATA(header));
    info->ipi_ifindex = 0;
    info->ipi_spec_dst.s_addr = htonl(from.toIPv4Address());

    const ssize_t sent = ::sendmsg(int(socket->socketDescriptor()), &message, MSG_NOSIGNAL);
    if (sent == data.size())
        return SendResult::Sent;
    const int code = sent < 0 ? errno : EMSGSIZE;
    *error = QString::fromLocal8Bit(std::strerror(code));
    return code == EAGAIN || code == EWOULDBLOCK || code == ENOBUFS || code == EINTR ? SendResult::Retry
                                                                                   : SendResult::Failed;
}
