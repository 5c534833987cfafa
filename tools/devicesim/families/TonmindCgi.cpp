/*
 * Answers the read requests of the TONMIND web interface by building a JSON text from the device's
 * current values. The account is checked first, then the type and object, and the outcome becomes
 * both the "result" in the body and a field in the caller's log event. Refusals are also sent as
 * HTTP 200, so a client must read the body to tell them apart.
 */
#include "TonmindCgi.h"

#include "../Device.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace TonmindCgi {

namespace {

// A JSON string literal, quotes and escapes included.
QByteArray quoted(const QString &text)
{
    const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return array.mid(1, array.size() - 2);
}

// The camera writes its members in a fixed order, "result" first; written by
// hand because a JSON library would sort them.
QByteArray body(int result, const QString &reason, const QList<QPair<const char *, QString>> &data)
{
    // The result is a bare number, while the reason and the data values are quoted texts. With an
    // empty list the "data" member is left out, so an error ends right after the reason.
    QByteArray out = "{\"result\":" + QByteArray::number(result) + ",\"reason\":" + quoted(reason);
    if (!data.isEmpty()) {
        out += ",\"data\":{";
        for (int i = 0; i < data.size(); ++i) {
            if (i > 0)
                out += ',';
            out += quoted(QLatin1String(data.at(i).first)) + ':' + quoted(data.at(i).second);
        }
        out += '}';
    }
    return out + "}\r\n";
}

HttpResponse json(const QByteArray &text)
{
    HttpResponse response = HttpResponse::text(200, text);
    response.contentType = "application/json";
    return response;
}

} // namespace

// Only reads the device. The event receives the user name and whether the account matched, but not
// the password.
HttpResponse answer(const HttpRequest &request, const Device &device, QJsonObject *event)
{
    const QString user = request.queryValue(QStringLiteral("username"));
    const QString type = request.queryValue(QStringLiteral("type"));
    const QString object = request.queryValue(QStringLiteral("object"));
    // Both keys must be present, so a request that omits the password cannot match an account
    // whose password is empty.
    const bool accountOk = request.hasQueryKey(QStringLiteral("username"))
                           && request.hasQueryKey(QStringLiteral("password"))
                           && user == device.text(QStringLiteral("account.user"))
                           && request.queryValue(QStringLiteral("password")) == device.text(QStringLiteral("account.password"));
    event->insert(QStringLiteral("object"), object);
    event->insert(QStringLiteral("type"), type);
    event->insert(QStringLiteral("user"), user);
    event->insert(QStringLiteral("accountOk"), accountOk);

    int result = 0;
    QByteArray text;
    // The account is judged before the parameters: a wrong password with an unknown object gives
    // -1, not -2.
    if (!accountOk) {
        result = -1;
        text = body(result, QStringLiteral("Invalid username or password"), {});
    } else if (type != QLatin1String("get")
               || (object != QLatin1String("network") && object != QLatin1String("status"))) {
        result = -2;
        text = body(result, QStringLiteral("Invalid parameter"), {});
    } else if (object == QLatin1String("network")) {
        // Values are taken at the time of the request, so an address or netmask changed earlier
        // shows up here. The flag is sent as the text "1" or "0", not as a JSON boolean.
        text = body(result, QStringLiteral("OK"),
                    {{"dhcp", device.flag(QStringLiteral("dhcp")) ? QStringLiteral("1") : QStringLiteral("0")},
                     {"ip", device.ip.toString()},
                     {"netmask", device.text(QStringLiteral("netmask"))},
                     {"gateway", device.text(QStringLiteral("gateway"))},
                     {"mac", device.macText.toUpper()}});
    } else {
        // Only "status" can get this far, since other objects were refused above. The uptime is a
        // fixed text and does not count.
        text = body(result, QStringLiteral("OK"),
                    {{"model", device.text(QStringLiteral("model"))},
                     {"version", device.text(QStringLiteral("firmware"))},
                     {"name", device.text(QStringLiteral("name"))},
                     {"uptime", QStringLiteral("86400")}});
    }
    event->insert(QStringLiteral("result"), result);
    return json(text);
}

} // namespace TonmindCgi
