#pragma once

#include "../http/HttpMessage.h"

#include <QJsonObject>

class Device;
class SimContext;

// The TONMIND api.cgi requests that change a device, beside the reads of
// TonmindCgi:
//
//   type=set&object=network&dhcp=0&netip=A&netmask=M&gateway=G
//       static address; applied once the answer is on its way
//   type=system&object=restore
//       back to the site file's state, then a reboot
//
// A wrong account is refused as the device's web server does it for these
// requests: HTTP 401 with a Basic challenge, which a client sees as "an
// account is required". Otherwise the answer is JSON as for the reads:
// {"result":0,"reason":"OK"} when done, {"result":-2,...} for parameters the
// device cannot take.
//
// Site key "tonmindCommand": "accept" (default), "fail" (result -3, nothing
// changed), "busy" (result 0 with the reason "Busy", nothing changed),
// "silent" (never answers).
namespace TonmindCommands {

// True for the requests answered here.
bool handles(const HttpRequest &request);

// *event gets what the log may say (type, object, user, accountOk, the
// settings, result); never the password.
HttpResponse answer(const HttpRequest &request, Device &device, SimContext &context, QJsonObject *event);

} // namespace TonmindCommands
