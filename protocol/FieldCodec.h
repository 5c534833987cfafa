#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

// Bounded access to fixed-layout binary records.
//
// Device replies come in any length, so every read here is clipped to the
// field and to the data: bytes that are missing read as zero, and nothing
// outside the byte array is ever touched. Writers likewise stay inside both
// their field and the array, so a long text or a wide number can never spill
// into the next field of a record.
namespace FieldCodec {

// One fixed-width field of a record.
struct Field
{
    int offset;
    int size;
    constexpr int end() const { return offset + size; }
};

// ---- reading -------------------------------------------------------------

// The byte at offset, or 0 when offset lies outside data.
quint8 readU8(const QByteArray &data, int offset);

quint16 readLe16(const QByteArray &data, int offset);
quint32 readLe32(const QByteArray &data, int offset);
quint16 readBe16(const QByteArray &data, int offset);
quint32 readBe32(const QByteArray &data, int offset);

// Exactly size bytes starting at offset; bytes beyond the end of data are 0.
QByteArray readBytes(const QByteArray &data, int offset, int size);

// The text bytes of a field: from offset up to the first zero byte inside the
// field, or to the field's end, or to the end of data, whichever comes first.
QByteArray readTextBytes(const QByteArray &data, int offset, int size);
inline QByteArray readTextBytes(const QByteArray &data, Field f) { return readTextBytes(data, f.offset, f.size); }

QString readLatin1(const QByteArray &data, int offset, int size);
inline QString readLatin1(const QByteArray &data, Field f) { return readLatin1(data, f.offset, f.size); }
QString readLocal8Bit(const QByteArray &data, int offset, int size);
inline QString readLocal8Bit(const QByteArray &data, Field f) { return readLocal8Bit(data, f.offset, f.size); }
QString readUtf8(const QByteArray &data, int offset, int size);

// The first size bytes of data, zero-padded to exactly size bytes.
QByteArray fitted(const QByteArray &data, int size);

// At most size bytes of data (no padding).
QByteArray clipped(const QByteArray &data, int size);

// ---- writing -------------------------------------------------------------

// Numbers are written only where the whole number fits inside data.
void writeU8(QByteArray &data, int offset, quint8 value);
void writeLe16(QByteArray &data, int offset, quint16 value);
void writeLe32(QByteArray &data, int offset, quint32 value);
void writeBe32(QByteArray &data, int offset, quint32 value);

// Zero-fills the field, then copies at most size bytes of text into it: a
// text that fills the field has no terminating zero.
void writeText(QByteArray &data, int offset, int size, const QByteArray &text);
inline void writeText(QByteArray &data, Field f, const QByteArray &text) { writeText(data, f.offset, f.size, text); }

// Zero-fills the field, then copies at most size - 1 bytes, so the text is
// always followed by a zero inside its own field.
void writeTerminatedText(QByteArray &data, int offset, int size, const QByteArray &text);
inline void writeTerminatedText(QByteArray &data, Field f, const QByteArray &text) { writeTerminatedText(data, f.offset, f.size, text); }

// Copies raw bytes into a field (zero-filled first), cut to the field.
inline void writeBytes(QByteArray &data, Field f, const QByteArray &bytes) { writeText(data, f, bytes); }

// ---- small value texts shared by several families ------------------------

// Six bytes at offset as upper-case hexadecimal pairs joined by ":"
// (MacAddress::fromBytes).
QString macText(const QByteArray &data, int offset);

// Four bytes at offset, first octet first, as dotted decimal.
QString dottedQuad(const QByteArray &data, int offset);

// Strict IPv4 text (DottedIPv4): exactly four dot-separated decimal numbers
// 0..255. On success value holds a.b.c.d as a * 2^24 + b * 2^16 + c * 2^8 + d.
bool parseIpv4(const QString &text, quint32 &value);

// Dotted text of a host-order value (a * 2^24 + ... + d -> "a.b.c.d").
QString ipv4Text(quint32 value);

// A decimal text as a 16-bit port; anything that is not such a number is 0.
quint16 portFromText(const QString &text);

} // namespace FieldCodec
