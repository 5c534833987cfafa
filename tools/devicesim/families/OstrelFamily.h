#pragma once

#include "../Family.h"

// OSTREL devices: a fixed 112-byte probe on UDP 1089, answered on UDP 1088
// with an 892-byte reply whose numbers are big-endian.
//
// Device fields: model, firmware (four numbers), addressMode, webPort,
// portHigh (upper half of the 32-bit port word), netmask, gateway.
class OstrelFamily : public Family
{
public:
    static constexpr quint16 kProbePort = 1089;
    static constexpr quint16 kReplyPort = 1088;
    static constexpr int kProbeSize = 112;
    static constexpr int kReplySize = 892;

    QString name() const override;
    QStringList deviceKinds() const override;
    QList<quint16> udpPorts() const override;
    bool prepareDevice(Device &device, QString *error) const override;
    QJsonObject generateDevice(const QString &kind, int ordinal, QRandomGenerator &random) const override;
    void handleDatagram(quint16 localPort, const QNetworkDatagram &datagram, SimContext &context) override;

    static QByteArray expectedProbe();
    static QByteArray reply(const Device &device);
};
