#pragma once

#include "base/AppSettings.h"

#include <QByteArray>
#include <QNetworkRequest>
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

// The value of an "Authorization" request header (RFC 2617 Digest, MD5, qop
// form) for a request of method (e.g. "GET", "POST") to url, answering the
// device's "WWW-Authenticate" challenge, with account exactly as given: the
// caller has already settled which account a device query uses (see
// base/ScanAccount.h). An empty cnonce takes a fresh client nonce.
//
// Never fails: a missing or malformed challenge yields a header built from the
// defaults above, which the device will refuse.
QString digestAuthorization(const QByteArray &wwwAuthenticate, const QByteArray &method, const QUrl &url,
                            const AppSettings::Account &account, const QString &cnonce = QString());

// The same for reply, a finished reply that the device refused for want of
// authentication: its challenge and its URL.
QString digestAuthorization(QNetworkReply *reply, const QByteArray &method, const AppSettings::Account &account);

// As above, with a fixed client nonce instead of a fresh one, so that whole
// headers can be compared.
QString digestAuthorizationWithCnonce(QNetworkReply *reply, const QByteArray &method,
                                      const AppSettings::Account &account, const QString &cnonce);

// The Digest retry of every device client: sent went out without
// credentials and refused is its reply, refused for want of authentication.
// The request to send once more is sent again, to the reply's URL, with the
// header built from the reply's challenge and method and account. There is
// never a third attempt: what the retry's reply says is final. cnonce as
// above.
QNetworkRequest digestRetryRequest(const QNetworkRequest &sent, QNetworkReply *refused,
                                   const AppSettings::Account &account, const QString &cnonce = QString());

// The method a reply's request went out with: "GET", "POST", ..., or the
// custom verb.
QByteArray requestMethod(QNetworkReply *reply);

// Realm, nonce and qop of a WWW-Authenticate header value. Quoted values may
// hold commas and "=" characters; a qop list settles on "auth" when it names
// it; when the header carries several challenges the Digest one is used.
DigestChallenge parseDigestChallenge(const QByteArray &wwwAuthenticate);

// The uri parameter for a request URL: from "/cgi-bin" on when the URL text
// holds it (path and query only), otherwise the whole URL text, never with
// user-info. The cameras check the uri in exactly this form, so it is not the
// plain request-target.
QString digestUri(const QUrl &url);
