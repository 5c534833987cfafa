/*
 * Issues the challenge for Basic or Digest authentication and judges the Authorization header that
 * comes back. challenge() enters a fresh nonce in the NonceBook, and check() later looks it up
 * there, so both must be given the same book and the same clock. check() goes through the header
 * step by step and returns at the first mismatch with a reason. It records the nonce count only
 * once the response hash has proved right.
 */
#include "HttpAuth.h"

#include <QCryptographicHash>
#include <QRandomGenerator>
#include <QUrl>

QByteArray NonceBook::issue(HttpSettings::NonceStyle style, qint64 nowMs)
{
    // Sixteen random bytes become 24 characters in Base64 or 32 in hexadecimal.
    QByteArray raw(16, '\0');
    for (int i = 0; i < raw.size(); ++i)
        raw[i] = char(QRandomGenerator::system()->bounded(256));
    const QByteArray nonce = style == HttpSettings::NonceStyle::Base64 ? raw.toBase64() : raw.toHex();
    // Starting from count 0 makes 1 the lowest count a client can use.
    m_entries.insert(nonce, Entry{nowMs, 0});
    m_order.append(nonce);
    // The map and the order list lose the oldest nonce together. A client still using it is then
    // told it was never issued, not that it expired.
    while (m_order.size() > kCapacity)
        m_entries.remove(m_order.takeFirst());
    return nonce;
}

// Changes nothing; record() stores the count separately. Counts may skip but not repeat: after 3,
// a 3 is refused while 4 or 9 passes. A nonce exactly kLifetimeMs old is still good.
NonceBook::Check NonceBook::check(const QByteArray &nonce, quint32 nc, qint64 nowMs) const
{
    const auto it = m_entries.constFind(nonce);
    if (it == m_entries.constEnd())
        return Check::Unknown;
    if (nowMs - it->issuedMs > kLifetimeMs)
        return Check::Expired;
    if (nc <= it->lastCount)
        return Check::Replayed;
    return Check::Ok;
}

void NonceBook::record(const QByteArray &nonce, quint32 nc)
{
    auto it = m_entries.find(nonce);
    if (it != m_entries.end())
        it->lastCount = nc;
}

namespace HttpAuth {

QByteArray md5Hex(const QByteArray &data)
{
    return QCryptographicHash::hash(data, QCryptographicHash::Md5).toHex();
}

// Skips the scheme word and collects the name=value pairs with lower-cased names. A header without
// a space has no parameters.
QMap<QString, QString> parseParams(const QByteArray &headerValue)
{
    QMap<QString, QString> out;
    const QByteArray text = headerValue.trimmed();
    int i = text.indexOf(' ');
    if (i < 0)
        return out;
    const int n = text.size();
    while (i < n) {
        while (i < n && (text.at(i) == ' ' || text.at(i) == ',' || text.at(i) == '\t'))
            ++i;
        const int nameStart = i;
        while (i < n && text.at(i) != '=' && text.at(i) != ',')
            ++i;
        const QString name = QString::fromUtf8(text.mid(nameStart, i - nameStart)).trimmed().toLower();
        // The index now stands on a comma or at the end, so the next round moves on.
        if (i >= n || text.at(i) != '=') {
            continue; // a bare token (e.g. a qop list member) carries no value
        }
        ++i; // '='
        QByteArray value;
        if (i < n && text.at(i) == '"') {
            // A quoted value may contain commas. If the closing quote is missing, the rest of the
            // header is the value.
            const int close = text.indexOf('"', i + 1);
            const int end = close < 0 ? n : close;
            value = text.mid(i + 1, end - i - 1);
            i = close < 0 ? n : close + 1;
        } else {
            const int comma = text.indexOf(',', i);
            const int end = comma < 0 ? n : comma;
            value = text.mid(i, end - i).trimmed();
            i = end;
        }
        // The first of several parameters with the same name wins.
        if (!name.isEmpty() && !out.contains(name))
            out.insert(name, QString::fromUtf8(value));
    }
    return out;
}

QByteArray challenge(const HttpSettings &settings, NonceBook &nonces, qint64 nowMs)
{
    // Basic needs no nonce, so the book is left alone; any other setting gets a Digest challenge.
    if (settings.auth == HttpSettings::Auth::Basic)
        return "Basic realm=\"" + settings.realm.toUtf8() + "\"";
    return "Digest realm=\"" + settings.realm.toUtf8() + "\", qop=\"auth\", nonce=\""
           + nonces.issue(settings.nonceStyle, nowMs) + "\", algorithm=MD5";
}

namespace {

QString normalizedPath(const QUrl &url)
{
    const QString path = url.path(QUrl::FullyEncoded);
    // Makes an address without a path equal to one that ends in "/".
    return path.isEmpty() ? QStringLiteral("/") : path;
}

bool samePathAndQuery(const QUrl &a, const QUrl &b)
{
    // Comparing hasQuery() as well keeps "/a" and "/a?" apart, although the query text of both is
    // empty.
    return normalizedPath(a) == normalizedPath(b) && a.hasQuery() == b.hasQuery()
           && a.query(QUrl::FullyEncoded) == b.query(QUrl::FullyEncoded);
}

AuthOutcome refused(AuthOutcome outcome, const QString &problem)
{
    // The outcome is passed by value and returned, so the scheme and user found so far reach the
    // caller along with the refusal.
    outcome.ok = false;
    outcome.problem = problem;
    return outcome;
}

} // namespace

// Accepts the uri in two forms, a path such as "/x?y=1" or a full http address, and compares path
// and query with the request line in both.
bool sameTarget(const QString &uri, const QByteArray &requestTarget, const QHostAddress &serverAddress,
                quint16 serverPort, const QByteArray &hostHeader)
{
    const QUrl target = QUrl::fromEncoded(requestTarget, QUrl::TolerantMode);
    const QUrl written(uri, QUrl::TolerantMode);
    if (!written.isValid() || !target.isValid())
        return false;
    // The host test catches "//cam/x", which starts with a slash but names a host.
    if (uri.startsWith(QLatin1Char('/')))
        return written.host().isEmpty() && samePathAndQuery(written, target);
    if (written.scheme() != QLatin1String("http"))
        return false;
    QString hostFromHeader = QString::fromLatin1(hostHeader);
    const int colon = hostFromHeader.lastIndexOf(QLatin1Char(':'));
    // Cuts off the port: "cam:8080" becomes "cam".
    if (colon > 0)
        hostFromHeader.truncate(colon);
    const QString host = written.host();
    const bool hostOk = QHostAddress(host) == serverAddress
                        || (!hostFromHeader.isEmpty() && host.compare(hostFromHeader, Qt::CaseInsensitive) == 0);
    return hostOk && written.port(80) == serverPort && written.userInfo().isEmpty() && samePathAndQuery(written, target);
}

AuthOutcome check(const HttpRequest &request, const HttpSettings &settings, const QString &user,
                  const QString &password, NonceBook &nonces, const QHostAddress &serverAddress,
                  quint16 serverPort, qint64 nowMs)
{
    AuthOutcome outcome;
    const QByteArray header = request.header("Authorization").trimmed();
    if (header.isEmpty())
        return refused(outcome, QStringLiteral("no Authorization header"));
    const int space = header.indexOf(' ');
    outcome.scheme = QString::fromLatin1(space < 0 ? header : header.left(space));

    if (settings.auth == HttpSettings::Auth::Basic) {
        if (outcome.scheme.compare(QLatin1String("Basic"), Qt::CaseInsensitive) != 0)
            return refused(outcome, QStringLiteral("scheme %1, the device asks for Basic").arg(outcome.scheme));
        const QByteArray decoded = QByteArray::fromBase64(header.mid(space + 1).trimmed());
        // Only the first colon separates, so "user:a:b" means the password "a:b".
        const int colon = decoded.indexOf(':');
        outcome.user = QString::fromUtf8(colon < 0 ? decoded : decoded.left(colon));
        if (colon < 0)
            return refused(outcome, QStringLiteral("Basic credentials without ':'"));
        if (outcome.user != user)
            return refused(outcome, QStringLiteral("unknown user"));
        if (QString::fromUtf8(decoded.mid(colon + 1)) != password)
            return refused(outcome, QStringLiteral("wrong password"));
        outcome.ok = true;
        return outcome;
    }

    if (outcome.scheme.compare(QLatin1String("Digest"), Qt::CaseInsensitive) != 0)
        return refused(outcome, QStringLiteral("scheme %1, the device asks for Digest").arg(outcome.scheme));
    const QMap<QString, QString> p = parseParams(header);
    outcome.user = p.value(QStringLiteral("username"));
    outcome.digestParams = p;
    // The hash is left out of what the caller receives; the local map keeps it for the comparison
    // at the end.
    outcome.digestParams.remove(QStringLiteral("response"));
    for (const char *required : {"username", "realm", "nonce", "uri", "response"}) {
        if (!p.contains(QLatin1String(required)))
            return refused(outcome, QStringLiteral("Digest header without %1").arg(QLatin1String(required)));
    }
    if (outcome.user != user)
        return refused(outcome, QStringLiteral("unknown user"));
    if (p.value(QStringLiteral("realm")) != settings.realm)
        return refused(outcome, QStringLiteral("realm \"%1\", the device's is \"%2\"")
                                    .arg(p.value(QStringLiteral("realm")), settings.realm));
    // A header that names no algorithm is taken as MD5.
    const QString algorithm = p.value(QStringLiteral("algorithm"), QStringLiteral("MD5"));
    if (algorithm.compare(QLatin1String("MD5"), Qt::CaseInsensitive) != 0)
        return refused(outcome, QStringLiteral("algorithm %1").arg(algorithm));
    if (p.value(QStringLiteral("qop")) != QLatin1String("auth"))
        return refused(outcome, QStringLiteral("qop \"%1\", the device offered \"auth\"").arg(p.value(QStringLiteral("qop"))));
    const QString ncText = p.value(QStringLiteral("nc"));
    bool ncOk = false;
    const quint32 nc = ncText.toUInt(&ncOk, 16);
    // The count must be written in full: "00000001" is 1, while a plain "1" is refused.
    if (ncText.size() != 8 || !ncOk || !p.contains(QStringLiteral("cnonce")))
        return refused(outcome, QStringLiteral("qop auth needs nc (8 hex digits) and cnonce"));
    const QString uri = p.value(QStringLiteral("uri"));
    if (!sameTarget(uri, request.target, serverAddress, serverPort, request.header("Host")))
        return refused(outcome, QStringLiteral("uri \"%1\" does not name the request target \"%2\"")
                                    .arg(uri, QString::fromLatin1(request.target)));
    const QByteArray nonce = p.value(QStringLiteral("nonce")).toUtf8();
    // Looked up before any hashing, so a stale nonce is reported as such even if the password is
    // wrong too.
    switch (nonces.check(nonce, nc, nowMs)) {
    case NonceBook::Check::Unknown: return refused(outcome, QStringLiteral("nonce was never issued"));
    case NonceBook::Check::Expired: return refused(outcome, QStringLiteral("nonce expired"));
    case NonceBook::Check::Replayed: return refused(outcome, QStringLiteral("nonce count not above the last one"));
    case NonceBook::Check::Ok: break;
    }
    const QByteArray ha1 = md5Hex(user.toUtf8() + ':' + settings.realm.toUtf8() + ':' + password.toUtf8());
    const QByteArray ha2 = md5Hex(request.method + ':' + uri.toUtf8());
    // Uses uri, nc and cnonce as the client wrote them, because its own hash covers that exact
    // text; rebuilding nc from the number could change the case of its digits.
    const QByteArray expected = md5Hex(ha1 + ':' + nonce + ':' + ncText.toLatin1() + ':'
                                       + p.value(QStringLiteral("cnonce")).toUtf8() + ":auth:" + ha2);
    // md5Hex() gives lower-case digits, so an upper-case response is lowered first.
    if (p.value(QStringLiteral("response")).toLatin1().toLower() != expected)
        return refused(outcome, QStringLiteral("response does not match (wrong password?)"));
    // Done only after a match, so a request with a wrong response does not use up the count.
    nonces.record(nonce, nc);
    outcome.ok = true;
    return outcome;
}

} // namespace HttpAuth
