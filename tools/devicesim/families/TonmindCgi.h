#pragma once

#include "../http/HttpMessage.h"

#include <QJsonObject>
#include <QString>

class Device;

// The TONMIND web interface of a MERIDOX camera, as far as PCs read it:
//
//   GET /cgi-bin/api.cgi?username=U&password=P&type=get&object=network|status
//
// The account travels in the query (percent-decoded once) and is checked
// against the device's "account"; the answer is always HTTP 200 with a JSON
// body whose "result" says what happened: 0 with "reason":"OK" and the
// object's "data", -1 for a wrong account, -2 for a request the camera does
// not know. The network object reports "dhcp" as "1"/"0" from the device's
// "dhcp"; the status object its "firmware" as "version" (for example
// "IPC_V2.4.1-20230115").
namespace TonmindCgi {

inline QString path() { return QStringLiteral("/cgi-bin/api.cgi"); }

// The answer to one request. *event gets what the log may say about it:
// object, type, user, whether the account matched, result (never the
// password).
HttpResponse answer(const HttpRequest &request, const Device &device, QJsonObject *event);

} // namespace TonmindCgi
