#pragma once

#include "WebServiceRoutes.h"

#include <QJsonObject>
#include <QStringList>

// The password-change CGIs of the RN and HITRON cameras, on every RN or
// HITRON device whose entry has an "http" server, behind the server's
// scheme (so the old password is checked by the challenge):
//
//   RN      GET /cgi-bin/admin/system.cgi?msubmenu=users&action=modify
//               &id=USER&pass=NEW&index=0[&passhint=HINT]
//           with "Referer: http://<ip>/cgi-bin/admin/setup_main.cgi";
//           answers "OK\r\n" and stores NEW as account.password
//   HITRON  GET /system/user.php?app=set&method=modify&user=USER&pass=NEW
//           answers "res=200\r\n" and stores NEW
//
// Once stored, the next request must authenticate with the new password;
// the old one is refused (the same account serves every route and the
// families' packets). A request for another user than the account's, or
// without a password, is answered "NG" (RN) / "res=400" (HITRON); an RN
// request without the Referer gets 403.
//
// Site key "passwordAnswer": {"status": n, "body": text} answers every
// authenticated change so instead and stores nothing; {"silent": true}
// reads the request and never answers.
//
// Log: "password-cgi" per authenticated request (user, passwordGiven,
// hint, refererOk, answer: stored / scripted / silent / bad-request /
// no-referer). The passwords never appear.
class PasswordRoutes : public WebServiceRoutes
{
public:
    QString name() const override;

    // One request to a device's CGI; *event gets the log fields.
    static HttpResponse answerRn(const HttpRequest &request, Device &device, QJsonObject *event);
    static HttpResponse answerHitron(const HttpRequest &request, Device &device, QJsonObject *event);

protected:
    bool serves(const Device &device) const override;
    bool checkDevice(const Device &device, QString *error) const override;
    void addRoutes(SimContext &context, Device &device, HttpServer &server) override;
};
