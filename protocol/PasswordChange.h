#pragma once

#include "base/AppSettings.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

// The password-change requests of the RN and HITRON cameras and how their
// answers read. Both take one GET that carries the new password in its
// query; the current account rides in the URL's user-info, from which the
// network layer answers the camera's first challenge (Basic or Digest).
namespace PasswordChange {

// The hint as the RN cameras take it: without the characters their CGI
// cannot hold (? & / \ { } ( ) [ ] " '). Blanks stay; the URL escapes them.
QString cleanRnHint(const QString &hint);

// GET http://ip:webPort/cgi-bin/admin/system.cgi?msubmenu=users&action=modify
//     &id=<user>&pass=<new>&index=0[&passhint=<cleaned hint>]
// Every value is percent-encoded for its parameter, the account set through
// QUrl's setters. An empty (invalid) QUrl when ip or webPort is unusable.
QUrl rnRequestUrl(const QString &ip, const QString &webPort, const AppSettings::Account &account,
                  const QString &newPassword, const QString &hint);

// GET http://ip:webPort/system/user.php?app=set&method=modify&user=<user>&pass=<new>
QUrl hitronRequestUrl(const QString &ip, const QString &webPort, const AppSettings::Account &account,
                      const QString &newPassword);

// The body as the cameras mean it: the bytes up to the first NUL, Latin-1.
QString bodyText(const QByteArray &body);

// The Note of a finished request. hasStatus is false when no HTTP status
// came back (no connection, silence cut off by the time-out).
//   RN:     "Unknown HTTP Error" / "Success" (200 and exactly "OK\r\n") /
//           "Invalid credential" (401) / "Failed(<status>)"
//   HITRON: "Timeout" / "Success" (200 and "res=200" in the body) /
//           "Invalid credential" (401) / "Failed(<status>)"
QString rnNote(bool hasStatus, int status, const QString &body);
QString hitronNote(bool hasStatus, int status, const QString &body);

} // namespace PasswordChange
