#pragma once

#include "../Family.h"
#include "MakerPacket.h"

class Device;

// The maker's cameras ("QZ") and network recorders ("GLINT"): both answer the
// same 1024-byte search probe on UDP 1000 and take the set-network and reboot
// commands addressed to their MAC.
//
// Device fields (site-file keys, defaults filled in by prepareDevice):
// model, modelName, firmware, kernel, addressMode, netmask, gateway, dns1,
// dns2, pppoeUser, pppoePassword, ddns{enabled, provider, user, password,
// server, form}, ports{http, command, live, audio, download, recording},
// account{user, password}, legacyAddressFields.
class QzFamily : public Family
{
public:
    QString name() const override;
    QStringList deviceKinds() const override;
    QList<quint16> udpPorts() const override;
    bool prepareDevice(Device &device, QString *error) const override;
    QJsonObject generateDevice(const QString &kind, int ordinal, QRandomGenerator &random) const override;
    void handleDatagram(quint16 localPort, const QNetworkDatagram &datagram, SimContext &context) override;

    // The payload a device answers with, built from its current state.
    static MakerPacket::NetworkPayload answerPayload(const Device &device);
    // The model name PCs list the device under (how they pick the family).
    static QString listedModelName(const Device &device);
    static bool isRecorderModel(const QString &modelName);

private:
    void answerSearch(const MakerPacket::Header &request, const QNetworkDatagram &datagram, SimContext &context);
    void applySetNetwork(Device &device, const MakerPacket::NetworkPayload &payload, SimContext &context);
};
