/*
 * Reads and writes numbers, texts and addresses at byte offsets in a QByteArray without leaving
 * its bounds. Two helpers carry the bounds rule: numbers go through inside(), which accepts a
 * range whole or not at all, while byte blocks and texts go through available(), which shortens
 * the range to what exists. The text readers differ just in how they decode the bytes
 * readTextBytes returns. No state is kept between calls, and bad ranges yield zeros, empty results
 * or no write instead of an error.
 */
#include "protocol/FieldCodec.h"

#include "base/DottedIPv4.h"
#include "base/MacAddress.h"

#include <QStringList>

#include <cstring>

namespace FieldCodec {

namespace {

// True when [offset, offset + size) lies wholly inside data. Computed in 64
// bits so that a hostile length byte or a huge offset cannot wrap around.
bool inside(const QByteArray &data, qint64 offset, qint64 size)
{
    // A range may end exactly at the end of data: with 12 bytes, offset 8 and size 4 pass, offset
    // 9 and size 4 do not.
    return offset >= 0 && size >= 0 && offset + size <= data.size();
}

// Number of bytes of [offset, offset + size) that exist in data.
int available(const QByteArray &data, qint64 offset, qint64 size)
{
    if (offset < 0 || size <= 0 || offset >= data.size())
        return 0;
    // With 10 bytes of data, offset 8 and size 4 give 2.
    return int(qMin<qint64>(size, data.size() - offset));
}

} // namespace

// The byte at a 64-bit position, 0 outside data.
static quint8 byteAt(const QByteArray &data, qint64 at)
{
    return inside(data, at, 1) ? quint8(data.at(int(at))) : 0;
}

quint8 readU8(const QByteArray &data, int offset)
{
    return byteAt(data, offset);
}

quint16 readLe16(const QByteArray &data, int offset)
{
    // The offset is widened before 1 is added, so the largest int cannot overflow. Bytes 39 30
    // (hex) give 0x3039, which is 12345.
    return quint16(byteAt(data, offset) | (byteAt(data, qint64(offset) + 1) << 8));
}

quint32 readLe32(const QByteArray &data, int offset)
{
    quint32 value = 0;
    // Runs from the last byte down, because the byte taken first is shifted up furthest: 01 02 00
    // 00 gives 0x0201, which is 513.
    for (int i = 3; i >= 0; --i)
        value = (value << 8) | byteAt(data, qint64(offset) + i);
    return value;
}

quint16 readBe16(const QByteArray &data, int offset)
{
    return quint16((byteAt(data, offset) << 8) | byteAt(data, qint64(offset) + 1));
}

quint32 readBe32(const QByteArray &data, int offset)
{
    quint32 value = 0;
    // The first byte ends up highest: C0 A8 01 0A gives 0xC0A8010A, which ipv4Text shows as
    // 192.168.1.10.
    for (int i = 0; i < 4; ++i)
        value = (value << 8) | byteAt(data, qint64(offset) + i);
    return value;
}

QByteArray readBytes(const QByteArray &data, int offset, int size)
{
    if (size <= 0)
        return QByteArray();
    // Filled with zeros up front, so the result has its full size even when offset lies outside
    // data and nothing is copied.
    QByteArray out(size, '\0');
    const int n = available(data, offset, size);
    if (n > 0)
        memcpy(out.data(), data.constData() + offset, size_t(n));
    return out;
}

QByteArray readTextBytes(const QByteArray &data, int offset, int size)
{
    const int n = available(data, offset, size);
    if (n == 0)
        return QByteArray();
    // A non-zero n means offset lies within data, so the pointer may be formed only after the
    // check above.
    const char *begin = data.constData() + offset;
    const void *zero = memchr(begin, 0, size_t(n));
    const int length = zero ? int(static_cast<const char *>(zero) - begin) : n;
    return QByteArray(begin, length);
}

QString readLatin1(const QByteArray &data, int offset, int size)
{
    return QString::fromLatin1(readTextBytes(data, offset, size));
}

QString readLocal8Bit(const QByteArray &data, int offset, int size)
{
    return QString::fromLocal8Bit(readTextBytes(data, offset, size));
}

QString readUtf8(const QByteArray &data, int offset, int size)
{
    return QString::fromUtf8(readTextBytes(data, offset, size));
}

QByteArray fitted(const QByteArray &data, int size)
{
    return readBytes(data, 0, size);
}

QByteArray clipped(const QByteArray &data, int size)
{
    return size <= 0 ? QByteArray() : data.left(size);
}

void writeU8(QByteArray &data, int offset, quint8 value)
{
    if (inside(data, offset, 1))
        data[offset] = char(value);
}

void writeLe16(QByteArray &data, int offset, quint16 value)
{
    // Both bytes are checked before either is written, so a number that would cross the end leaves
    // data unchanged.
    if (!inside(data, offset, 2))
        return;
    data[offset] = char(value & 0xFF);
    data[offset + 1] = char(value >> 8);
}

void writeLe32(QByteArray &data, int offset, quint32 value)
{
    if (!inside(data, offset, 4))
        return;
    for (int i = 0; i < 4; ++i)
        data[offset + i] = char((value >> (8 * i)) & 0xFF);
}

void writeBe32(QByteArray &data, int offset, quint32 value)
{
    if (!inside(data, offset, 4))
        return;
    for (int i = 0; i < 4; ++i)
        data[offset + i] = char((value >> (8 * (3 - i))) & 0xFF);
}

void writeText(QByteArray &data, int offset, int size, const QByteArray &text)
{
    const int room = available(data, offset, size);
    if (room == 0)
        return;
    char *field = data.data() + offset;
    // Clearing comes first so that a short text leaves no tail of a longer earlier one behind it.
    memset(field, 0, size_t(room));
    const int n = qMin(room, int(text.size()));
    if (n > 0)
        memcpy(field, text.constData(), size_t(n));
}

void writeTerminatedText(QByteArray &data, int offset, int size, const QByteArray &text)
{
    if (size <= 0)
        return;
    // In a field of 8 that lies wholly inside data, at most 7 text bytes are passed on and
    // writeText's zero fill supplies the last one.
    writeText(data, offset, size, text.left(size - 1));
}

QString macText(const QByteArray &data, int offset)
{
    return MacAddress::fromBytes(readBytes(data, offset, 6));
}

QString dottedQuad(const QByteArray &data, int offset)
{
    const QByteArray bytes = readBytes(data, offset, 4);
    return QStringLiteral("%1.%2.%3.%4")
        .arg(quint8(bytes[0]))
        .arg(quint8(bytes[1]))
        .arg(quint8(bytes[2]))
        .arg(quint8(bytes[3]));
}

bool parseIpv4(const QString &text, quint32 &value)
{
    return DottedIPv4::toValue(text, &value);
}

QString ipv4Text(quint32 value)
{
    return QStringLiteral("%1.%2.%3.%4")
        .arg(value >> 24)
        .arg((value >> 16) & 255)
        .arg((value >> 8) & 255)
        .arg(value & 255);
}

quint16 portFromText(const QString &text)
{
    bool ok = false;
    // Fails on empty text and on values above 65535, so "65536" gives 0, the same result as the
    // text "0".
    const ushort port = text.toUShort(&ok);
    return ok ? port : 0;
}

} // namespace FieldCodec
