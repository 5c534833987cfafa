#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

class QNetworkReply;

// The three challenge values the Authorization header is built from. Devices
// that leave one out get the value the cameras of the maker assume.
struct DigestChallenge
{
    QString realm = QStringLiteral("IP Camera");
    QString nonce;
    QString qop = QStringLiteral("auth");
};

// Builds the value of an "Authorization" request header (RFC 2617 Digest,
// MD5, qop form) from the "WWW-Authenticate" challenge of reply, a finished
// reply that the device refused for want of authentication. The caller then
// resends its GET once, to reply->url(), with this header.
//
// Account: an empty user takes the common camera account; when user or
// password is still empty after that, both come from the default camera
// account setting. A non-empty user from the caller is kept together with the
// caller's password, even an empty one.
//
// Never fails: a missing or malformed challenge yields a header built from the
// defaults above, which the device will refuse.
QString digestAuthorization(QNetworkReply *reply, const QString &user, const QString &password);

// As above, with a fixed client nonce instead of a fresh one, so that whole
// headers can be compared.
QString digestAuthorizationWithCnonce(QNetworkReply *reply, const QString &user, const QString &password,
                                      const QString &cnonce);

// Realm, nonce and qop of a WWW-Authenticate header value. Quoted values may
// hold commas and "=" characters; a qop list settles on "auth" when it names
// it; when the header carries several challenges the Digest one is used.
DigestChallenge parseDigestChallenge(const QByteArray &wwwAuthenticate);

// The uri parameter for a request URL: from "/cgi-bin" on when the URL text
// holds it (path and query only), otherwise the whole URL text. The cameras
// check the uri in exactly this form, so it is not the plain request-target.
QString digestUri(const QUrl &url);
