#pragma once

#include "WebServiceRoutes.h"

#include <QHash>
#include <QJsonObject>
#include <QStringList>

// Where recorders and RN cameras tell their serial number over HTTP, on every
// GLINT or RN device whose entry has an "http" server:
//
//   GLINT  POST /api/publicCmd   open; a JSON command. The system-settings
//          query {"command": "setup/general/system","method": "get"} is
//          answered first with a "missing parameter" error whose "reply"
//          object hands out a session and the API version; asked again with
//          that session it answers {"error": "0", "reply":{"serialNo":...}}.
//   RN     GET  /brand.xml       behind the server's scheme (http.auth, Digest
//          for a real camera; "none" serves it without a login); an XML brand
//          file whose <sn> holds the serial.
//
// Site keys: "serial" (text; default "GL"/"RN" and the MAC's twelve digits;
// "", "N/A" and "FFFFFFFFFFFF" are what unprogrammed units say),
// "missingParameter" (GLINT; default true; false: the recorder answers the
// first query at once, serial included, without the two-step exchange).
// A wrong account is the device's "account" differing from the PC's; no
// answer at all is "httpHang" (HangingHttp.h) instead of "http".
//
// Log: "glint-cmd" per command (stage first/second/unknown/unreadable,
// wellFormed, exactFirstBody, sessionOk, answer) and "serial-served" per
// brand file handed out; the server's own "http" event follows each.
class SerialRoutes : public WebServiceRoutes
{
public:
    static constexpr int kSessionsKept = 16;

    QString name() const override;

    static QByteArray glintFirstBody();
    static QString apiVersion();
    // The serial number the device reports.
    static QString serialOf(const Device &device);

    // One GLINT command; *event gets the log fields.
    HttpResponse glintCommand(const HttpRequest &request, const Device &device, QJsonObject *event);
    static HttpResponse brandFile(const Device &device);

protected:
    bool serves(const Device &device) const override;
    bool checkDevice(const Device &device, QString *error) const override;
    void addRoutes(SimContext &context, Device &device, HttpServer &server) override;

private:
    QString issueSession(const Device &device);

    QHash<const Device *, QStringList> m_sessions;
};
