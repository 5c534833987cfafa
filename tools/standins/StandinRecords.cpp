/*
 * Writes and reads numbers, octets and texts at fixed offsets in memory that the caller owns. Each
 * field access gets its pointer from at(), which first checks the field against the record size;
 * fill() covers the whole record instead. Numbers are handled byte by byte, so neither host byte
 * order nor buffer alignment matters.
 */
#include "StandinRecords.h"

#include <cstdlib>
#include <cstring>

namespace Standin {

namespace {

// A field beyond its record is a mistake in this library's own layout
// tables; writing there would corrupt the caller's memory, so stop at once.
void checkField(Field field, std::size_t recordSize)
{
    // The offset is compared with the room left after the width, because offset + size could wrap
    // round. In a 156-byte record a 2-byte field may start at 154 but not at 155.
    if (field.size > recordSize || field.offset > recordSize - field.size)
        std::abort();
}

} // namespace

RawRecord::RawRecord(void *base, std::size_t size)
    : m_base(static_cast<uint8_t *>(base))
    , m_size(size)
{
}

uint8_t *RawRecord::at(Field field) const
{
    checkField(field, m_size);
    return m_base + field.offset;
}

void RawRecord::fill(uint8_t value)
{
    std::memset(m_base, value, m_size);
}

void RawRecord::putU8(Field field, uint8_t value)
{
    at(field)[0] = value;
}

void RawRecord::putLe16(Field field, uint16_t value)
{
    uint8_t *p = at(field);
    p[0] = static_cast<uint8_t>(value & 0xFF);
    p[1] = static_cast<uint8_t>(value >> 8);
}

void RawRecord::putLe32(Field field, uint32_t value)
{
    uint8_t *p = at(field);
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>((value >> (8 * i)) & 0xFF);
}

void RawRecord::putBytes(Field field, const uint8_t *bytes)
{
    std::memcpy(at(field), bytes, field.size);
}

void RawRecord::putText(Field field, const QByteArray &text)
{
    uint8_t *p = at(field);
    std::memset(p, 0, field.size);
    // A 40-byte text in a 32-byte field keeps its first 32 bytes; the cut may fall inside a UTF-8
    // character.
    const std::size_t length = qMin(field.size, static_cast<std::size_t>(text.size()));
    if (length)
        std::memcpy(p, text.constData(), length);
}

RawRecordView::RawRecordView(const void *base, std::size_t size)
    : m_base(static_cast<const uint8_t *>(base))
    , m_size(size)
{
}

const uint8_t *RawRecordView::at(Field field) const
{
    checkField(field, m_size);
    return m_base + field.offset;
}

uint8_t RawRecordView::u8(Field field) const
{
    return at(field)[0];
}

uint32_t RawRecordView::le32(Field field) const
{
    const uint8_t *p = at(field);
    // Each byte is widened before its shift, because a promoted int could not hold a top byte of
    // 0x80 or more moved up by 24.
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

QByteArray RawRecordView::text(Field field) const
{
    const char *p = reinterpret_cast<const char *>(at(field));
    const void *zero = std::memchr(p, 0, field.size);
    const std::size_t length = zero ? static_cast<std::size_t>(static_cast<const char *>(zero) - p) : field.size;
    return QByteArray(p, static_cast<int>(length));
}

// The pointer leads into the caller's buffer and is valid only as long as that buffer is.
const uint8_t *RawRecordView::bytes(Field field) const
{
    return at(field);
}

bool RawRecordView::allZero(Field field) const
{
    const uint8_t *p = at(field);
    for (std::size_t i = 0; i < field.size; ++i) {
        if (p[i] != 0)
            return false;
    }
    return true;
}

} // namespace Standin
