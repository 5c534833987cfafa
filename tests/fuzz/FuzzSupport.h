#pragma once

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

// Shared by every fuzz target: the Qt set-up the code under test expects and
// a few helpers for turning fuzz bytes into its inputs.
namespace Fuzz {

// The fuzz input without a copy. The bytes stay in libFuzzer's own
// exact-size buffer and carry no terminating zero, so a reader that runs one
// byte past the end of a datagram is caught by AddressSanitizer instead of
// landing on QByteArray's hidden terminator.
inline QByteArray rawBytes(const uint8_t *data, size_t size)
{
    return QByteArray::fromRawData(reinterpret_cast<const char *>(data), int(size));
}

// Fills a plain record from the input, starting at *offset; bytes the input
// does not have stay zero, as in a record the caller zeroed before the
// library wrote into it.
template <typename Record>
Record recordFrom(const uint8_t *data, size_t size, size_t *offset)
{
    static_assert(std::is_trivially_copyable<Record>::value, "records are byte layouts");
    Record record;
    std::memset(&record, 0, sizeof(record));
    if (*offset < size) {
        const size_t n = qMin(sizeof(record), size - *offset);
        std::memcpy(&record, data + *offset, n);
    }
    *offset += sizeof(record);
    return record;
}

// Aborts with a message, so libFuzzer keeps the input as a crash: for
// properties the code promises about any input, not just "did not crash".
[[noreturn]] void fail(const char *file, int line, const char *condition);

} // namespace Fuzz

#define FUZZ_CHECK(condition)                                                                                      \
    do {                                                                                                           \
        if (!(condition))                                                                                          \
            Fuzz::fail(__FILE__, __LINE__, #condition);                                                            \
    } while (false)
