#pragma once

#include "../Family.h"

#include <QByteArray>
#include <QString>

// The maker's recorders ("GLINT") take their network settings from a
// 129-byte datagram on UDP 9010: command 0x1002 (big-endian) at 0, the
// account in clear text at 12 and 44 (32 bytes each), the mode at 76 (1
// static, 2 DHCP), the MAC text at 77 (17 characters), the address, netmask
// and gateway at 109, 113 and 117 (four octets each, first octet first), the
// web and command ports at 121 and 125 (big-endian u32). The recorder never
// answers it.
//
// The devices themselves are played by QzFamily (search, set-network,
// reboot on UDP 1000); this family only adds the recorder's settings port,
// so it claims no kind. A good request moves the recorder: its next search
// answer carries the new address. Site keys used: account{user, password},
// addressCommand ("accept", "refuse", "silent").
class GlintSetIpFamily : public Family
{
public:
    struct Request
    {
        quint32 command = 0;
        QByteArray user;
        QByteArray password;
        quint8 mode = 0;
        QString macText;
        quint32 ip = 0;
        quint32 netmask = 0;
        quint32 gateway = 0;
        quint32 httpPort = 0;
        quint32 commandPort = 0;
        bool reservedZero = true;
    };
    static constexpr int kSize = 129;
    static constexpr quint16 kPort = 9010;
    static constexpr quint32 kSetIp = 0x1002;

    static Request decode(const QByteArray &datagram);

    QString name() const override;
    QStringList deviceKinds() const override;
    QList<quint16> udpPorts() const override;
    bool activeFor(const Site &site) const override;
    bool prepareDevice(Device &device, QString *error) const override;
    QJsonObject generateDevice(const QString &kind, int ordinal, QRandomGenerator &random) const override;
    bool start(SimContext &context, QString *error) override;
    void handleDatagram(quint16 localPort, const QNetworkDatagram &datagram, SimContext &context) override;
};
