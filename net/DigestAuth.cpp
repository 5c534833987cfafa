/*
 * Answers a device's WWW-Authenticate challenge with the text of a Digest Authorization header.
 * The challenge is split into items at commas outside quotes, the items are grouped by scheme, and
 * realm, nonce and qop are read over the defaults of DigestChallenge. These are hashed with the
 * account, method and uri into the response. The functions that take a reply draw challenge and
 * URL from it and end in the same digestAuthorization, so a retry and a directly built header
 * follow one path. No state is kept between calls.
 */
#include "net/DigestAuth.h"

#include <QCryptographicHash>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QStringList>
#include <QUuid>

namespace {

// The hash comes back as 32 lower-case hex digits, and this text, not the 16 raw bytes, is what
// goes into the next hash. UTF-8 matches the charset named in the header.
QString md5Hex(const QString &text)
{
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5).toHex());
}

struct ParsedChallenge
{
    // Empty when the first parameter came without a scheme word in front of it.
    QString scheme;
    QList<QPair<QString, QString>> params; // lower-cased name, value
};

// Splits a header value at commas and line breaks that stand outside double
// quotes. An unterminated quote runs to the end of the text.
QStringList splitOutsideQuotes(const QString &text)
{
    QStringList items;
    QString current;
    bool inQuotes = false;
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (inQuotes) {
            current += c;
            // The backslash and the character after it are copied together, so an escaped quote
            // does not end the quoted part. The backslash stays in the item for unquote to remove.
            if (c == QLatin1Char('\\') && i + 1 < text.size()) {
                current += text.at(++i);
            } else if (c == QLatin1Char('"')) {
                inQuotes = false;
            }
        } else if (c == QLatin1Char(',') || c == QLatin1Char('\n') || c == QLatin1Char('\r')) {
            items.append(current);
            current.clear();
        } else {
            if (c == QLatin1Char('"'))
                inQuotes = true;
            current += c;
        }
    }
    // The last item has no separator after it. Empty text thus gives one empty item, which
    // parseChallenges skips for want of "=".
    items.append(current);
    return items;
}

// A challenge comes from the device; a line break in one of its values would
// start a new header line in the request we send back with it.
QString withoutControlCharacters(const QString &value)
{
    QString clean;
    clean.reserve(value.size());
    for (const QChar c : value) {
        if (c.unicode() >= 0x20 && c.unicode() != 0x7f)
            clean += c;
    }
    return clean;
}

// Text without an opening quote comes back trimmed and otherwise unchanged. Within quotes a
// backslash yields the character after it, and whatever follows the closing quote is dropped:
// "a\"b" x becomes a"b.
QString unquote(const QString &raw)
{
    const QString value = raw.trimmed();
    if (!value.startsWith(QLatin1Char('"')))
        return value;
    QString result;
    for (int i = 1; i < value.size(); ++i) {
        const QChar c = value.at(i);
        if (c == QLatin1Char('\\') && i + 1 < value.size()) {
            result += value.at(++i);
        } else if (c == QLatin1Char('"')) {
            break;
        } else {
            result += c;
        }
    }
    return result;
}

QList<ParsedChallenge> parseChallenges(const QString &header)
{
    QList<ParsedChallenge> challenges;
    const QStringList items = splitOutsideQuotes(header);
    for (const QString &item : items) {
        // The name never holds a quote, so the first "=" ends it; further
        // "=" characters (Base64 padding of a nonce) belong to the value.
        const int equals = item.indexOf(QLatin1Char('='));
        const int quote = item.indexOf(QLatin1Char('"'));
        if (equals < 0 || (quote >= 0 && quote < equals))
            continue; // bare word: a lone scheme or a member of an unquoted list
        QString name = item.left(equals).trimmed();
        const QString value = withoutControlCharacters(unquote(item.mid(equals + 1)));

        // "Digest realm" opens a new challenge; its first parameter follows the scheme word.
        const int blank = name.lastIndexOf(QRegularExpression(QStringLiteral("\\s")));
        // name is already trimmed, so a blank inside it separates words: "Digest realm" splits at
        // index 6 into scheme "Digest" and name "realm", while a plain "nonce" joins the challenge
        // opened before it. The isEmpty test guarantees that last() below has an element.
        if (blank >= 0 || challenges.isEmpty()) {
            ParsedChallenge challenge;
            if (blank >= 0) {
                // When several words stand before the name, the last one is the scheme: "Negotiate
                // Digest realm" gives "Digest".
                challenge.scheme = name.left(blank).simplified().section(QLatin1Char(' '), -1);
                name = name.mid(blank + 1);
            }
            challenges.append(challenge);
        }
        challenges.last().params.append({ name.toLower(), value });
    }
    return challenges;
}

// The comparison ignores case but the result is the lower-case spelling, so "auth-int, AUTH" gives
// "auth". A list of nothing but separators gives "auth" too, the default of DigestChallenge.
QString chooseQop(const QString &list)
{
    QStringList options;
    for (const QString &option : list.split(QRegularExpression(QStringLiteral("[,\\s]+")))) {
        if (option.compare(QLatin1String("auth"), Qt::CaseInsensitive) == 0)
            return QStringLiteral("auth");
        if (!option.isEmpty())
            options.append(option);
    }
    return options.isEmpty() ? QStringLiteral("auth") : options.first();
}

} // namespace

DigestChallenge parseDigestChallenge(const QByteArray &wwwAuthenticate)
{
    const QList<ParsedChallenge> challenges = parseChallenges(QString::fromUtf8(wwwAuthenticate));

    // Prefer the Digest challenge when the device offers several schemes;
    // otherwise take every parameter in order, later ones winning.
    QList<QPair<QString, QString>> params;
    for (const ParsedChallenge &challenge : challenges) {
        if (challenge.scheme.compare(QLatin1String("Digest"), Qt::CaseInsensitive) == 0) {
            // Assigning drops what earlier schemes added, so Basic realm="a", Digest realm="b"
            // gives the realm b. Of several Digest challenges the first is used.
            params = challenge.params;
            break;
        }
        params += challenge.params;
    }

    // A parameter the device leaves out keeps its default here, while a present but empty one,
    // such as realm="", replaces it.
    DigestChallenge result;
    for (const auto &param : params) {
        if (param.first == QLatin1String("realm"))
            result.realm = param.second;
        else if (param.first == QLatin1String("nonce"))
            result.nonce = param.second;
        else if (param.first == QLatin1String("qop"))
            result.qop = chooseQop(param.second);
    }
    return result;
}

QString digestUri(const QUrl &url)
{
    const QString text = url.toString(QUrl::RemoveUserInfo);
    const int cgi = text.indexOf(QLatin1String("/cgi-bin"));
    return cgi >= 0 ? text.mid(cgi) : text;
}

QString digestAuthorization(const QByteArray &wwwAuthenticate, const QByteArray &method, const QUrl &url,
                            const AppSettings::Account &account, const QString &cnonce)
{
    const QString clientNonce = cnonce.isEmpty() ? md5Hex(QUuid::createUuid().toString()) : cnonce;
    const DigestChallenge challenge = parseDigestChallenge(wwwAuthenticate);
    const QString uri = digestUri(url);

    const QString nc = QStringLiteral("00000001");
    const QString ha1 = md5Hex(account.user + QLatin1Char(':') + challenge.realm + QLatin1Char(':') + account.password);
    const QString ha2 = md5Hex(QString::fromLatin1(method) + QLatin1Char(':') + uri);
    // The device repeats this hash from the header's own fields, so nonce, nc, cnonce, qop and uri
    // must be the same texts here and in params below; a change to one alone makes the response
    // wrong.
    const QString response = md5Hex(ha1 + QLatin1Char(':') + challenge.nonce + QLatin1Char(':') + nc
                                    + QLatin1Char(':') + clientNonce + QLatin1Char(':') + challenge.qop
                                    + QLatin1Char(':') + ha2);

    const auto quoted = [](const char *name, const QString &value) {
        return QLatin1String(name) + QLatin1String("=\"") + value + QLatin1Char('"');
    };
    const QStringList params = {
        quoted("username", account.user),
        quoted("realm", challenge.realm),
        quoted("nonce", challenge.nonce),
        quoted("uri", uri),
        quoted("cnonce", clientNonce),
        QStringLiteral("nc=") + nc,
        quoted("response", response),
        quoted("qop", challenge.qop),
        QStringLiteral("charset=utf-8"),
        quoted("algorithm", QStringLiteral("MD5")),
    };
    return QStringLiteral("Digest ") + params.join(QLatin1Char(','));
}

QString digestAuthorizationWithCnonce(QNetworkReply *reply, const QByteArray &method,
                                      const AppSettings::Account &account, const QString &cnonce)
{
    // Without a reply both stay empty, and the header is built from the defaults.
    const QByteArray challenge = reply ? reply->rawHeader("WWW-Authenticate") : QByteArray();
    const QUrl url = reply ? reply->url() : QUrl();
    return digestAuthorization(challenge, method, url, account, cnonce);
}

QString digestAuthorization(QNetworkReply *reply, const QByteArray &method, const AppSettings::Account &account)
{
    return digestAuthorizationWithCnonce(reply, method, account, QString());
}

QByteArray requestMethod(QNetworkReply *reply)
{
    if (!reply)
        return QByteArrayLiteral("GET");
    switch (reply->operation()) {
    case QNetworkAccessManager::HeadOperation:
        return QByteArrayLiteral("HEAD");
    case QNetworkAccessManager::PutOperation:
        return QByteArrayLiteral("PUT");
    case QNetworkAccessManager::PostOperation:
        return QByteArrayLiteral("POST");
    case QNetworkAccessManager::DeleteOperation:
        return QByteArrayLiteral("DELETE");
    case QNetworkAccessManager::CustomOperation:
        return reply->request().attribute(QNetworkRequest::CustomVerbAttribute).toByteArray();
    case QNetworkAccessManager::GetOperation:
    case QNetworkAccessManager::UnknownOperation:
        break;
    }
    return QByteArrayLiteral("GET");
}

QNetworkRequest digestRetryRequest(const QNetworkRequest &sent, QNetworkReply *refused,
                                   const AppSettings::Account &account, const QString &cnonce)
{
    // Built from the refused reply itself: its challenge, its URL, its method.
    QNetworkRequest retry(sent);
    if (!refused)
        return retry;
    // The copy keeps the attributes of sent, which DigestRetryClient needs to recognise the
    // retry's answer. The URL is set before the header is built from the same reply, so the hashed
    // uri belongs to the URL requested.
    retry.setUrl(refused->url());
    retry.setRawHeader("Authorization",
                       digestAuthorizationWithCnonce(refused, requestMethod(refused), account, cnonce).toUtf8());
    return retry;
}
