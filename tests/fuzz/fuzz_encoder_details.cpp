// The bodies of the encoder-protocol devices' detail replies.
#include "FuzzSupport.h"

#include "devicelist/EncoderDetails.h"

// Puts one body through each detail in allDetails() in turn: the extracted value must hold no
// quote or NUL, a firmware version no comma either, and is then stored into a fresh camInfo.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray body = Fuzz::rawBytes(data, size);
    for (const EncoderDetails::Detail detail : EncoderDetails::allDetails()) {
        const QString value = EncoderDetails::valueFromBody(detail, body);
        FUZZ_CHECK(!value.contains(QLatin1Char('"')) && !value.contains(QChar(0)));
        if (detail == EncoderDetails::FirmwareVersion)
            FUZZ_CHECK(!value.contains(QLatin1Char(',')));
        camInfo info;
        EncoderDetails::store(info, detail, value);
    }
    return 0;
}
