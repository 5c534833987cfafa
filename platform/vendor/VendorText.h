#pragma once

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstring>

// Texts in the vendor libraries' fixed-width fields. A text that fills its
// field has no terminating zero, so a reader that trusted the zero would run
// into the next field; these helpers never look outside the field.
namespace VendorText {

// Bytes of a field up to its first zero byte, or the whole field.
inline QByteArray fieldBytes(const char *field, std::size_t size)
{
    const void *zero = std::memchr(field, 0, size);
    const std::size_t length = zero ? static_cast<std::size_t>(static_cast<const char *>(zero) - field) : size;
    return QByteArray(field, static_cast<int>(length));
}

template <std::size_t N>
QByteArray fieldBytes(const char (&field)[N])
{
    return fieldBytes(field, N);
}

template <std::size_t N>
QString fieldUtf8(const char (&field)[N])
{
    return QString::fromUtf8(fieldBytes(field, N));
}

// Zero-fills the field, then copies at most its width of text. A text cut
// at the field's width may end inside a multi-byte character; the receiver
// takes bytes, not characters.
inline void setField(char *field, std::size_t size, const QByteArray &text)
{
    std::memset(field, 0, size);
    const std::size_t length = qMin(size, static_cast<std::size_t>(text.size()));
    if (length)
        std::memcpy(field, text.constData(), length);
}

template <std::size_t N>
void setField(char (&field)[N], const QByteArray &text)
{
    setField(field, N, text);
}

} // namespace VendorText
