#pragma once

#include <QByteArray>
#include <QString>

// Fixed-layout field access for the binary families. Writers clear the whole
// field first and never reach past it; readers never read past the buffer
// (missing bytes read as zero) and stop a text at its first zero byte.
namespace ByteFields {

// Copies at most `width` bytes of text into [offset, offset + width), the
// rest zero. A text that fills the field has no terminating zero.
void putText(QByteArray &buffer, int offset, int width, const QByteArray &text);
QByteArray getText(const QByteArray &buffer, int offset, int width);

void putLe16(QByteArray &buffer, int offset, quint16 value);
void putLe32(QByteArray &buffer, int offset, quint32 value);
void putBe32(QByteArray &buffer, int offset, quint32 value);
quint16 getLe16(const QByteArray &buffer, int offset);
quint32 getLe32(const QByteArray &buffer, int offset);
quint32 getBe32(const QByteArray &buffer, int offset);
quint8 getByte(const QByteArray &buffer, int offset);

// The buffer cut or zero-padded to exactly `size` bytes.
QByteArray fitted(const QByteArray &buffer, int size);
bool allZero(const QByteArray &buffer, int from, int to);

// Strict dotted IPv4: four numbers 0..255. The value is a.b.c.d as
// a * 2^24 + b * 2^16 + c * 2^8 + d.
bool parseIpv4(const QString &text, quint32 *value);
QString ipv4Text(quint32 value);
// Contiguous ones from the top (255.255.0.0 yes, 255.0.255.0 no).
bool isNetmask(quint32 value);

// "3.2.1.5" -> the given number of bytes 0..255, in order.
bool parseVersionBytes(const QString &text, int parts, QByteArray *bytes);

// Whether the text is representable in Latin-1 (the 8-bit texts).
bool isLatin1(const QString &text);

} // namespace ByteFields
