#pragma once

#include "../Family.h"

#include <QByteArray>
#include <QHostAddress>
#include <QString>

// TVT cameras. PCs find them through the vendor's SDK (played in the PC's
// process by a stand-in library that never touches the network), reach
// their web server over HTTP, and change their address with the family's
// settings message:
//
//   140 bytes on UDP 23456, requests to the group 234.55.55.55, answers to
//   the group 234.55.55.56. Little-endian: "MHED" at 0, version 0x00010008
//   at 4, command at 8 (3 set network, 0x17 factory reset); answers carry
//   the requesting PC's address at 12 (four octets) and a result at 18
//   (0 done, 1 wrong password, other failed); the target MAC (six bytes) at
//   32; address, netmask, gateway at 40, 44, 48 (octets in dotted order);
//   the password's Base64 text at 84 (28 bytes); DNS at 112 and 116; the
//   DHCP flag "1" at 138.
//
// A device that took an address answers and moves. Because the stand-in SDK
// cannot see the simulator, the simulator writes the stand-in's script
// (--tvt-sdk-script) from its TVT devices' current state, at start and after
// every change, so that a PC's next SDK discovery lists them where they are.
//
// Device fields: http (required: the web server), account{user, password},
// sdkKind (the SDK's device kind, 2 = the kind that takes address changes),
// name, loginName, netmask, gateway, sdkPort, firmware, dhcp,
// addressCommand ("accept", "refuse", "silent"), ipsetResult (a fixed
// result byte to answer with; a non-zero one changes nothing),
// strayBeforeAnswer (bytes of a datagram of another size sent just ahead of
// each answer).
class TvtFamily : public Family
{
public:
    static constexpr int kSize = 140;
    static constexpr quint16 kPort = 23456;
    static constexpr quint32 kSetNetwork = 3;
    static constexpr quint32 kFactoryReset = 0x17;

    struct Message
    {
        QByteArray magic;
        quint32 version = 0;
        quint32 command = 0;
        quint32 requester = 0;   // a.b.c.d as a * 2^24 + ...
        quint8 result = 0;
        QByteArray mac;          // six bytes
        quint32 ip = 0, netmask = 0, gateway = 0, dns1 = 0, dns2 = 0;
        QByteArray passwordBase64;
        bool dhcp = false;
        bool reservedZero = true;
    };
    static Message decode(const QByteArray &datagram);
    static QByteArray encodeAnswer(quint32 command, quint32 requester, quint8 result, const QByteArray &mac);
    static QHostAddress requestGroup();
    static QHostAddress answerGroup();

    QString name() const override;
    QStringList deviceKinds() const override;
    QList<quint16> udpPorts() const override;
    bool prepareDevice(Device &device, QString *error) const override;
    QJsonObject generateDevice(const QString &kind, int ordinal, QRandomGenerator &random) const override;
    bool start(SimContext &context, QString *error) override;
    void handleDatagram(quint16 localPort, const QNetworkDatagram &datagram, SimContext &context) override;

    // The stand-in SDK's script for the site's TVT devices as they are now.
    static QByteArray sdkScript(const Site &site);
    static bool writeSdkScript(const QString &path, const Site &site, QString *error);

private:
    void setNetwork(Device &device, const Message &request, const QNetworkDatagram &datagram, SimContext &context);
    void answer(Device &device, const QNetworkDatagram &request, quint32 command, quint8 result, SimContext &context);
    void refreshSdkScript(SimContext &context);
};
