#pragma once

#include "WebServiceRoutes.h"

#include <QJsonObject>

// The ETRO cameras' configuration CGI, on every ETRO device whose entry has
// an "http" server, behind the server's scheme:
//
//   GET /config/network.cgi?dhcp=on|off&ip=A&netmask=M&gateway=G&dns1=D
//       "OK\r\n"; the settings are kept and take effect at the next reboot
//   GET /config/system_reboot.cgi
//       "OK\r\n", then the kept settings apply and the camera reboots
//
// Site key "etroNetwork": "accept" (default), "error-body" (200 with an error
// text, nothing kept), "server-error" (500), "silent" (never answers).
//
// Log: "etro-network" per settings request (dhcp, ip, netmask, gateway,
// dns1, authUser, answer) and "etro-reboot" per reboot request.
class EtroCgiRoutes : public WebServiceRoutes
{
public:
    QString name() const override;

    static HttpResponse networkSettings(const HttpRequest &request, Device &device, QJsonObject *event);
    static HttpResponse reboot(const HttpRequest &request, Device &device, SimContext &context, QJsonObject *event);

protected:
    bool serves(const Device &device) const override;
    void addRoutes(SimContext &context, Device &device, HttpServer &server) override;
};
