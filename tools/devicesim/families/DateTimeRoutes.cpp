/*
 * Answers the RN cameras' date and time CGI for three submenus: timezone, time_format and
 * datetime. isOwnRequest filters the shared path, then answer deals with the scripted cases and
 * passes the rest to view or apply. Both work on the device's values under the "dateTime." prefix:
 * view reads them with fallbacks, and apply writes them through stored. An apply checks all its
 * fields before it stores the first, so a refused request changes nothing.
 */
#include "DateTimeRoutes.h"

#include "../Device.h"

#include <QDateTime>

namespace {

// Prefix of the site's "dateTime" object, so values from the site file and values from applies
// share the same keys.
const QString kState = QStringLiteral("dateTime.");

HttpResponse refused(QJsonObject *event)
{
    return WebServiceRoutes::badRequest("NG\r\n", event);
}

QString stateOf(const Device &device, const char *key, const char *fallback)
{
    return device.text(kState + QLatin1String(key), QLatin1String(fallback));
}

// A decimal number within [low, high], or nothing.
bool inRange(const QString &text, int low, int high, int *value)
{
    bool ok = false;
    const int number = text.toInt(&ok);
    // Comparing with the number's own text rejects other spellings that toInt accepts: "07" parses
    // to 7 but differs from "7", so mon=07 is refused. *value is left alone on failure.
    if (!ok || number < low || number > high || text != QString::number(number))
        return false;
    *value = number;
    return true;
}

// Writes values that are already checked, and logs the same pairs under "stored". Callers must
// finish their checks first, as nothing here can refuse or undo.
HttpResponse stored(Device &device, const QList<QPair<QString, QString>> &values, QJsonObject *event)
{
    QJsonObject changed;
    for (const auto &value : values) {
        device.setValue(kState + value.first, value.second);
        changed.insert(value.first, value.second);
    }
    event->insert(QStringLiteral("answer"), QStringLiteral("stored"));
    event->insert(QStringLiteral("stored"), changed);
    return HttpResponse::text(200, "OK\r\n");
}

HttpResponse view(const QString &submenu, const Device &device, QJsonObject *event)
{
    event->insert(QStringLiteral("answer"), QStringLiteral("view"));
    QByteArray body;
    // The timezone lines end in ";" before the line break, unlike those of the other two submenus.
    if (submenu == QLatin1String("timezone")) {
        body = "timezone=" + stateOf(device, "timezone", "12").toUtf8() + ";\r\ndst_enable="
            + stateOf(device, "dst_enable", "0").toUtf8() + ";\r\n";
    } else if (submenu == QLatin1String("time_format")) {
        body = "timeformat=" + stateOf(device, "timeformat", "1").toUtf8() + "\r\nhourformat="
            + stateOf(device, "hourformat", "1").toUtf8() + "\r\n";
    } else {
        // This branch is datetime, as answer has already refused other submenus. The clock is the
        // stored text and does not run on between views.
        body = "system_time=" + stateOf(device, "system_time", "2024/01/01 00:00:00").toUtf8() + "\r\nsync_type="
            + stateOf(device, "sync_type", "2").toUtf8() + "\r\nntp_server=" + stateOf(device, "ntp_server", "4").toUtf8()
            + "\r\nntp_addr=" + stateOf(device, "ntp_addr", "").toUtf8() + "\r\n";
    }
    return HttpResponse::text(200, body);
}

HttpResponse apply(const HttpRequest &request, const QString &submenu, Device &device, QJsonObject *event)
{
    const auto q = [&request](const char *key) { return request.queryValue(QLatin1String(key)); };
    int value = 0;
    if (submenu == QLatin1String("timezone")) {
        // A request with gmt sets the zone only, and any DST fields beside it are ignored. Without
        // gmt it is taken as the DST switch.
        if (!q("gmt").isNull()) {
            if (!inRange(q("gmt"), 0, 36, &value))
                return refused(event);
            return stored(device, { { QStringLiteral("timezone"), QString::number(value) } }, event);
        }
        // Of the DST period only the presence of two fields is checked; their values are neither
        // read nor stored.
        if (!inRange(q("dst_enable"), 0, 1, &value) || q("dst_start_mon").isNull() || q("dst_end_hour").isNull())
            return refused(event);
        return stored(device, { { QStringLiteral("dst_enable"), QString::number(value) } }, event);
    }
    if (submenu == QLatin1String("time_format")) {
        int hour = 0;
        // Both formats are required, so neither can be changed alone. The request's "format" is
        // stored as "timeformat", the name that view uses.
        if (!inRange(q("format"), 0, 1, &value) || !inRange(q("hourformat"), 0, 1, &hour))
            return refused(event);
        return stored(device,
                      { { QStringLiteral("timeformat"), QString::number(value) },
                        { QStringLiteral("hourformat"), QString::number(hour) } },
                      event);
    }
    int sync = 0;
    int server = 0;
    if (!inRange(q("sync_type"), 0, 2, &sync) || !inRange(q("ntp_server"), 0, 4, &server))
        return refused(event);
    QList<QPair<QString, QString>> values{ { QStringLiteral("sync_type"), QString::number(sync) },
                                           { QStringLiteral("ntp_server"), QString::number(server) } };
    int year = 0, mon = 0, day = 0, hour = 0, min = 0, sec = 0;
    // The clock fields are required in every mode, even when sync_type 0 means they will not be
    // stored.
    if (!inRange(q("year"), 1970, 2099, &year) || !inRange(q("mon"), 1, 12, &mon) || !inRange(q("day"), 1, 31, &day)
        || !inRange(q("hour"), 0, 23, &hour) || !inRange(q("min"), 0, 59, &min) || !inRange(q("sec"), 0, 59, &sec))
        return refused(event);
    // Catches dates whose parts are each in range but which do not exist: 2023, 2, 30 passes the
    // checks above and is refused here.
    const QDateTime clock(QDate(year, mon, day), QTime(hour, min, sec));
    if (!clock.isValid())
        return refused(event);
    // With sync_type 0 the earlier system_time stays, so a view still shows the old clock text.
    if (sync != 0)
        values.append({ QStringLiteral("system_time"), clock.toString(QStringLiteral("yyyy/MM/dd hh:mm:ss")) });
    return stored(device, values, event);
}

} // namespace

QString DateTimeRoutes::name() const
{
    return QStringLiteral("DATETIME");
}

bool DateTimeRoutes::serves(const Device &device) const
{
    return device.family == QLatin1String("RN") && device.value(QStringLiteral("http")).type() == QVariant::Map;
}

bool DateTimeRoutes::checkDevice(const Device &device, QString *error) const
{
    return objectOrAbsent(device, QStringLiteral("dateTime"), QStringLiteral("an object of settings"), error);
}

void DateTimeRoutes::addRoutes(SimContext &context, Device &, HttpServer &server)
{
    // The path is shared with the cameras' other system settings (the
    // password change): these routes take their own submenus only.
    server.addFilteredRoute("GET", QStringLiteral("/cgi-bin/admin/system.cgi"), &DateTimeRoutes::isOwnRequest,
                            logged(context, QStringLiteral("datetime-cgi"), &DateTimeRoutes::answer));
}

// Looks at the submenu only, so a request with a wrong action still comes here and gets this
// service's "NG".
bool DateTimeRoutes::isOwnRequest(const HttpRequest &request)
{
    const QString submenu = request.queryValue(QStringLiteral("msubmenu"));
    return submenu == QLatin1String("timezone") || submenu == QLatin1String("time_format")
        || submenu == QLatin1String("datetime");
}

HttpResponse DateTimeRoutes::answer(const HttpRequest &request, Device &device, QJsonObject *event)
{
    const QString submenu = request.queryValue(QStringLiteral("msubmenu"));
    const QString action = request.queryValue(QStringLiteral("action"));
    event->insert(QStringLiteral("submenu"), submenu);
    event->insert(QStringLiteral("action"), action);

    if (device.flag(QStringLiteral("dateTimeSilent")))
        return silence(event);
    // Repeats the route's filter because answer is public and can be called without it; view and
    // apply both treat an unknown submenu as datetime.
    if (submenu != QLatin1String("timezone") && submenu != QLatin1String("time_format")
        && submenu != QLatin1String("datetime"))
        return refused(event);
    if (action == QLatin1String("view"))
        return view(submenu, device, event);
    if (action != QLatin1String("apply"))
        return refused(event);
    // Comes before the fields are checked, so even a malformed apply gets the scripted text, and
    // nothing is stored.
    if (device.contains(QStringLiteral("dateTimeApplyAnswer")))
        return scripted(200, device.text(QStringLiteral("dateTimeApplyAnswer")).toUtf8(), event);
    return apply(request, submenu, device, event);
}
