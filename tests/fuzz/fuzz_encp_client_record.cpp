// The search result the encoder-client library writes into the caller's
// context: a byte layout whose texts need not end inside their fields.
#include "FuzzSupport.h"

#include "discovery/VendorDiscovery.h"

#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    size_t offset = 0;
    // On the heap at its exact size, so that a text read past the end of
    // the record is reported.
    const auto result = std::make_unique<EncpSearchResult>(Fuzz::recordFrom<EncpSearchResult>(data, size, &offset));
    const camInfo info = parseEncpClientRecord(*result);
    // Never more characters than the field has bytes: the text stayed inside it.
    FUZZ_CHECK(info.name.size() <= int(sizeof(result->deviceName)));
    FUZZ_CHECK(info.pppoeService.size() <= int(sizeof(result->pppoeService)));
    FUZZ_CHECK(info.mac.size() == 17);
    return 0;
}
