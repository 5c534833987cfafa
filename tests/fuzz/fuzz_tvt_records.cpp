// What the TVT SDK hands back: the discovery entries and the count it claims,
// the login record, the network configuration, the device information, and
// the reply buffer of a configuration exchange with the length it claims.
//
// Input: discovery count (4 bytes LE), reply length (4 bytes LE), the four
// records back to back, then the reply buffer (whatever is left).
#include "FuzzSupport.h"

#include "discovery/VendorDiscovery.h"
#include "platform/vendor/TvtSdkLibrary.h"

#include <array>
#include <memory>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    size_t offset = 0;
    const auto counts = Fuzz::recordFrom<std::array<int32_t, 2>>(data, size, &offset);
    const int reportedCount = counts[0];
    const uint32_t replyLength = uint32_t(counts[1]);

    // Each record on the heap at its exact size: a text that fills its field
    // has no terminating zero, and reading on would leave the record.
    auto entry = std::make_unique<TvtDiscoveryEntry>(Fuzz::recordFrom<TvtDiscoveryEntry>(data, size, &offset));
    auto login = std::make_unique<TvtLoginRecord>(Fuzz::recordFrom<TvtLoginRecord>(data, size, &offset));
    auto config = std::make_unique<TvtNetworkConfig>(Fuzz::recordFrom<TvtNetworkConfig>(data, size, &offset));
    auto info = std::make_unique<TvtDeviceInfo>(Fuzz::recordFrom<TvtDeviceInfo>(data, size, &offset));

    const camInfo listed = tvtEntryOnlyRecord(*entry);
    FUZZ_CHECK(listed.mac.size() == 17);
    FUZZ_CHECK(listed.name.size() <= int(sizeof(entry->deviceName)));
    FUZZ_CHECK(listed.ip.size() <= int(sizeof(entry->ipAddress)));
    const camInfo loggedIn = tvtLoggedInRecord(*entry, *login, *config, *info);
    FUZZ_CHECK(loggedIn.ip == listed.ip);
    FUZZ_CHECK(loggedIn.version.size() <= int(sizeof(info->firmwareVersion)));
    const int kind = tvtKindFromDiscovery(entry->deviceKind);
    FUZZ_CHECK(kind >= 0 && kind <= 3);

    const int capacity = TVT_DISCOVER_CAPACITY;
    const int count = clampTvtDiscoveryCount(reportedCount, capacity);
    FUZZ_CHECK(count >= 0 && count <= capacity);

    const size_t bufferSize = offset < size ? size - offset : 0;
    std::unique_ptr<char[]> reply(new char[bufferSize ? bufferSize : 1]);
    if (bufferSize)
        std::memcpy(reply.get(), data + offset, bufferSize);
    const QByteArray text = tvtReplyText(reply.get(), uint32_t(bufferSize), replyLength);
    FUZZ_CHECK(size_t(text.size()) <= bufferSize);
    FUZZ_CHECK(!text.contains('\0'));
    tvtSettingAccepted(true, text);
    return 0;
}
