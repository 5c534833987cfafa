#pragma once

#include "../Family.h"

// Devices that speak the encoder protocol: ETRO cameras and the RN family's
// encoder-protocol devices (MAC 00:0A:61:...). They answer the 12-byte
// "ADCT" probe on UDP 32154 with an "ENCP" message to UDP 32153, sent from
// the device's own address (PCs take the address from the sender).
//
// Device fields: model, name, description, addressMode, netmask, gateway,
// dns, dns2, dnsManual, pppoe{user, password, service}, mtu, guestAllow,
// ports{video, http}, firmware (three numbers).
class EncpFamily : public Family
{
public:
    static constexpr quint16 kProbePort = 32154;
    static constexpr quint16 kReplyPort = 32153;

    QString name() const override;
    QStringList deviceKinds() const override;
    bool playsDevice(const QString &kind, const QByteArray &mac) const override;
    QList<quint16> udpPorts() const override;
    bool prepareDevice(Device &device, QString *error) const override;
    QJsonObject generateDevice(const QString &kind, int ordinal, QRandomGenerator &random) const override;
    void handleDatagram(quint16 localPort, const QNetworkDatagram &datagram, SimContext &context) override;

    static QByteArray expectedProbe();
    static QByteArray reply(const Device &device);
};
