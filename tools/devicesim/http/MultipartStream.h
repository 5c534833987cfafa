#pragma once

#include "HttpMessage.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QList>
#include <QString>

// Reads a multipart/form-data body as it arrives, in pieces of any size,
// without holding it: each part's headers are kept, its body only counted
// and hashed (SHA-256), plus its first bytes for short text fields. Memory
// stays bounded by the boundary's length and the part headers.
//
// Written from RFC 2046 / RFC 7578: "--" boundary CRLF, part headers, CRLF,
// body, then CRLF "--" boundary, either CRLF and the next part or "--" at
// the end.
class MultipartStream
{
public:
    static constexpr int kMaxPartHeadBytes = 16 * 1024;
    static constexpr int kKeptBodyBytes = 64;

    struct Part
    {
        HeaderList headers;
        QString name;          // Content-Disposition name=
        QString fileName;      // filename=, when given
        bool hasFileName = false;
        QByteArray contentType;
        qint64 size = 0;
        QByteArray sha256Hex;  // set once the part has ended
        QByteArray firstBytes; // at most kKeptBodyBytes
    };

    explicit MultipartStream(const QByteArray &boundary);

    // The boundary parameter of a Content-Type value ("multipart/form-data;
    // boundary=..." with or without quotes); empty when there is none.
    static QByteArray boundaryOf(const QByteArray &contentType);
    // One parameter of a header value such as Content-Disposition
    // (name="x"; filename="y"): quoted or bare; *present says whether it was there.
    static QString parameter(const QByteArray &headerValue, const QByteArray &name, bool *present = nullptr);

    void feed(const QByteArray &data);

    // The closing delimiter has been seen.
    bool complete() const { return m_state == State::Epilogue; }
    // Why the body cannot be read as multipart; empty while it can.
    QString problem() const { return m_problem; }
    const QList<Part> &parts() const { return m_parts; }
    qint64 bytesFed() const { return m_fed; }
    // Bytes before the first delimiter (a conforming client sends none).
    qint64 preambleBytes() const { return m_preamble; }

private:
    enum class State { Preamble, AfterDelimiter, Headers, Body, Epilogue, Broken };

    void run();
    void fail(const QString &why);
    bool feedBody(const QByteArray &data);
    void bodyBytes(const char *bytes, int size);
    void endPart();

    QByteArray m_dashBoundary;  // "--" boundary
    QByteArray m_delimiter;     // CRLF "--" boundary
    QByteArray m_buffer;
    State m_state = State::Preamble;
    QString m_problem;
    QList<Part> m_parts;
    QCryptographicHash m_hash{QCryptographicHash::Sha256};
    qint64 m_fed = 0;
    qint64 m_preamble = 0;
};
