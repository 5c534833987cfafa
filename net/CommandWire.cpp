/*
 * Sends UDP broadcasts from one bound socket and gathers what arrives on it and on a second,
 * listening socket. A sender must be open before broadcast() can succeed, and takeDatagrams() then
 * empties both sockets without waiting. Opening either one first closes its predecessor and is
 * refused while interrupted() holds.
 */
#include "net/CommandWire.h"

#include "net/InterfaceSockets.h"

#include <QNetworkDatagram>
#include <QNetworkInterface>
#include <QUdpSocket>

namespace {
// Built on first use, so setFactory() works even from another file's static initialisation.
CommandWire::Factory &factory()
{
    static CommandWire::Factory instance;
    return instance;
}
} // namespace

std::unique_ptr<CommandWire> CommandWire::create()
{
    if (factory())
        return factory()();
    return std::make_unique<CommandWire>();
}

void CommandWire::setFactory(Factory f)
{
    factory() = std::move(f);
}

CommandWire::CommandWire() = default;

CommandWire::~CommandWire()
{
    interrupt();
}

bool CommandWire::openSender(const QHostAddress &local, quint16 port)
{
    // The old sender goes even when the new bind fails: after false there is no sender at all.
    closeSender();
    if (interrupted())
        return false;
    auto socket = std::make_unique<QUdpSocket>();
    const QAbstractSocket::BindMode mode = m_sharedSender
        ? QAbstractSocket::BindMode(QUdpSocket::ShareAddress | QUdpSocket::ReuseAddressHint)
        : QAbstractSocket::BindMode(QAbstractSocket::DefaultForPlatform);
    if (!socket->bind(local, port, mode))
        return false;
    m_sender = std::move(socket);
    return true;
}

bool CommandWire::openSharedSender(const QHostAddress &local, quint16 port)
{
    closeSender();
    if (interrupted())
        return false;
    auto socket = std::make_unique<QUdpSocket>();
    if (!socket->bind(local, port, QUdpSocket::ShareAddress | QUdpSocket::ReuseAddressHint))
        return false;
    m_sender = std::move(socket);
    return true;
}

bool CommandWire::broadcast(const QByteArray &datagram, quint16 port)
{
    // True means the system accepted the whole datagram, not that a device received it.
    return m_sender && m_sender->writeDatagram(datagram, QHostAddress::Broadcast, port) == datagram.size();
}

void CommandWire::closeSender()
{
    if (m_sender) {
        // Closing a socket drops its unread datagrams, so they are set aside first. With two
        // replies unread here, the next takeDatagrams() returns those two before anything newer.
        while (m_sender->hasPendingDatagrams())
            m_keptFromSender << m_sender->receiveDatagram().data();
        m_sender->close();
    }
    m_sender.reset();
}

QList<QHostAddress> CommandWire::machineAddresses()
{
    return QNetworkInterface::allAddresses();
}

bool CommandWire::openListener(quint16 port)
{
    closeListener();
    if (interrupted())
        return false;
    auto socket = std::make_unique<QUdpSocket>();
    if (!socket->bind(QHostAddress::Any, port, QUdpSocket::ShareAddress | QUdpSocket::ReuseAddressHint))
        return false;
    InterfaceSockets::setReplyBuffers(socket.get());
    m_listener = std::move(socket);
    return true;
}

QList<QByteArray> CommandWire::takeDatagrams()
{
    QList<QByteArray> datagrams;
    // The swap leaves the kept list empty, so each datagram is handed out once. The result runs
    // kept, sender, listener, which need not be the order of arrival.
    datagrams.swap(m_keptFromSender);
    while (m_sender && m_sender->hasPendingDatagrams())
        datagrams << m_sender->receiveDatagram().data();
    while (m_listener && m_listener->hasPendingDatagrams())
        datagrams << m_listener->receiveDatagram().data();
    return datagrams;
}

void CommandWire::closeListener()
{
    // Unlike the sender's, datagrams still unread here are lost.
    if (m_listener)
        m_listener->close();
    m_listener.reset();
}

bool CommandWire::pause(int ms)
{
    return m_pacer.pause(ms);
}

void CommandWire::interrupt()
{
    m_pacer.cancel();
    closeSender();
    // Must follow closeSender(), which has just moved the sender's unread datagrams into this
    // list.
    m_keptFromSender.clear();
    closeListener();
}
