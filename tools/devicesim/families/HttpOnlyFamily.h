#pragma once

#include "../Family.h"

// Devices that a PC reaches here only over HTTP. TVT cameras are found
// through the vendor's SDK (played by a stand-in library, which never touches
// the network), so all the lab gives them is a web server at their address:
// their still picture and whatever else is added to their server.
//
// Device fields: http (required), account{user, password}.
class HttpOnlyFamily : public Family
{
public:
    QString name() const override;
    QStringList deviceKinds() const override;
    QList<quint16> udpPorts() const override;
    bool prepareDevice(Device &device, QString *error) const override;
    QJsonObject generateDevice(const QString &kind, int ordinal, QRandomGenerator &random) const override;
    void handleDatagram(quint16 localPort, const QNetworkDatagram &datagram, SimContext &context) override;
};
