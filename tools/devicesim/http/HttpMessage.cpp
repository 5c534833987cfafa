/*
 * Turns raw bytes into an HttpRequest and an HttpResponse back into raw bytes. takeRequest and
 * peekHead share parseHead, which reads the buffer without changing it; takeRequest then also
 * waits for the body and removes what it used. Any outcome other than Complete leaves the buffer
 * and *request as they were, so after NeedMore a caller appends bytes and parses again from the
 * start. Nothing is remembered between calls.
 */
#include "HttpMessage.h"

QByteArray HttpRequest::header(const QByteArray &name) const
{
    for (const auto &h : headers) {
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    }
    return QByteArray();
}

bool HttpRequest::hasQueryKey(const QString &key) const
{
    for (const auto &item : query) {
        if (item.first == key)
            return true;
    }
    return false;
}

// An absent key and a key without a value both read as empty, so hasQueryKey() is what tells them
// apart. Of repeated keys the first counts.
QString HttpRequest::queryValue(const QString &key) const
{
    for (const auto &item : query) {
        if (item.first == key)
            return item.second;
    }
    return QString();
}

HttpResponse HttpResponse::text(int status, const QByteArray &body)
{
    HttpResponse r;
    r.status = status;
    r.body = body;
    return r;
}

namespace HttpWire {

// Empty pieces are skipped and only the first "=" divides: "a=1&&b&c=x=y" gives (a, 1), (b, empty)
// and (c, x=y).
QueryList decodeQuery(const QByteArray &rawQuery)
{
    QueryList out;
    for (const QByteArray &piece : rawQuery.split('&')) {
        if (piece.isEmpty())
            continue;
        const int eq = piece.indexOf('=');
        const QByteArray key = eq < 0 ? piece : piece.left(eq);
        const QByteArray value = eq < 0 ? QByteArray() : piece.mid(eq + 1);
        out.append({QString::fromUtf8(QByteArray::fromPercentEncoding(key)),
                    QString::fromUtf8(QByteArray::fromPercentEncoding(value))});
    }
    return out;
}

namespace {

// The request line and headers at the front of buffer (left in place), with
// the target split into path and query. *headSize gets the head's length
// with its blank line, *length the announced body length.
ParseResult parseHead(const QByteArray &buffer, int maxHeadBytes, HttpRequest *request, int *headSize,
                      qint64 *length, QString *why)
{
    const int headEnd = buffer.indexOf("\r\n\r\n");
    if (headEnd < 0) {
        // A buffer of exactly maxHeadBytes may still grow a blank line, so it takes one byte more
        // to be refused here.
        if (buffer.size() > maxHeadBytes) {
            *why = QStringLiteral("request head larger than %1 bytes").arg(maxHeadBytes);
            return ParseResult::TooLarge;
        }
        return ParseResult::NeedMore;
    }
    if (headEnd + 4 > maxHeadBytes) {
        *why = QStringLiteral("request head larger than %1 bytes").arg(maxHeadBytes);
        return ParseResult::TooLarge;
    }
    const QList<QByteArray> lines = buffer.left(headEnd).split('\n');
    HttpRequest r;
    // The split is strict: two blanks in a row make an empty fourth part, and the line is refused
    // as Bad.
    const QList<QByteArray> start = lines.first().trimmed().split(' ');
    if (start.size() != 3 || start.at(0).isEmpty() || start.at(1).isEmpty() || !start.at(2).startsWith("HTTP/1.")) {
        *why = QStringLiteral("bad request line");
        return ParseResult::Bad;
    }
    r.method = start.at(0);
    r.target = start.at(1);
    r.version = start.at(2);
    for (int i = 1; i < lines.size(); ++i) {
        // Splitting at "\n" leaves a "\r" on each line but the last, whose line end was cut off
        // with the blank line.
        const QByteArray line = lines.at(i).endsWith('\r') ? lines.at(i).chopped(1) : lines.at(i);
        const int colon = line.indexOf(':');
        if (colon <= 0) {
            *why = QStringLiteral("bad header line");
            return ParseResult::Bad;
        }
        r.headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
    }
    // The body's length is taken from Content-Length alone, so a chunked body would otherwise
    // count as empty.
    if (!r.header("Transfer-Encoding").isEmpty()) {
        *why = QStringLiteral("chunked or encoded bodies are not taken");
        return ParseResult::Bad;
    }
    qint64 bodyLength = 0;
    const QByteArray lengthText = r.header("Content-Length");
    if (!lengthText.isEmpty()) {
        bool ok = false;
        bodyLength = lengthText.toLongLong(&ok);
        if (!ok || bodyLength < 0) {
            *why = QStringLiteral("bad Content-Length");
            return ParseResult::Bad;
        }
    }

    // An absolute-form target (as proxies get) names the same resource.
    QByteArray target = r.target;
    if (target.startsWith("http://") || target.startsWith("https://")) {
        const int slash = target.indexOf('/', target.indexOf("//") + 2);
        target = slash < 0 ? QByteArray("/") : target.mid(slash);
    }
    // Cut before the split at "?", so a fragment ends up in neither the path nor the query.
    const int hash = target.indexOf('#');
    if (hash >= 0)
        target.truncate(hash);
    const int question = target.indexOf('?');
    // Split first and decoded afterwards, so an encoded "?" (%3F) stays part of the path.
    r.rawPath = question < 0 ? target : target.left(question);
    r.rawQuery = question < 0 ? QByteArray() : target.mid(question + 1);
    r.path = QString::fromUtf8(QByteArray::fromPercentEncoding(r.rawPath));
    r.query = decodeQuery(r.rawQuery);
    *request = r;
    *headSize = headEnd + 4;
    *length = bodyLength;
    return ParseResult::Complete;
}

} // namespace

ParseResult takeRequest(QByteArray &buffer, int maxBytes, HttpRequest *request, QString *why)
{
    HttpRequest r;
    int headSize = 0;
    qint64 length = 0;
    const ParseResult head = parseHead(buffer, maxBytes, &r, &headSize, &length, why);
    if (head != ParseResult::Complete)
        return head;
    // Judged by the announced length, before the body arrives: with a limit of 1000, a head of 200
    // and a length of 900 are refused at once.
    if (headSize + length > maxBytes) {
        *why = QStringLiteral("request larger than %1 bytes").arg(maxBytes);
        return ParseResult::TooLarge;
    }
    if (buffer.size() < headSize + length)
        return ParseResult::NeedMore;
    r.body = buffer.mid(headSize, int(length));
    // The int casts cannot cut anything off, because the sum was just checked against maxBytes.
    // Bytes behind the body stay in the buffer.
    buffer.remove(0, headSize + int(length));
    *request = r;
    return ParseResult::Complete;
}

// The announced body length is handed back without a limit check; the caller has to set its own.
ParseResult peekHead(const QByteArray &buffer, int maxHeadBytes, HttpRequest *request, int *headSize,
                     qint64 *contentLength, QString *why)
{
    return parseHead(buffer, maxHeadBytes, request, headSize, contentLength, why);
}

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 413: return "Payload Too Large";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    // A status outside the table still gets a phrase, so the status line keeps its three parts.
    default: return "Status";
    }
}

QByteArray serialize(const HttpResponse &response)
{
    QByteArray out = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + reasonPhrase(response.status) + "\r\n";
    out += "Content-Type: " + response.contentType + "\r\n";
    out += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
    out += "Connection: close\r\n";
    for (const auto &h : response.headers)
        out += h.first + ": " + h.second + "\r\n";
    out += "\r\n";
    out += response.body;
    return out;
}

} // namespace HttpWire
