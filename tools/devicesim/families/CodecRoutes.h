#pragma once

#include "WebServiceRoutes.h"

#include <QJsonObject>
#include <QStringList>

// The RN cameras' video CGI, on every RN device whose entry has an "http"
// server, behind the server's scheme (Digest for a real camera):
//
//   GET /cgi-bin/admin/basic.cgi?msubmenu=video&action=view&profile_no=N
//       "profile_no=N\r\ncodec=C\r\n..." with the codec the profile holds
//   GET /cgi-bin/admin/basic.cgi?msubmenu=video&action=apply&profile_no=N&codec=C
//       stores C for profile N and answers "OK\r\nresult : 1\r\n"
//
// Profiles 0 and 1 exist; codec numbers 1 (H.264), 2 (MJPEG), 3 (H.265).
// Site keys: "codec": {"0": number, "1": number} (both default 1);
// "codecApplyAnswer": text answered to every apply instead, nothing stored
// (a refusal such as "NG\r\nresult : 0\r\n"); "codecLoginRefused": true
// answers every request with a Digest challenge, a right Authorization
// included, so the client sees two 401 in a row; "codecSilent": true reads
// each request and never answers.
//
// Log: "codec-cgi" per request (action, profile, codec, answer: stored /
// scripted / view / refused-login / silent / bad-request).
class CodecRoutes : public WebServiceRoutes
{
public:
    QString name() const override;

    // One request to the CGI; *event gets the log fields.
    static HttpResponse answer(const HttpRequest &request, Device &device, QJsonObject *event);

protected:
    bool serves(const Device &device) const override;
    bool checkDevice(const Device &device, QString *error) const override;
    void addRoutes(SimContext &context, Device &device, HttpServer &server) override;
};
