/*
 * Reads and writes fixed-position fields in byte buffers and checks the texts that go into them. A
 * writer whose field does not fit entirely in the buffer changes nothing, while the number readers
 * go through getByte, which supplies 0 for any position outside. The parsers set their output only
 * on success.
 */
#include "ByteFields.h"

#include <QStringList>

namespace ByteFields {

void putText(QByteArray &buffer, int offset, int width, const QByteArray &text)
{
    if (offset < 0 || width <= 0 || offset + width > buffer.size())
        return;
    for (int i = 0; i < width; ++i)
        buffer[offset + i] = i < text.size() ? text.at(i) : '\0';
}

// Unlike getByte, this needs an offset of 0 or more.
QByteArray getText(const QByteArray &buffer, int offset, int width)
{
    QByteArray out;
    for (int i = 0; i < width && offset + i < buffer.size(); ++i) {
        const char c = buffer.at(offset + i);
        if (c == '\0')
            break;
        out.append(c);
    }
    return out;
}

quint8 getByte(const QByteArray &buffer, int offset)
{
    return offset >= 0 && offset < buffer.size() ? quint8(buffer.at(offset)) : 0;
}

void putLe16(QByteArray &buffer, int offset, quint16 value)
{
    if (offset < 0 || offset + 2 > buffer.size())
        return;
    buffer[offset] = char(value & 0xff);
    buffer[offset + 1] = char(value >> 8);
}

// Low byte first: 0x0A510101 is stored as 01 01 51 0A, whereas putBe32 stores 0A 51 01 01.
void putLe32(QByteArray &buffer, int offset, quint32 value)
{
    if (offset < 0 || offset + 4 > buffer.size())
        return;
    for (int i = 0; i < 4; ++i)
        buffer[offset + i] = char((value >> (8 * i)) & 0xff);
}

void putBe32(QByteArray &buffer, int offset, quint32 value)
{
    if (offset < 0 || offset + 4 > buffer.size())
        return;
    for (int i = 0; i < 4; ++i)
        buffer[offset + i] = char((value >> (8 * (3 - i))) & 0xff);
}

quint16 getLe16(const QByteArray &buffer, int offset)
{
    return quint16(getByte(buffer, offset) | (getByte(buffer, offset + 1) << 8));
}

quint32 getLe32(const QByteArray &buffer, int offset)
{
    quint32 value = 0;
    // Starts at the highest byte, stored last, so each shift moves it further up. A buffer holding
    // only 34 12 reads as 0x1234.
    for (int i = 3; i >= 0; --i)
        value = (value << 8) | getByte(buffer, offset + i);
    return value;
}

quint32 getBe32(const QByteArray &buffer, int offset)
{
    quint32 value = 0;
    for (int i = 0; i < 4; ++i)
        value = (value << 8) | getByte(buffer, offset + i);
    return value;
}

QByteArray fitted(const QByteArray &buffer, int size)
{
    QByteArray out = buffer.left(size);
    if (out.size() < size)
        out.append(QByteArray(size - out.size(), '\0'));
    return out;
}

// Checks [from, to); positions past the end count as zero, and so does an empty range.
bool allZero(const QByteArray &buffer, int from, int to)
{
    for (int i = from; i < to && i < buffer.size(); ++i) {
        if (buffer.at(i) != '\0')
            return false;
    }
    return true;
}

bool parseIpv4(const QString &text, quint32 *value)
{
    const QStringList parts = text.split(QLatin1Char('.'));
    if (parts.size() != 4)
        return false;
    quint32 v = 0;
    for (const QString &part : parts) {
        if (part.isEmpty() || part.size() > 3)
            return false;
        for (QChar c : part) {
            // isDigit also accepts digits of other scripts, so the second test limits the text to
            // ASCII.
            if (!c.isDigit() || c.unicode() > 0x7f)
                return false;
        }
        // Read as decimal even with leading zeros: "010" is 10.
        const uint n = part.toUInt();
        if (n > 255)
            return false;
        v = (v << 8) | n;
    }
    *value = v;
    return true;
}

QString ipv4Text(quint32 value)
{
    return QStringLiteral("%1.%2.%3.%4").arg(value >> 24).arg((value >> 16) & 0xff).arg((value >> 8) & 0xff).arg(value & 0xff);
}

bool isNetmask(quint32 value)
{
    const quint32 inverted = ~value;
    return (inverted & (inverted + 1)) == 0;
}

// The number of items must match parts exactly: "3.2.1" with parts 4 is refused, not padded.
bool parseVersionBytes(const QString &text, int parts, QByteArray *bytes)
{
    const QStringList items = text.split(QLatin1Char('.'));
    if (items.size() != parts)
        return false;
    QByteArray out;
    for (const QString &item : items) {
        bool ok = false;
        const uint n = item.toUInt(&ok);
        if (!ok || n > 255 || item.isEmpty())
            return false;
        out.append(char(n));
    }
    *bytes = out;
    return true;
}

bool isLatin1(const QString &text)
{
    for (QChar c : text) {
        if (c.unicode() > 0xff)
            return false;
    }
    return true;
}

} // namespace ByteFields
