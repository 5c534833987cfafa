#pragma once

#include "../Family.h"
#include "TruenPacket.h"

struct HttpRequest;
struct HttpResponse;

// TRUEN cameras: the search and settings packets on UDP 64988, and the
// parameter interface on the device's HTTP server:
//   GET /httpapi/ReadParam?action=readparam&KEY=0...   -> "KEY=value\r\n" lines
//   GET /httpapi/WriteParam?action=writeparam&KEY=v... -> "OK\r\n"
// SYS_REBOOT reboots after the answer, SYS_RESET_V2=7 restores the site
// file's state and reboots; every other key is stored as a parameter.
//
// Device fields: name, firmware, dhcp, netmask, gateway, dataPort, httpPort,
// params{KEY: value}, account{user, password}, replyMagic, replyCommand.
class TruenFamily : public Family
{
public:
    QString name() const override;
    QStringList deviceKinds() const override;
    QList<quint16> udpPorts() const override;
    bool prepareDevice(Device &device, QString *error) const override;
    QJsonObject generateDevice(const QString &kind, int ordinal, QRandomGenerator &random) const override;
    bool start(SimContext &context, QString *error) override;
    void handleDatagram(quint16 localPort, const QNetworkDatagram &datagram, SimContext &context) override;

    static TruenPacket::Packet statePacket(const Device &device, quint32 command);
    static HttpResponse readParams(const HttpRequest &request, Device &device);
    static HttpResponse writeParams(const HttpRequest &request, Device &device, SimContext &context);

private:
    void applyIpSet(const TruenPacket::Packet &request, const QNetworkDatagram &datagram, SimContext &context);
};
