#pragma once

#include "WebServiceRoutes.h"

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
class HitronCgiRoutes : public WebServiceRoutes
{
public:
    QString name() const override;

    static HttpResponse hitronNetwork(const HttpRequest &request, Device &device, SimContext &context,
                                      QJsonObject *event);

protected:
    bool serves(const Device &device) const override;
    bool checkDevice(const Device &device, QString *error) const override;
    void addRoutes(SimContext &context, Device &device, HttpServer &server) override;
};
