#pragma once

#include "base/AppSettings.h"
#include "base/camInfo.h"

#include <QByteArray>
#include <QList>
#include <QNetworkReply>
#include <QPair>
#include <QString>
#include <QUrl>

// The api.cgi interface of TONMIND devices: every setting, reboot and
// restore is one GET whose query names the account, the request type and
// the object, followed by the object's own key=value pairs.
namespace Tonmind {

using QueryPairs = QList<QPair<QString, QString>>;

// "http://" ip ":" httpPort "/cgi-bin/api.cgi?username=U&password=P&type=T
// &object=O", then "&k=v" per extra pair. Every value is percent-encoded:
// the device reads the query as pairs, so a password such as
// "x&type=system&object=restore" sent as typed would turn a network change
// into a factory restore. The URL carries the password: log it only through
// loggableUrl. Empty when the device's address or port cannot go into a URL
// (DeviceUrl rules); then nothing may be sent.
QUrl apiUrl(const camInfo &device, const AppSettings::Account &account, const QString &type,
            const QString &object, const QueryPairs &extra = {});

// The device's success rule: the answer holds both "\"result\":0" and
// "\"reason\":\"OK\"".
bool isApiSuccess(const QByteArray &body);

enum class ApiOutcome { Succeeded, LoginFailed, Failed };

// A refused account ends the reply with AuthenticationRequiredError: login
// failed. Any other error fails; otherwise the body decides.
ApiOutcome judgeApiReply(QNetworkReply::NetworkError error, const QByteArray &body);

// The URL as a diagnostic line may show it: scheme, host, port and path,
// never the query with the account in it.
QString loggableUrl(const QUrl &url);

} // namespace Tonmind
