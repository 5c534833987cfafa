/*
 * Opens the UDP sockets that device replies are read from and picks the addresses that commands go
 * out from. One path lets Qt bind an address and port; the other builds a native socket, because
 * its options must be in place before the bind, and then hands the descriptor to a QUdpSocket.
 * Nothing is kept between calls: a returned socket belongs to the given parent, or to the caller
 * when that is null.
 */
#include "net/InterfaceSockets.h"

#include <QUdpSocket>

#include <cerrno>
#include <cstring>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace InterfaceSockets {

QUdpSocket *bindShared(const QHostAddress &address, quint16 port, QObject *parent)
{
    auto *socket = new QUdpSocket(parent);
    if (!socket->bind(address, port, QUdpSocket::ShareAddress | QUdpSocket::ReuseAddressHint)) {
        delete socket;
        return nullptr;
    }
    return socket;
}

QUdpSocket *bindInterfaceListener(const QString &interfaceName, quint16 port, QObject *parent, QString *error)
{
    auto fail = [error](const QString &what) -> QUdpSocket * {
        if (error)
            *error = what;
        return nullptr;
    };
    if (interfaceName.isEmpty())
        return fail(QStringLiteral("no interface"));

    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return fail(QString::fromLocal8Bit(std::strerror(errno)));

    const int on = 1;
    const int buffer = ReplyBufferBytes;
    const QByteArray name = interfaceName.toLocal8Bit();
    sockaddr_in any{};
    any.sin_family = AF_INET;
    any.sin_port = htons(port);
    any.sin_addr.s_addr = htonl(INADDR_ANY);

    // The chain stops at the first call that fails, so errno still belongs to that call.
    // SO_REUSEADDR has to precede bind() to let the port be shared.
    if (::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0
        || ::setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) != 0
        || ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &buffer, sizeof buffer) != 0
        || ::setsockopt(fd, SOL_SOCKET, SO_BINDTODEVICE, name.constData(), socklen_t(name.size())) != 0
        || ::bind(fd, reinterpret_cast<sockaddr *>(&any), sizeof any) != 0) {
        // Taken before close(), which may overwrite errno.
        const QString reason = QString::fromLocal8Bit(std::strerror(errno));
        ::close(fd);
        return fail(reason);
    }

    auto *socket = new QUdpSocket(parent);
    if (!socket->setSocketDescriptor(fd, QAbstractSocket::BoundState, QIODevice::ReadWrite)) {
        const QString reason = socket->errorString();
        delete socket;
        ::close(fd);
        return fail(reason);
    }
    return socket;
}

void setReplyBuffers(QUdpSocket *socket)
{
    socket->setReadBufferSize(ReplyBufferBytes);
    // Reaches the system's socket only once one exists, so bind first.
    socket->setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, ReplyBufferBytes);
}

QList<QHostAddress> localIPv4Addresses(const QList<QHostAddress> &machineAddresses)
{
    QList<QHostAddress> out;
    const QHostAddress loopback(QHostAddress::LocalHost);
    for (const QHostAddress &address : machineAddresses) {
        if (address.protocol() == QAbstractSocket::IPv4Protocol && address != loopback)
            out << address;
    }
    return out;
}

} // namespace InterfaceSockets
