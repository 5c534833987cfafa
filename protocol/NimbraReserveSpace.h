#pragma once

#include "base/AppSettings.h"

#include <QByteArray>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QString>

// The rack storage appliance's reserve-space request: a JSON-RPC-style POST
// to "/rpc" that hands the appliance the password of the maker's
// video-management server (Nimbra), so that the appliance can reserve its
// storage space for that server. The appliance answers with a JSON object
// that either carries an "error" object with a numeric "code" or none.
namespace NimbraReserveSpace {

constexpr const char *Path = "/rpc";

// Replies larger than this are not answers of the appliance.
constexpr qint64 MaxAnswerBytes = 64 * 1024;

// The body, byte for byte as the appliance expects it:
// {"service": "Nimbra","method": "setAdminPassword","params":[{"password": P,"encryption": false}]}
// with P the server password as a JSON string (UTF-8, JSON escapes).
QByteArray requestBody(const QString &serverPassword);

// The POST to http://address/rpc with the appliance's device account in the
// URL's user-info part (set through QUrl's setters) and the two headers the
// appliance wants. Its URL is empty (invalid) when address is not a dotted
// IPv4 address; a leading zero is dropped rather than passed on.
QNetworkRequest request(const QString &address, const AppSettings::Account &account);

// What the answer means for the user.
struct Outcome
{
    bool complete = false;
    // For a failure: the short reason shown under the "Adjust fail" title.
    QString reason;
};

// The text of an error code of the appliance (5001 to 5005), or an empty
// text for any other code.
QString errorCodeText(int code);

// Judges an answer. An "error" member that is not null in a JSON object
// answer fails with its code's text (any HTTP status); otherwise a transport
// failure, an HTTP status outside 2xx, or a body that is not a JSON object
// fails with a reason of its own; only a 2xx answer whose JSON object has
// no "error" member, or a null one, is complete. timedOut tells a request
// cut off by the time-out from other transport failures.
Outcome judge(QNetworkReply::NetworkError error, bool timedOut, int httpStatus, const QByteArray &body);

} // namespace NimbraReserveSpace
