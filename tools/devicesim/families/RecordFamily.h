#pragma once

#include "../Family.h"
#include "RecordPacket.h"

// RN cameras and the storage appliances (MOLT, MINI, iSCSI): the device
// record on UDP 40013, answered on 40014. Plays RN devices except the
// encoder-protocol ones (MAC 00:0A:61:...), which EncpFamily plays.
//
// Device fields: model, product, firmware, linkState, dhcp, netmask, gateway,
// dns, ports{web, control, video, audioRx, audioTx}, reserved,
// account{user, password}, registered, registration{registrantType, company,
// fullName, email, phone}, answerStatus{set-network, reboot, factory-default,
// register}, answerMacCase ("lower" or "upper": the MAC text of command
// answers in that letter case; search answers keep the site's).
class RecordFamily : public Family
{
public:
    QString name() const override;
    QStringList deviceKinds() const override;
    bool playsDevice(const QString &kind, const QByteArray &mac) const override;
    QList<quint16> udpPorts() const override;
    bool prepareDevice(Device &device, QString *error) const override;
    QJsonObject generateDevice(const QString &kind, int ordinal, QRandomGenerator &random) const override;
    void handleDatagram(quint16 localPort, const QNetworkDatagram &datagram, SimContext &context) override;

    // The record a device answers with, from its current state.
    static RecordPacket::Record stateRecord(const Device &device, quint32 command, quint32 status);
    // The family a PC derives from a product text.
    static QString familyForProduct(const QString &product);
    static bool isEncoderMac(const QByteArray &mac);

private:
    void handleCommand(const RecordPacket::Record &request, int size, const QNetworkDatagram &datagram,
                       SimContext &context);
    quint32 applySetNetwork(Device &device, const RecordPacket::Record &request, SimContext &context,
                            QString *reason);
    quint32 applyRegistration(Device &device, const RecordPacket::Record &request, int size, SimContext &context,
                              QString *reason);
};
