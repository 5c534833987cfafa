/*
 * Sends settings and reset datagrams over UDP from each local address it is given and, where
 * answers matter, listens for them. create hands out either the real wire or whatever setFactory
 * installed, so callers use both the same way. The TVT exchange fills in a TvtIpsetExchange and
 * leaves the sending and reading to it, while the other two operations drive their own sockets.
 * All pauses go through the caller's pacer, and a false result from it ends the operation early.
 */
#include "setup/camera/TvtFamilyWire.h"

#include "base/ProcessState.h"
#include "net/InterfaceSockets.h"
#include "net/Pacer.h"
#include "protocol/TruenPacket.h"

#include <QDebug>
#include <QNetworkDatagram>
#include <QUdpSocket>

#include <vector>

namespace {

constexpr int IpsetRepeats = 3;
constexpr int IpsetGapMs = 200;
constexpr int TruenReadPasses = 2;
constexpr int TruenReadGapMs = 200;

TvtFamilyWire::Factory &factory()
{
    // Built on first use, so setFactory can be called at any time without depending on the order
    // in which statics are set up.
    static TvtFamilyWire::Factory value;
    return value;
}

// Sharing lets a sender bind an address and port that another socket, such as an answer socket
// below, already holds.
const QUdpSocket::BindMode SharedBind = QUdpSocket::ShareAddress | QUdpSocket::ReuseAddressHint;

} // namespace

std::unique_ptr<TvtFamilyWire> TvtFamilyWire::create()
{
    if (factory())
        return factory()();
    return std::make_unique<TvtFamilyWire>();
}

void TvtFamilyWire::setFactory(Factory value)
{
    factory() = std::move(value);
}

TvtFamilyWire::~TvtFamilyWire() = default;

TvtIpsetExchange::Result TvtFamilyWire::exchangeIpset(const QByteArray &request, const QHostAddress &deviceAddress,
                                                      const QList<QHostAddress> &locals, Pacer &pacer)
{
    TvtIpsetExchange exchange;
    exchange.deviceAddress = deviceAddress;
    exchange.senderAddresses = locals;
    // The same list serves twice: as the addresses to send from and as those an answer may name as
    // its requester.
    exchange.ownAddresses = locals;
    exchange.joinInterfaces = activeIpv4Interfaces();
    // The devices answer to a group of their own; the request group is
    // joined as well, and the PC's own requests that come back through it
    // name no requester and are dropped.
    exchange.groups = { TvtIpset::requestGroup(), TvtIpset::answerGroup() };
    exchange.attempts = IpsetRepeats;
    exchange.pauseMs = IpsetGapMs;
    return exchange.run(request, pacer);
}

int TvtFamilyWire::sendIpsetReset(const QByteArray &request, const QList<QHostAddress> &locals, Pacer &pacer)
{
    int sent = 0;
    for (const QHostAddress &local : locals) {
        QUdpSocket sender;
        if (!sender.bind(local, TvtIpset::SenderPort, SharedBind))
            qDebug() << "TVT reset: cannot bind a sender to" << local.toString();
        for (int i = 0; i < IpsetRepeats; ++i) {
            // An unbound socket would be given some other port by the system on writing, so it
            // must not send. The pauses still run: two addresses take 6 * 200 = 1200 ms and return
            // 6, or 3 if one could not bind.
            if (sender.state() == QAbstractSocket::BoundState
                && sender.writeDatagram(request, TvtIpset::requestGroup(), TvtIpset::Port) == request.size())
                ++sent;
            if (!pacer.pause(IpsetGapMs))
                return sent;
        }
    }
    return sent;
}

int TvtFamilyWire::sendTruenSettings(const QByteArray &packet, const QList<QHostAddress> &locals, Pacer &pacer)
{
    // These sockets are bound before anything is sent, so an early answer waits in a buffer
    // instead of being lost.
    std::vector<std::unique_ptr<QUdpSocket>> answerSockets;
    for (const QHostAddress &local : locals) {
        auto socket = std::make_unique<QUdpSocket>();
        if (socket->bind(local, Truen::Port, SharedBind))
            InterfaceSockets::setReplyBuffers(socket.get());
        answerSockets.push_back(std::move(socket));
    }

    int sent = 0;
    // The number of sweeps equals the number of addresses: three addresses give 3 * 3 = 9
    // datagrams, and an empty list gives none.
    for (int sweep = 0; sweep < locals.size(); ++sweep) {
        for (const QHostAddress &local : locals) {
            QUdpSocket sender;
            if (!sender.bind(local, Truen::Port, SharedBind))
                continue;
            if (sender.writeDatagram(packet, QHostAddress::Broadcast, Truen::Port) == packet.size())
                ++sent;
        }
    }

    for (int pass = 0; pass < TruenReadPasses; ++pass) {
        for (const auto &socket : answerSockets) {
            // Takes at most one datagram per socket in each pass, so two per socket overall.
            if (socket->hasPendingDatagrams()) {
                const QNetworkDatagram datagram = socket->receiveDatagram();
                qDebug() << "Response from TRUEN_IP_SET." << datagram.data().size();
            }
        }
        if (!pacer.pause(TruenReadGapMs))
            return -1;
    }
    return sent;
}
