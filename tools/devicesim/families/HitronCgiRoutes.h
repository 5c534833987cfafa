#pragma once

#include "../Family.h"
#include "../http/HttpMessage.h"

#include <QJsonObject>
#include <QStringList>

class SimContext;

// The HITRON cameras' DHCP switch, on every HITRON device whose entry has an
// "http" server, behind the server's scheme (http.auth):
//
//   GET /system/network.php?app=set&net_dhcp=1
//       switches DHCP on and answers "res=200"; other queries "res=400".
//
// Site key "hitronNetworkAnswer" (text): answered instead of "res=200",
// nothing changed. (The ETRO cameras' network CGI is EtroCgiRoutes.)
//
// Log: "hitron-cgi" per request (app, netDhcp, answer); "state" after a
// change.
class HitronCgiRoutes : public Family
{
public:
    QString name() const override;
    QStringList deviceKinds() const override;
    QList<quint16> udpPorts() const override;
    bool activeFor(const Site &site) const override;
    bool prepareDevice(Device &device, QString *error) const override;
    QJsonObject generateDevice(const QString &kind, int ordinal, QRandomGenerator &random) const override;
    bool start(SimContext &context, QString *error) override;
    void handleDatagram(quint16 localPort, const QNetworkDatagram &datagram, SimContext &context) override;

    static HttpResponse hitronNetwork(const HttpRequest &request, Device &device, SimContext &context,
                                      QJsonObject *event);
};
