#pragma once

#include "WebServiceRoutes.h"

#include <QJsonObject>

// The rack storage appliance's JSON-RPC interface, on every iSCSI device
// whose entry has an "http" server (its scheme, "none", "basic" or
// "digest", is the optional challenge):
//
//   POST /rpc   {"service": "Nimbra","method": "setAdminPassword",
//                "params":[{"password": P,"encryption": false}]}
//
// hands the appliance the video-management server's password for its
// reserve space. Site key "rpcAnswer" scripts the answer:
//   "success" (default)  {"id": 1, "result": true} and the password is kept
//   "error-5001" .. any  {"id": 1, "error": {"code": 5001, "message": ...}}
//   "http-500" .. any    that HTTP status with a short text body
//   "silent"             reads the request and never answers
// A request that is not that call gets {"error": {"code": -32600}}.
//
// Log: "rpc" per request (service, method, wellFormed, exactBody: the body
// has the byte form above, passwordSet, answer); a kept password gives a
// "state" event "reserve-space" (the password itself is never logged).
class RackRpcRoutes : public WebServiceRoutes
{
public:
    QString name() const override;

    // One call; *event gets the log fields ("kept": the password was
    // stored, "changed": it differs from the one stored before).
    static HttpResponse call(const HttpRequest &request, Device &device, QJsonObject *event);

protected:
    bool serves(const Device &device) const override;
    bool checkDevice(const Device &device, QString *error) const override;
    void addRoutes(SimContext &context, Device &device, HttpServer &server) override;
};
