/*
 * Builds the GET URL that drives a TONMIND device, judges the reply to it and shortens that URL
 * for a log line. Nothing is sent from here: the caller sends what apiUrl returns, then hands the
 * reply's error and body to judgeApiReply.
 */
#include "protocol/TonmindApi.h"

#include "net/DeviceUrl.h"

namespace Tonmind {

QUrl apiUrl(const camInfo &device, const AppSettings::Account &account, const QString &type,
            const QString &object, const QueryPairs &extra)
{
    QueryPairs pairs{ { QStringLiteral("username"), account.user },
                      { QStringLiteral("password"), account.password },
                      { QStringLiteral("type"), type },
                      { QStringLiteral("object"), object } };
    // Appended before the loop, so the extra pairs get the same escaping as the account and follow
    // it in the caller's order.
    pairs += extra;
    QString query;
    for (const auto &pair : pairs) {
        if (!query.isEmpty())
            query += QLatin1Char('&');
        // Everything but the unreserved characters is escaped: the device's
        // own query reader is not known to accept even sub-delimiters.
        query += QString::fromLatin1(QUrl::toPercentEncoding(pair.first)) + QLatin1Char('=')
            + QString::fromLatin1(QUrl::toPercentEncoding(pair.second));
    }
    return DeviceUrl::http(device.ip, device.httpPort, QStringLiteral("/cgi-bin/api.cgi"), query);
}

bool isApiSuccess(const QByteArray &body)
{
    // Plain byte search without JSON parsing: "result": 0 with a blank after the colon does not
    // count as success.
    return body.contains("\"result\":0") && body.contains("\"reason\":\"OK\"");
}

ApiOutcome judgeApiReply(QNetworkReply::NetworkError error, const QByteArray &body)
{
    // Tested before the general check, which would also catch this error and report plain Failed.
    if (error == QNetworkReply::AuthenticationRequiredError)
        return ApiOutcome::LoginFailed;
    if (error != QNetworkReply::NoError)
        return ApiOutcome::Failed;
    return isApiSuccess(body) ? ApiOutcome::Succeeded : ApiOutcome::Failed;
}

QString loggableUrl(const QUrl &url)
{
    return url.toString(QUrl::RemoveQuery | QUrl::RemoveUserInfo | QUrl::RemoveFragment);
}

} // namespace Tonmind
