#pragma once

// The records the two vendor libraries exchange with their callers, laid out
// the way the libraries lay them out: a byte offset and a width per field.
//
// The stand-ins do not share the application's declarations of these
// records. They write and read every field at its offset inside the caller's
// raw buffer, so a field that the application places one byte off reads the
// wrong bytes, and the devices the stand-ins play come out wrong in a scan.
//
// Integers are little-endian; addresses marked "network order" are four
// octets, first octet first; a text is zero-filled inside its field, and a
// text that fills its field has no terminating zero.

#include <QByteArray>

#include <cstddef>
#include <cstdint>

// The stand-ins export the vendor libraries' C functions and hide everything
// else, so two stand-ins loaded into one process never bind to each other's
// helpers.
#define STANDIN_EXPORT extern "C" __attribute__((visibility("default")))

namespace Standin {

struct Field
{
    std::size_t offset;
    std::size_t size;

    constexpr std::size_t end() const { return offset + size; }
};

// Reads and writes fields of one caller-owned record. Every access stays
// inside the record's size, whatever the field says.
class RawRecord
{
public:
    RawRecord(void *base, std::size_t size);

    void fill(uint8_t value);
    void putU8(Field field, uint8_t value);
    void putLe16(Field field, uint16_t value);
    void putLe32(Field field, uint32_t value);
    // field.size bytes from bytes.
    void putBytes(Field field, const uint8_t *bytes);
    // The field zero-filled, then at most its width of text.
    void putText(Field field, const QByteArray &text);

private:
    uint8_t *at(Field field) const;

    uint8_t *m_base;
    std::size_t m_size;
};

// Read-only view of a caller's record.
class RawRecordView
{
public:
    RawRecordView(const void *base, std::size_t size);

    uint8_t u8(Field field) const;
    uint32_t le32(Field field) const;
    // The field's bytes up to its first zero, or the whole field.
    QByteArray text(Field field) const;
    const uint8_t *bytes(Field field) const;
    // True when every byte of the field is zero.
    bool allZero(Field field) const;

private:
    const uint8_t *at(Field field) const;

    const uint8_t *m_base;
    std::size_t m_size;
};

// ---- encoder-client library -------------------------------------------------

// The one device a search reports, 384 bytes at the start of the context.
namespace EncpResult {
constexpr std::size_t size = 384;
constexpr Field mac{ 4, 6 };
constexpr Field ipAddress{ 12, 4 };        // network order
constexpr Field deviceByte{ 16, 1 };
constexpr Field addressingMode{ 17, 1 };   // 0 DHCP, 1 static, 2 PPPoE
constexpr Field deviceName{ 18, 194 };
constexpr Field flags{ 212, 4 };           // bit 0x80: guest access allowed
constexpr Field netmask{ 220, 4 };
constexpr Field gateway{ 224, 4 };
constexpr Field dns{ 228, 4 };
constexpr Field pppoeUser{ 232, 32 };
constexpr Field pppoePassword{ 264, 32 };
constexpr Field pppoeService{ 296, 64 };
constexpr Field mtu{ 360, 4 };
constexpr Field dnsMode{ 364, 1 };         // non-zero: DNS servers set by hand
constexpr Field dns2{ 368, 4 };
constexpr Field httpPort{ 376, 2 };
static_assert(httpPort.end() <= size, "search result fields end inside the result");
} // namespace EncpResult

// The caller-owned context: the search result, then the function table.
// The library's 32-bit build has 4-byte slots (close at 384, setNetwork at
// 400, setAccount at 408); in a 64-bit process a function address is 8 bytes
// wide, so each slot is as wide as a pointer and only the order is kept.
namespace EncpContext {
constexpr std::size_t tableOffset = EncpResult::size;
constexpr std::size_t slotSize = sizeof(void *);
enum Slot : std::size_t {
    CloseSlot = 0,
    SearchSlot = 1,
    CountSlot = 2,
    UnusedSlot3 = 3,
    SetNetworkSlot = 4,
    UnusedSlot5 = 5,
    SetAccountSlot = 6,
    SlotCount = 7,
};
constexpr std::size_t slotOffset(Slot slot)
{
    return tableOffset + slot * slotSize;
}
constexpr std::size_t size = tableOffset + SlotCount * slotSize;
static_assert(slotSize != 4 || (slotOffset(CloseSlot) == 384 && slotOffset(SetNetworkSlot) == 400
                                && slotOffset(SetAccountSlot) == 408 && size == 412),
              "the 32-bit table");
} // namespace EncpContext

// The argument of setNetwork, 204 bytes. Bytes named zero stay zero.
namespace EncpRequest {
constexpr std::size_t size = 204;
constexpr Field mac{ 0, 6 };
constexpr Field zero6{ 6, 2 };
constexpr Field deviceByte{ 8, 4 };
constexpr Field addressingMode{ 12, 4 };
constexpr Field user{ 16, 8 };
constexpr Field password{ 24, 22 };
constexpr Field zero46{ 46, 2 };
constexpr Field ipAddress{ 48, 4 };        // network order
constexpr Field netmask{ 52, 4 };
constexpr Field gateway{ 56, 4 };
constexpr Field dns{ 60, 4 };
constexpr Field pppoeUser{ 64, 32 };
constexpr Field pppoePassword{ 96, 32 };
constexpr Field pppoeService{ 128, 64 };
constexpr Field mtu{ 192, 4 };
constexpr Field dnsAuto{ 196, 1 };         // 1: DNS servers obtained automatically
constexpr Field zero197{ 197, 3 };
constexpr Field dns2{ 200, 4 };
static_assert(dns2.end() == size, "the request ends with the second DNS server");
} // namespace EncpRequest

// ---- TVT network SDK ---------------------------------------------------------

// One entry of NET_SDK_DiscoverDevice's array, 156 bytes.
namespace TvtEntry {
constexpr std::size_t size = 156;
constexpr Field deviceKind{ 0, 4 };
constexpr Field deviceName{ 4, 32 };
constexpr Field ipAddress{ 36, 16 };       // dotted text
constexpr Field netmask{ 52, 16 };
constexpr Field gateway{ 68, 16 };
constexpr Field mac{ 84, 6 };              // of an 8-byte field; the last two are the SDK's
constexpr Field sdkPort{ 92, 2 };          // the login port
constexpr Field httpPort{ 94, 2 };
static_assert(httpPort.end() + 60 == size, "60 bytes nobody reads close the entry");
} // namespace TvtEntry

// The record NET_SDK_Login fills, 424 bytes. It reports the device name
// twice: the short form at 396 that discovery lists, and a longer one at 88.
namespace TvtLogin {
constexpr std::size_t size = 424;
constexpr Field longName{ 88, 36 };
constexpr Field shortName{ 396, 28 };
static_assert(shortName.end() == size, "the short name closes the record");
} // namespace TvtLogin

// Configuration 1537 of NET_SDK_GetDVRConfig, 296 bytes.
namespace TvtNetworkConfig {
constexpr uint32_t number = 1537;
constexpr std::size_t size = 296;
constexpr Field dhcpEnabled{ 4, 4 };       // non-zero: DHCP on
} // namespace TvtNetworkConfig

// The record NET_SDK_GetDeviceInfo fills. Its length and the firmware text's
// width are this SDK's own.
namespace TvtDeviceInfo {
constexpr std::size_t size = 256;
constexpr Field firmwareVersion{ 124, 64 };
static_assert(firmwareVersion.end() <= size, "the firmware text ends inside the record");
} // namespace TvtDeviceInfo

// NET_SDK_UserManage's operation that changes a user's password.
constexpr int32_t TvtChangePassword = 2;

// NET_SDK_GetUpgradeState while an upgrade runs.
constexpr int32_t TvtUpgradeTransferring = 1;
constexpr int32_t TvtUpgradeWriting = 2;

} // namespace Standin
