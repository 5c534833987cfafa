#pragma once

#include "WebServiceRoutes.h"

#include <QJsonObject>

// The RN cameras' factory-default CGI, on every RN device (outside the
// encoder-protocol block) whose entry has an "http" server, behind the
// server's scheme:
//
//   GET /cgi-bin/admin/system.cgi?msubmenu=reset&action=defaultset&option=0
//       "OK\r\n", then the camera returns to the site file's state and
//       reboots; "NG\r\n" for other parameters
//
// The camera takes the request only from its own setup page: the Referer
// must be "http://<its address>/cgi-bin/admin/setup_main.cgi", otherwise
// "NG\r\n".
//
// Site key "resetAnswer": "ok" (default), "ng" (refuses), "drop" (closes the
// connection without an answer), "silent" (never answers), "neither" (an
// answer holding neither "OK" nor "NG").
//
// Log: "rn-reset" per request (msubmenu, action, option, referer, refererOk,
// authUser, answer).
class ResetRoutes : public WebServiceRoutes
{
public:
    QString name() const override;

    static HttpResponse answer(const HttpRequest &request, Device &device, SimContext &context, QJsonObject *event);

protected:
    bool serves(const Device &device) const override;
    void addRoutes(SimContext &context, Device &device, HttpServer &server) override;
};
