#pragma once

// A second network the PC is on, for the checks that what carries an
// account leaves only from the interface the devices were found on; and the
// datagrams the PC hears, which show every address they left from (the PC
// hears its own broadcasts and multicasts).

#include "LabEnvironment.h"

#include "base/ProcessState.h"

#include <QHostAddress>
#include <QList>
#include <QNetworkDatagram>
#include <QNetworkInterface>
#include <QPair>
#include <QProcess>
#include <QStringList>
#include <QUdpSocket>
#include <QtTest>

#include <memory>
#include <vector>

// Made inside the lab's own namespace: a veth pair whose one end holds an
// address of another subnet. Taken down by remove() or when it goes.
class SecondNetwork
{
public:
    static QString interfaceName() { return QStringLiteral("vxextra0"); }
    static QString address() { return QStringLiteral("192.168.213.1"); }

    SecondNetwork() = default;
    SecondNetwork(const SecondNetwork &) = delete;
    SecondNetwork &operator=(const SecondNetwork &) = delete;
    ~SecondNetwork() { remove(); }

    // Brings the network up and has the program read its interface list
    // again, as one started now would, with the lab's interface picked.
    bool add()
    {
        if (!ip({ "link", "add", interfaceName(), "type", "veth", "peer", "name", peer() }))
            return false;
        m_made = true;
        if (!ip({ "address", "add", address() + QStringLiteral("/24"), "dev", interfaceName() })
            || !ip({ "link", "set", interfaceName(), "up" }) || !ip({ "link", "set", peer(), "up" }))
            return false;
        if (!QTest::qWaitFor([] { return isUsableNic(QNetworkInterface::interfaceFromName(interfaceName())); },
                             10000))
            return false;
        nicList.clear();
        return lab::selectLabInterface(lab::interfaceName());
    }

    void remove()
    {
        if (m_made)
            ip({ "link", "del", interfaceName() });
        m_made = false;
    }

private:
    static QString peer() { return QStringLiteral("vxextra1"); }
    static bool ip(const QStringList &arguments)
    {
        return QProcess::execute(QStringLiteral("ip"), arguments) == 0;
    }

    bool m_made = false;
};

// Every datagram the PC hears on the ports it listens on, as the port and
// the address it came from.
class HeardSenders
{
public:
    // Listens on port beside the program's own sockets.
    bool listen(quint16 port)
    {
        auto socket = std::make_unique<QUdpSocket>();
        if (!socket->bind(QHostAddress::AnyIPv4, port, QUdpSocket::ShareAddress | QUdpSocket::ReuseAddressHint))
            return false;
        QUdpSocket *raw = socket.get();
        QObject::connect(raw, &QUdpSocket::readyRead, raw, [this, raw, port] {
            while (raw->hasPendingDatagrams()) {
                const QNetworkDatagram datagram = raw->receiveDatagram();
                m_heard << qMakePair(port, QHostAddress(datagram.senderAddress().toIPv4Address()).toString());
            }
        });
        m_sockets.push_back({ port, std::move(socket) });
        return true;
    }

    // Hears a multicast group on port, joined on each named interface.
    bool joinGroup(quint16 port, const QHostAddress &group, const QStringList &interfaces)
    {
        for (const auto &entry : m_sockets) {
            if (entry.first != port)
                continue;
            for (const QString &name : interfaces) {
                if (!entry.second->joinMulticastGroup(group, QNetworkInterface::interfaceFromName(name)))
                    return false;
            }
            return true;
        }
        return false;
    }

    bool contains(const QPair<quint16, QString> &sender) const { return m_heard.contains(sender); }

private:
    QList<QPair<quint16, QString>> m_heard;
    std::vector<std::pair<quint16, std::unique_ptr<QUdpSocket>>> m_sockets;
};
