#pragma once

#include "HttpMessage.h"
#include "HttpSettings.h"

#include <QHash>
#include <QHostAddress>
#include <QMap>
#include <QString>

// The nonces one device has handed out in its Digest challenges. A nonce
// stays usable for a while, and each use must carry a higher nonce count
// than the last, so a captured header cannot be sent again.
class NonceBook
{
public:
    enum class Check { Ok, Unknown, Expired, Replayed };

    static constexpr int kCapacity = 256;
    static constexpr qint64 kLifetimeMs = 120000;

    QByteArray issue(HttpSettings::NonceStyle style, qint64 nowMs);
    // Whether (nonce, nc) may be used now; does not record it.
    Check check(const QByteArray &nonce, quint32 nc, qint64 nowMs) const;
    void record(const QByteArray &nonce, quint32 nc);

private:
    struct Entry
    {
        qint64 issuedMs = 0;
        quint32 lastCount = 0;
    };
    QHash<QByteArray, Entry> m_entries;
    QList<QByteArray> m_order;
};

// What the Authorization header of a request came to.
struct AuthOutcome
{
    QString scheme;  // as the client wrote it ("Digest", "Basic"), empty without a header
    QString user;    // the user name it claimed
    bool ok = false;
    QString problem; // why it was refused; never holds a password
    // A Digest header's parameters as written, less the response hash.
    QMap<QString, QString> digestParams;
};

namespace HttpAuth {

// name=value pairs after the scheme word; quoted values may hold commas.
QMap<QString, QString> parseParams(const QByteArray &headerValue);

// The WWW-Authenticate value of a 401, with a fresh nonce for Digest.
QByteArray challenge(const HttpSettings &settings, NonceBook &nonces, qint64 nowMs);

// Checks the request's Authorization header against the account. For
// Digest: realm, qop "auth", MD5, a nonce this device issued (count rising),
// the uri naming the request's own target, and the response hash.
AuthOutcome check(const HttpRequest &request, const HttpSettings &settings, const QString &user,
                  const QString &password, NonceBook &nonces, const QHostAddress &serverAddress,
                  quint16 serverPort, qint64 nowMs);

// Whether a Digest uri names the request's target: either its path form
// ("/cgi-bin/x.cgi?a=1") or the absolute URL of this server with the same
// path and query. Percent-encoding may differ where it does not change the
// meaning (a blank sent as %20 and written as a blank).
bool sameTarget(const QString &uri, const QByteArray &requestTarget, const QHostAddress &serverAddress,
                quint16 serverPort, const QByteArray &hostHeader);

QByteArray md5Hex(const QByteArray &data);

} // namespace HttpAuth
