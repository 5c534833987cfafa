#pragma once

#include "../Family.h"
#include "HitronPacket.h"

// HITRON cameras: the 740-byte packet on UDP 20000, answered on 20001 with
// the request's command + 1. Takes SET_IP, REBOOT and DEFAULT addressed to
// its MAC text.
//
// Device fields: model, firmware, httpPort, https, httpsPort, dhcp, netmask,
// gateway.
class HitronFamily : public Family
{
public:
    QString name() const override;
    QStringList deviceKinds() const override;
    QList<quint16> udpPorts() const override;
    bool prepareDevice(Device &device, QString *error) const override;
    QJsonObject generateDevice(const QString &kind, int ordinal, QRandomGenerator &random) const override;
    void handleDatagram(quint16 localPort, const QNetworkDatagram &datagram, SimContext &context) override;

    static HitronPacket::Packet statePacket(const Device &device, quint32 command);

private:
    bool applySetIp(Device &device, const HitronPacket::Packet &request, SimContext &context);
};
