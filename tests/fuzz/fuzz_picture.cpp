// A camera's picture reply body, as the thumbnail cell classifies it and
// decodes it.
#include "FuzzSupport.h"

#include "devicelist/ThumbnailRequests.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray body = Fuzz::rawBytes(data, size);
    // The device list's thumbnail box.
    const ThumbnailRequests::PictureOutcome outcome = ThumbnailRequests::pictureOutcome(body, 186, 122);
    if (outcome.kind == ThumbnailRequests::PictureOutcome::Picture && !outcome.picture.isNull())
        FUZZ_CHECK(outcome.picture.width() <= 186 && outcome.picture.height() <= 122);
    if (outcome.kind != ThumbnailRequests::PictureOutcome::Picture)
        FUZZ_CHECK(outcome.picture.isNull());
    return 0;
}
