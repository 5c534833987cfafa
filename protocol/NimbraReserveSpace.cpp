/*
 * Builds the request that hands the storage appliance the server password, and turns the outcome
 * of that request into success or a reason for the user. Nothing is sent here: the caller posts
 * requestBody with request, then passes the transport error, time-out flag, HTTP status and body
 * to judge. The checks in judge run from the most telling to the least, and the first that applies
 * decides the reason.
 */
#include "protocol/NimbraReserveSpace.h"

#include "base/DottedIPv4.h"
#include "net/DeviceUrl.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace NimbraReserveSpace {

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("NimbraReserveSpace", text);
}

// A JSON string literal of text, quotes included.
QByteArray jsonString(const QString &text)
{
    // The text is wrapped in an array because a document's top level is an array or object here;
    // cutting the first and last byte removes the brackets. The text a"b becomes ["a\"b"] and then
    // "a\"b".
    const QByteArray array = QJsonDocument(QJsonArray{ text }).toJson(QJsonDocument::Compact);
    return array.mid(1, array.size() - 2);
}

} // namespace

QByteArray requestBody(const QString &serverPassword)
{
    // Joined by hand because QJsonObject would sort the keys and change the spacing. jsonString
    // brings its own quotes, so none stand around the password here.
    return QByteArrayLiteral("{\"service\": \"Nimbra\",\"method\": \"setAdminPassword\",\"params\":[{\"password\": ")
        + jsonString(serverPassword) + QByteArrayLiteral(",\"encryption\": false}]}");
}

QNetworkRequest request(const QString &address, const AppSettings::Account &account)
{
    QNetworkRequest request(
        DeviceUrl::http(DottedIPv4::canonical(address), QString(), QLatin1String(Path), QString(), account));
    // Without this header Qt labels a POST body as form data.
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    request.setRawHeader("X-Requested-With", "XMLHttpRequest");
    return request;
}

// An empty result is the signal for judge to word a message of its own.
QString errorCodeText(int code)
{
    switch (code) {
    case 5001:
        return QStringLiteral("No Target");
    case 5002:
        return QStringLiteral("Target is not connected to the nimbra server");
    case 5003:
        return QStringLiteral("Authentication failed on the nimbra server");
    case 5004:
        return QStringLiteral("Failed to set the reserve space for NAS");
    case 5005:
        return QStringLiteral("No NAS to set the reserve space");
    default:
        return QString();
    }
}

Outcome judge(QNetworkReply::NetworkError error, bool timedOut, int httpStatus, const QByteArray &body)
{
    Outcome outcome;
    // The appliance's own words come first: an error object in the body says
    // more than the status line it came with.
    QJsonParseError parse{};
    // The body is cut at its first zero byte, since the parser rejects anything but white space
    // after the document.
    const int end = body.indexOf('\0');
    const QJsonDocument document = QJsonDocument::fromJson(end < 0 ? body : body.left(end), &parse);
    const bool isObject = parse.error == QJsonParseError::NoError && document.isObject();
    const QJsonValue errorValue = isObject ? document.object().value(QLatin1String("error")) : QJsonValue();
    // Only a missing or null member passes; "error": false or an empty text there still counts as
    // a failure.
    if (isObject && !errorValue.isNull() && !errorValue.isUndefined()) {
        const QJsonValue code = errorValue.toObject().value(QLatin1String("code"));
        // Zero matches no known code. Code 5003 gives its fixed text, 6000 gives "The NAS reported
        // error 6000.", and the string "5003" gives the message without a number.
        const int number = code.isDouble() ? code.toInt() : 0;
        outcome.reason = errorCodeText(number);
        if (outcome.reason.isEmpty()) {
            outcome.reason = code.isDouble() ? tr("The NAS reported error %1.").arg(code.toVariant().toString())
                                             : tr("The NAS reported an error.");
        }
        return outcome;
    }
    // Must come before the status test, or a request cut off without any status would be reported
    // as unreachable.
    if (timedOut) {
        outcome.reason = tr("The NAS did not answer in time.");
        return outcome;
    }
    if (httpStatus == 0) {
        // Qt's error text may quote the URL, and with it the account: only
        // the kind of failure is told.
        outcome.reason = error == QNetworkReply::ConnectionRefusedError
            ? tr("The NAS refused the connection.")
            : tr("The NAS could not be reached.");
        return outcome;
    }
    // A redirect such as 302 fails here too.
    if (httpStatus < 200 || httpStatus > 299) {
        outcome.reason = httpStatus == 401 ? tr("The NAS refused the account (HTTP status 401).")
                                           : tr("The NAS answered with HTTP status %1.").arg(httpStatus);
        return outcome;
    }
    if (!isObject) {
        outcome.reason = tr("The NAS gave an answer that could not be read.");
        return outcome;
    }
    // The one place where complete becomes true; reason stays empty.
    outcome.complete = true;
    return outcome;
}

} // namespace NimbraReserveSpace
