// The serial-number answers: GLINT's JSON-like replies (read by text rules)
// and the RN brand file.
#include "FuzzSupport.h"

#include "discovery/SerialNumberQueries.h"

// Tries one body as three kinds of answer, each independent of the others, because nothing in the
// input says which kind it is.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray body = Fuzz::rawBytes(data, size);

    bool ok = false;
    const QByteArray second = SerialNumbers::glintSecondBody(body, &ok);
    FUZZ_CHECK(ok || second.isEmpty());
    // The second command must be the first one with its last character cut off and more text
    // added, closed by a brace again.
    if (ok)
        FUZZ_CHECK(second.startsWith(SerialNumbers::glintFirstBody().chopped(1)) && second.endsWith('}'));

    QString serial;
    if (SerialNumbers::glintSerialFromReply(body, &serial))
        FUZZ_CHECK(!serial.contains(QLatin1Char('"')) && !serial.contains(QLatin1Char(',')));

    QString brandSerial;
    if (SerialNumbers::zepoSerialFromBrand(body, &brandSerial)) {
        FUZZ_CHECK(!brandSerial.contains(QLatin1String("</sn>")));
        FUZZ_CHECK(!SerialNumbers::zepoSerialText(brandSerial).isEmpty());
    }
    return 0;
}
