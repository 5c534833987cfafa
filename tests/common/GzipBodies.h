#pragma once

// Bodies a device sends compressed with gzip ("Content-Encoding: gzip"), made
// with zlib here rather than by the code under test. Link ZLIB::ZLIB.

#include <QByteArray>
#include <QtGlobal>

#include <zlib.h>

namespace gzip {

// A gzip stream of zeroBytes zeros, made a megabyte at a time so that the
// test itself never holds the inflated body.
inline QByteArray ofZeros(qint64 zeroBytes)
{
    z_stream stream{};
    if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY) != Z_OK)
        return QByteArray();
    const QByteArray zeros(1024 * 1024, '\0');
    QByteArray out;
    char buffer[64 * 1024];
    for (qint64 left = zeroBytes;;) {
        const int n = int(qMin<qint64>(left, zeros.size()));
        left -= n;
        stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(zeros.constData()));
        stream.avail_in = uInt(n);
        const int flush = left > 0 ? Z_NO_FLUSH : Z_FINISH;
        int status = Z_OK;
        do {
            stream.next_out = reinterpret_cast<Bytef *>(buffer);
            stream.avail_out = sizeof buffer;
            status = deflate(&stream, flush);
            out.append(buffer, int(sizeof buffer - stream.avail_out));
        } while (stream.avail_out == 0);
        if (flush == Z_FINISH) {
            deflateEnd(&stream);
            return status == Z_STREAM_END ? out : QByteArray();
        }
    }
}

inline QByteArray of(const QByteArray &text)
{
    z_stream stream{};
    if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY) != Z_OK)
        return QByteArray();
    QByteArray out(int(deflateBound(&stream, uLong(text.size()))), '\0');
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(text.constData()));
    stream.avail_in = uInt(text.size());
    stream.next_out = reinterpret_cast<Bytef *>(out.data());
    stream.avail_out = uInt(out.size());
    const int status = deflate(&stream, Z_FINISH);
    out.truncate(int(stream.total_out));
    deflateEnd(&stream);
    return status == Z_STREAM_END ? out : QByteArray();
}

} // namespace gzip
