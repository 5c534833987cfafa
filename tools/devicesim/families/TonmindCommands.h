#pragma once

#include "../http/HttpMessage.h"

#include <QJsonObject>

class Device;
class SimContext;

// The TONMIND requests that change a camera, on the same api.cgi path as the
// queries (see TonmindCgi.h):
//
//   type=set&object=network&dhcp=1
//   type=set&object=network&dhcp=0&netip=A&netmask=M&gateway=G
//   type=system&object=reboot
//   type=system&object=restore
//
// A wrong account is refused with HTTP 401 (the body still says "result":-1),
// so a PC sees the refusal as an authentication error. A good request is
// answered {"result":0,"reason":"OK"}: a new static address moves the camera
// (see spareAddresses), DHCP only sets its flag, a reboot silences it after
// the answer and a restore brings back its site entry, then reboots. A
// network request with an address or netmask that is not one is answered
// "result":-3 and changes nothing; an unknown request "result":-2.
//
// Site key "tonmindCommand" scripts a device that takes the account but not
// the change: "accept" (default), "fail" (result -3, nothing changed),
// "busy" (result 0 with the reason "Busy", nothing changed), "silent"
// (never answers).
namespace TonmindCommands {

// True for the requests this file answers (type "set" or "system").
bool handles(const HttpRequest &request);

// The answer; *event gets what the log may say (never the password).
HttpResponse answer(const HttpRequest &request, Device &device, SimContext &context, QJsonObject *event);

} // namespace TonmindCommands
