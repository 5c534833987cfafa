#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QPair>
#include <QString>

#include <functional>

using HeaderList = QList<QPair<QByteArray, QByteArray>>;
using QueryList = QList<QPair<QString, QString>>;

// One request as the device's server received it.
struct HttpRequest
{
    QByteArray method;
    QByteArray target;   // the request-target exactly as sent
    QByteArray version;  // "HTTP/1.1"
    QByteArray rawPath;  // target's path, still percent-encoded
    QString path;        // rawPath decoded once
    QByteArray rawQuery; // after "?", still percent-encoded
    QueryList query;     // rawQuery split at "&", each key and value decoded once
    HeaderList headers;
    QByteArray body;
    QHostAddress peer;
    QString authUser;    // set once the request passed authentication

    // First header of that name, compared without regard to case.
    QByteArray header(const QByteArray &name) const;
    bool hasQueryKey(const QString &key) const;
    QString queryValue(const QString &key) const;
};

struct HttpResponse
{
    int status = 200;
    QByteArray contentType = "text/plain";
    QByteArray body;
    HeaderList headers;
    // Runs once the response is on its way (a reboot after "OK").
    std::function<void()> afterSent;
    // Read the request and never answer: the connection stays open until the
    // client gives up or the idle limit closes it.
    bool withholdAnswer = false;
    // Read the request and close the connection at once, answering nothing.
    bool closeWithoutAnswer = false;
    // Answer only this long after the request has been read (a camera that
    // writes its flash before it says so); the connection stays open.
    int answerDelayMs = 0;

    static HttpResponse text(int status, const QByteArray &body);
};

namespace HttpWire {

enum class ParseResult { NeedMore, Complete, Bad, TooLarge };

// Takes one complete request from the front of buffer (removing it). A
// request whose head or body would exceed maxBytes is TooLarge; a malformed
// one, or one with a chunked body, is Bad (`why` says which).
ParseResult takeRequest(QByteArray &buffer, int maxBytes, HttpRequest *request, QString *why);

// The head of the request at the front of buffer, which stays as it is:
// request line, headers, path and query, the head's size with its blank line
// and the announced body length. For requests whose body is taken as it
// arrives rather than whole (uploads).
ParseResult peekHead(const QByteArray &buffer, int maxHeadBytes, HttpRequest *request, int *headSize,
                     qint64 *contentLength, QString *why);

// "a=1&b=x%26y" -> (a, 1), (b, x&y): split first, then decode each part
// once, so an encoded "&" or "=" stays inside its value. "+" stays "+".
QueryList decodeQuery(const QByteArray &rawQuery);

QByteArray reasonPhrase(int status);
// Status line, Content-Type, Content-Length, Connection: close, the extra
// headers, the body.
QByteArray serialize(const HttpResponse &response);

} // namespace HttpWire
