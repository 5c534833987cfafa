#pragma once

#include <QHostAddress>
#include <QList>
#include <QString>

class QObject;
class QUdpSocket;

// UDP sockets for talking to devices on one interface.
//
// On Linux a socket bound to a unicast address never sees a broadcast, and a
// unicast datagram reaches only the most specific (and, among equals, the
// last bound) socket on its port. Devices answer either way, so the scan
// listens with a wildcard socket tied to the interface beside the sockets
// bound to the interface's addresses, and drains them all.
namespace InterfaceSockets {

constexpr int ReplyBufferBytes = 128000;

// Bound to (address, port), sharing the port with the other sockets.
// Returns nullptr when the bind fails.
QUdpSocket *bindShared(const QHostAddress &address, quint16 port, QObject *parent);

// Bound to the wildcard address and the port, receiving only what arrives on
// the named interface (broadcasts included). Returns nullptr, with the reason
// in *error, when the socket cannot be tied to the interface.
QUdpSocket *bindInterfaceListener(const QString &interfaceName, quint16 port, QObject *parent,
                                  QString *error = nullptr);

// Sets the 128000-byte receive buffer that reply sockets get.
void setReplyBuffers(QUdpSocket *socket);

// The addresses a command to a camera of any subnet goes out from: every
// IPv4 address of the machine (all interfaces, not only the selected one)
// except 127.0.0.1, in the order given. machineAddresses is the system's
// listing (QNetworkInterface::allAddresses()).
QList<QHostAddress> localIPv4Addresses(const QList<QHostAddress> &machineAddresses);

} // namespace InterfaceSockets
