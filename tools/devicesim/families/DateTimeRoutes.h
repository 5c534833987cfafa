#pragma once

#include "WebServiceRoutes.h"

#include <QJsonObject>
#include <QStringList>

// The RN cameras' date and time CGI, on every RN device whose entry has an
// "http" server, behind the server's scheme (Digest for a real camera):
//
//   GET /cgi-bin/admin/system.cgi?msubmenu=timezone&action=view
//       "timezone=N;\r\ndst_enable=0|1;\r\n"
//   GET ...?msubmenu=time_format&action=view
//       "timeformat=0|1\r\nhourformat=0|1\r\n"
//   GET ...?msubmenu=datetime&action=view
//       "system_time=yyyy/MM/dd hh:mm:ss\r\nsync_type=N\r\nntp_server=N\r\nntp_addr=T\r\n"
//   GET ...?msubmenu=timezone&action=apply&gmt=N           stores the zone code
//   GET ...?msubmenu=timezone&action=apply&dst_enable=0|1&dst_start_mon=...
//                                                          stores the switch
//   GET ...?msubmenu=time_format&action=apply&format=0|1&hourformat=0|1
//   GET ...?msubmenu=datetime&action=apply&sync_type=0|1|2&year=..&mon=..
//       &day=..&hour=..&min=..&sec=..&ntp_server=0..4
//       stores the mode and server, and the clock unless the mode is NTP
// A stored apply answers "OK\r\n", a malformed one "NG\r\n" and stores
// nothing.
//
// Site keys: "dateTime": {"timezone", "dst_enable", "timeformat",
// "hourformat", "system_time", "sync_type", "ntp_server", "ntp_addr"}
// (defaults 12, 0, 1, 1, "2024/01/01 00:00:00", 2, 4, ""), kept as the
// applies change them; "dateTimeApplyAnswer": text answered to every apply
// instead, nothing stored; "dateTimeSilent": true reads each request and
// never answers.
//
// Log: "datetime-cgi" per request (submenu, action, answer: stored /
// scripted / view / silent / bad-request, and the stored values).
class DateTimeRoutes : public WebServiceRoutes
{
public:
    QString name() const override;

    // The submenus of these routes; the path's other submenus belong to
    // other services.
    static bool isOwnRequest(const HttpRequest &request);
    // One request to the CGI; *event gets the log fields.
    static HttpResponse answer(const HttpRequest &request, Device &device, QJsonObject *event);

protected:
    bool serves(const Device &device) const override;
    bool checkDevice(const Device &device, QString *error) const override;
    void addRoutes(SimContext &context, Device &device, HttpServer &server) override;
};
