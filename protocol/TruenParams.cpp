/*
 * Reads and writes TRUEN camera parameters over HTTP with a Digest login. truenReadParams and
 * truenWriteParams build a URL through paramUrl and pass it to exchange, which runs the request
 * and sorts the replies into one outcome; a successful read also fills values. Look at the outcome
 * first, since body and networkError are filled in for failures too.
 */
#include "protocol/TruenParams.h"

#include "net/DeviceUrl.h"
#include "net/HttpExchange.h"

#include <QMetaEnum>
#include <QNetworkRequest>

namespace {

// The action opens the query, so each pair can bring its own "&": a read of one key gives
// "action=readparam&SYS_TIMEZONE=0".
QUrl paramUrl(const QString &ip, const QString &httpPort, const QString &path, const QByteArray &action,
              const QList<QPair<QByteArray, QByteArray>> &encodedPairs)
{
    QByteArray query = action;
    for (const auto &pair : encodedPairs)
        query += '&' + pair.first + '=' + pair.second;
    // Everything variable is already percent-encoded, so the query goes in
    // exactly as built.
    return DeviceUrl::http(ip, httpPort, path, QString::fromLatin1(query));
}

enum class Mode { Read, Write };

TruenParamResult exchange(const QUrl &url, Mode mode, const QString &user, const QString &password)
{
    TruenParamResult result;
    // An address or port unfit for a URL ends here, before any request is made; networkError and
    // body keep their defaults.
    if (url.isEmpty()) {
        result.outcome = TruenParamResult::UnfitAddress;
        return result;
    }
    HttpExchange http(mode == Mode::Write ? RequestKind::Change : RequestKind::Read);
    const DigestRetryResult replies = http.getWithDigestRetry(QNetworkRequest(url), user, password);

    if (!replies.retried) {
        // The camera challenges every request; anything else is a failure.
        const HttpResult &first = replies.first;
        result.networkError = first.error;
        result.timedOut = first.timedOut;
        result.body = first.body;
        result.outcome = first.ok() ? TruenParamResult::NoChallenge : TruenParamResult::NetworkError;
        return result;
    }

    const HttpResult &second = replies.second;
    result.networkError = second.error;
    result.timedOut = second.timedOut;
    result.body = second.body;
    // Checked before the general failure, because a second refusal is an error too and would
    // otherwise be reported as a network error.
    if (second.authenticationRequired()) {
        result.outcome = TruenParamResult::AccountRefused;
    } else if (!second.ok()) {
        result.outcome = TruenParamResult::NetworkError;
    } else if (mode == Mode::Write) {
        // A good HTTP reply alone does not prove the write; the body has to confirm it.
        result.outcome = isTruenWriteAccepted(second.body) ? TruenParamResult::Succeeded
                                                           : TruenParamResult::NotAccepted;
    } else {
        result.values = parseTruenParamLines(second.body);
        result.outcome = TruenParamResult::Succeeded;
    }
    return result;
}

} // namespace

QString TruenParamResult::errorName() const
{
    // valueToKey gives null for a number the enum does not name; the number itself is returned
    // then.
    const char *key = QMetaEnum::fromType<QNetworkReply::NetworkError>().valueToKey(networkError);
    return key ? QString::fromLatin1(key) : QString::number(int(networkError));
}

QUrl truenReadParamUrl(const QString &ip, const QString &httpPort, const QStringList &keys)
{
    QList<QPair<QByteArray, QByteArray>> pairs;
    for (const QString &key : keys)
        pairs.append({ QUrl::toPercentEncoding(key), QByteArrayLiteral("0") });
    return paramUrl(ip, httpPort, QStringLiteral("/httpapi/ReadParam"), "action=readparam", pairs);
}

QUrl truenWriteParamUrl(const QString &ip, const QString &httpPort, const TruenParamList &params)
{
    QList<QPair<QByteArray, QByteArray>> pairs;
    for (const auto &param : params)
        pairs.append({ QUrl::toPercentEncoding(param.first), QUrl::toPercentEncoding(param.second) });
    return paramUrl(ip, httpPort, QStringLiteral("/httpapi/WriteParam"), "action=writeparam", pairs);
}

QMap<QString, QString> parseTruenParamLines(const QByteArray &body)
{
    QMap<QString, QString> values;
    const QList<QByteArray> lines = body.split('\n');
    for (QByteArray line : lines) {
        if (line.endsWith('\r'))
            line.chop(1);
        const int equals = line.indexOf('=');
        // Skips lines without "=" and lines that start with it. Only the first "=" splits, so
        // "A=b=c" gives the key "A" and the value "b=c".
        if (equals <= 0)
            continue;
        const QString key = QString::fromUtf8(line.left(equals)).trimmed();
        // The first of several lines with the same key wins. Keys are trimmed, but the value below
        // keeps its blanks.
        if (key.isEmpty() || values.contains(key))
            continue;
        values.insert(key, QString::fromUtf8(line.mid(equals + 1)));
    }
    return values;
}

bool isTruenWriteAccepted(const QByteArray &body)
{
    // Letter case is ignored but the line end is required: "OK" followed by CR LF counts, a bare
    // "OK" at the end of the body does not.
    return body.toLower().contains("ok\r\n");
}

TruenParamResult truenReadParams(const camInfo &device, const QStringList &keys, const QString &user,
                                 const QString &password)
{
    return exchange(truenReadParamUrl(device.ip, device.httpPort, keys), Mode::Read, user, password);
}

TruenParamResult truenWriteParams(const camInfo &device, const TruenParamList &params, const QString &user,
                                  const QString &password)
{
    return exchange(truenWriteParamUrl(device.ip, device.httpPort, params), Mode::Write, user, password);
}
