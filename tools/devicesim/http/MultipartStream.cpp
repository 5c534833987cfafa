/*
 * Splits a multipart body that comes in arbitrary pieces, by a state machine working on a small
 * buffer. feed() takes each piece; run() moves from delimiter to headers to body as far as the
 * buffered bytes allow, and feedBody() is the shortcut for larger pieces within a body. Both hand
 * body bytes to bodyBytes(), which adds to the last part, and close it with endPart(). While more
 * input is needed inside a body, the buffer keeps at most one byte less than the delimiter, so a
 * delimiter split between pieces is still found.
 */
#include "MultipartStream.h"

MultipartStream::MultipartStream(const QByteArray &boundary)
    : m_dashBoundary("--" + boundary)
    , m_delimiter("\r\n--" + boundary)
{
    // RFC 2046 allows a boundary 1 to 70 characters long. An empty one, as boundaryOf() returns
    // when there is none, breaks the stream before the first byte.
    if (boundary.isEmpty() || boundary.size() > 70)
        fail(QStringLiteral("no usable boundary"));
}

QByteArray MultipartStream::boundaryOf(const QByteArray &contentType)
{
    bool present = false;
    const QString value = parameter(contentType, "boundary", &present);
    return present ? value.toLatin1() : QByteArray();
}

// Walks the value from ";" to ";" and returns the first parameter whose name matches, in any case.
// In form-data; name="a;b" the first piece has no "=" and is skipped; the second keeps its inner
// ";" and gives a;b. An empty value and a missing one both return an empty string, so only present
// tells them apart.
QString MultipartStream::parameter(const QByteArray &headerValue, const QByteArray &name, bool *present)
{
    if (present)
        *present = false;
    int at = 0;
    while (at < headerValue.size()) {
        int semicolon = headerValue.indexOf(';', at);
        // A quoted value may hold ";".
        int quote = headerValue.indexOf('"', at);
        if (quote >= 0 && (semicolon < 0 || quote < semicolon)) {
            const int close = headerValue.indexOf('"', quote + 1);
            // With no closing quote, the rest of the value is one piece.
            semicolon = close < 0 ? -1 : headerValue.indexOf(';', close);
        }
        const QByteArray piece = headerValue.mid(at, semicolon < 0 ? -1 : semicolon - at).trimmed();
        at = semicolon < 0 ? headerValue.size() : semicolon + 1;
        const int eq = piece.indexOf('=');
        if (eq < 0 || piece.left(eq).trimmed().toLower() != name.toLower())
            continue;
        QByteArray value = piece.mid(eq + 1).trimmed();
        if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"'))
            value = value.mid(1, value.size() - 2);
        if (present)
            *present = true;
        return QString::fromUtf8(value);
    }
    return QString();
}

void MultipartStream::fail(const QString &why)
{
    // The first problem is the one reported; Broken is never left again.
    if (m_state == State::Broken)
        return;
    m_state = State::Broken;
    m_problem = why;
    m_buffer.clear();
}

void MultipartStream::feed(const QByteArray &data)
{
    // Counted before the state check, so bytesFed() also covers what follows the closing delimiter
    // or a failure.
    m_fed += data.size();
    if (m_state == State::Broken || m_state == State::Epilogue)
        return;
    // Inside a large body, the piece is searched and hashed where it lies
    // instead of being copied behind the buffer first: an image of many
    // MiB passes through here.
    if (m_state == State::Body && data.size() >= m_delimiter.size() - 1 && feedBody(data))
        return;
    m_buffer += data;
    run();
}

// Needs a piece of at least delimiterSize - 1 bytes. A shorter one could leave a delimiter spread
// over three pieces, which the joint below would miss; feed() sends those through the buffer.
bool MultipartStream::feedBody(const QByteArray &data)
{
    const int delimiterSize = m_delimiter.size();
    if (!m_buffer.isEmpty()) {
        // A delimiter that begins in the kept tail ends within the piece's
        // first delimiterSize - 1 bytes, which the joint holds whole.
        const QByteArray joint = m_buffer + data.left(delimiterSize - 1);
        const int at = joint.indexOf(m_delimiter);
        if (at >= 0 && at < m_buffer.size()) {
            bodyBytes(m_buffer.constData(), at);
            endPart();
            // Skips the part of the delimiter that lies in this piece. With a delimiter of 7
            // bytes, 5 bytes kept and a match at 2, 3 delimiter bytes were in the tail and 2 + 7 -
            // 5 = 4 are in the piece.
            m_buffer = data.mid(at + delimiterSize - m_buffer.size());
            m_state = State::AfterDelimiter;
            run();
            return true;
        }
        // No delimiter begins in the tail, so all of it is body. It must be hashed before the
        // piece, as the hash depends on the order.
        bodyBytes(m_buffer.constData(), m_buffer.size());
        m_buffer.clear();
    }
    const int at = data.indexOf(m_delimiter);
    if (at >= 0) {
        bodyBytes(data.constData(), at);
        endPart();
        m_buffer = data.mid(at + delimiterSize);
        m_state = State::AfterDelimiter;
        run();
        return true;
    }
    const int keep = qMin(data.size(), delimiterSize - 1);
    bodyBytes(data.constData(), data.size() - keep);
    m_buffer = data.right(keep);
    return true;
}

void MultipartStream::bodyBytes(const char *bytes, int size)
{
    if (size <= 0)
        return;
    Part &part = m_parts.last();
    // Pieces of 50 and 30 bytes keep 50 + 14 = 64 here, while size and hash take all 80.
    if (part.firstBytes.size() < kKeptBodyBytes)
        part.firstBytes += QByteArray(bytes, qMin(size, kKeptBodyBytes - int(part.firstBytes.size())));
    part.size += size;
    m_hash.addData(bytes, size);
}

void MultipartStream::endPart()
{
    m_parts.last().sha256Hex = m_hash.result().toHex();
    // The one hash object serves all parts in turn; without the reset the next part's digest would
    // include this body.
    m_hash.reset();
}

void MultipartStream::run()
{
    for (;;) {
        switch (m_state) {
        case State::Preamble: {
            // Searched without the leading CRLF, since the first delimiter may be the very start
            // of the body.
            const int at = m_buffer.indexOf(m_dashBoundary);
            if (at < 0) {
                // Keep what could be the start of a delimiter split across pieces.
                const int keep = qMin(m_buffer.size(), m_dashBoundary.size() - 1);
                m_preamble += m_buffer.size() - keep;
                m_buffer = m_buffer.right(keep);
                return;
            }
            m_preamble += at;
            m_buffer.remove(0, at + m_dashBoundary.size());
            m_state = State::AfterDelimiter;
            break;
        }
        case State::AfterDelimiter:
            // Two bytes decide between "--" (the end) and CRLF (another part); with one byte it
            // waits.
            if (m_buffer.size() < 2)
                return;
            if (m_buffer.startsWith("--")) {
                m_state = State::Epilogue;
                m_buffer.clear();
                return;
            }
            if (!m_buffer.startsWith("\r\n")) {
                fail(QStringLiteral("delimiter not followed by CRLF"));
                return;
            }
            m_buffer.remove(0, 2);
            m_state = State::Headers;
            break;
        case State::Headers: {
            const int end = m_buffer.indexOf("\r\n\r\n");
            // A part without headers starts with the blank line at once.
            const bool none = m_buffer.startsWith("\r\n");
            if (end < 0 && !none) {
                if (m_buffer.size() > kMaxPartHeadBytes)
                    fail(QStringLiteral("part headers larger than %1 bytes").arg(kMaxPartHeadBytes));
                return;
            }
            Part part;
            // none goes first: with an empty head, a blank line found further on belongs to the
            // body.
            const QByteArray head = none ? QByteArray() : m_buffer.left(end);
            for (const QByteArray &line : head.split('\n')) {
                const QByteArray clean = line.endsWith('\r') ? line.chopped(1) : line;
                if (clean.isEmpty())
                    continue;
                const int colon = clean.indexOf(':');
                if (colon <= 0) {
                    fail(QStringLiteral("bad part header line"));
                    return;
                }
                part.headers.append({clean.left(colon).trimmed(), clean.mid(colon + 1).trimmed()});
            }
            for (const auto &header : qAsConst(part.headers)) {
                if (header.first.compare("Content-Disposition", Qt::CaseInsensitive) == 0) {
                    part.name = parameter(header.second, "name");
                    // hasFileName keeps filename="" apart from a part with no filename at all.
                    part.fileName = parameter(header.second, "filename", &part.hasFileName);
                } else if (header.first.compare("Content-Type", Qt::CaseInsensitive) == 0) {
                    part.contentType = header.second;
                }
            }
            // Appended before the body begins, because bodyBytes() and endPart() write to the last
            // part.
            m_parts.append(part);
            m_buffer.remove(0, none ? 2 : end + 4);
            m_state = State::Body;
            break;
        }
        case State::Body: {
            const int at = m_buffer.indexOf(m_delimiter);
            if (at < 0) {
                const int keep = qMin(m_buffer.size(), m_delimiter.size() - 1);
                bodyBytes(m_buffer.constData(), m_buffer.size() - keep);
                m_buffer = m_buffer.right(keep);
                return;
            }
            bodyBytes(m_buffer.constData(), at);
            endPart();
            m_buffer.remove(0, at + m_delimiter.size());
            m_state = State::AfterDelimiter;
            break;
        }
        case State::Epilogue:
        case State::Broken:
            return;
        }
    }
}
