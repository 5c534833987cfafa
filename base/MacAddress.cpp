/*
 * Converts MAC addresses between text and six raw bytes, and finds the encoder block in a text.
 * isValid() takes one strict form, while toBytes() and toBytesByParts() take looser ones and give
 * six bytes whatever the input. Zeros stand for what they could not read, so a caller that must
 * tell a bad text from a zero address has to check the text itself.
 */
#include "base/MacAddress.h"

#include <QRegularExpression>
#include <QStringList>

namespace MacAddress {

namespace {

int hexValue(QChar c)
{
    const ushort u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    return -1;
}

bool isMark(QChar c)
{
    return c == QLatin1Char(':') || c == QLatin1Char('-');
}

} // namespace

bool isValid(const QString &text)
{
    // The length is tested first because a shorter text may have no character at position 2.
    if (text.size() != 17 || !isMark(text.at(2)))
        return false;
    const QChar mark = text.at(2);
    // Pairs start at 0, 3, 6, 9, 12 and 15. After the last pair at + 2 is 17, past the end, so no
    // mark is looked for there.
    for (int at = 0; at < 17; at += 3) {
        if (hexValue(text.at(at)) < 0 || hexValue(text.at(at + 1)) < 0)
            return false;
        if (at + 2 < 17 && text.at(at + 2) != mark)
            return false;
    }
    return true;
}

QByteArray toBytes(const QString &text)
{
    // Each mark is optional on its own, so "001A2B-3c4d:5e" is read too. Twelve hex digits are
    // certain after a match, which makes the result six bytes long.
    static const QRegularExpression form(QStringLiteral("^[0-9A-Fa-f]{2}([:-]?[0-9A-Fa-f]{2}){5}$"));
    const QString trimmed = text.trimmed();
    if (!form.match(trimmed).hasMatch())
        return QByteArray(6, '\0');
    QString digits = trimmed;
    digits.remove(QLatin1Char(':')).remove(QLatin1Char('-'));
    return QByteArray::fromHex(digits.toLatin1());
}

QByteArray toBytesByParts(const QString &text)
{
    const QStringList parts = text.split(QLatin1Char(':'));
    if (parts.size() < 6)
        return QByteArray(6, '\0');
    QByteArray bytes;
    for (int i = 0; i < 6; ++i) {
        bool ok = false;
        const uint value = parts.at(i).toUInt(&ok, 16);
        // A part such as "1FF" becomes 0 here; the cast alone would cut it down to FF.
        bytes.append(char(ok && value <= 0xFF ? value : 0));
    }
    return bytes;
}

QString fromBytes(const QByteArray &bytes)
{
    static const char digits[] = "0123456789ABCDEF";
    QString text;
    text.reserve(17);
    for (int i = 0; i < 6; ++i) {
        // The byte must be unsigned: where char is signed, 0xF0 would be negative and index
        // outside digits.
        const quint8 byte = i < bytes.size() ? quint8(bytes.at(i)) : 0;
        if (i > 0)
            text += QLatin1Char(':');
        text += QLatin1Char(digits[byte >> 4]);
        text += QLatin1Char(digits[byte & 0x0F]);
    }
    return text;
}

QString fromBytes(const uint8_t *sixBytes)
{
    return fromBytes(QByteArray(reinterpret_cast<const char *>(sixBytes), 6));
}

QString encoderBlock()
{
    // The block is spelled with ':', so a MAC joined by '-' does not match it, although isValid()
    // accepts that form.
    return QStringLiteral("00:0A:61:");
}

bool holdsEncoderBlock(const QString &text)
{
    return text.contains(encoderBlock());
}

bool beginsWithEncoderBlock(const QString &text)
{
    return text.toUpper().startsWith(encoderBlock());
}

} // namespace MacAddress
