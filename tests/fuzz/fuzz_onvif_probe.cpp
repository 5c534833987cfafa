// A WS-Discovery ProbeMatch, read by plain text search, and what the
// searcher then does with the record it gave.
#include "FuzzSupport.h"

#include "base/DeviceClasses.h"
#include "protocol/OnvifProbe.h"

#include <QUuid>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const QByteArray ownProbe =
        Onvif::buildProbe(QUuid(QStringLiteral("{3f2a6c1e-9b4d-4e2a-8c7f-1d5e9a0b2c4d}"))).toLatin1();
    // Read once, as the searcher reads them once per window.
    static const ReplyParserSettings settings;
    const QByteArray datagram = Fuzz::rawBytes(data, size);

    camInfo record;
    if (!Onvif::parseProbeMatch(datagram, ownProbe, &record, settings))
        return 0;
    FUZZ_CHECK(record.type == QLatin1String("ONVIF") || record.type == QLatin1String("OSTREL"));
    for (int deviceClass = ClassAll; deviceClass <= ClassOnvif; ++deviceClass) {
        Onvif::verdictFor(record, false, deviceClass);
        FUZZ_CHECK(Onvif::verdictFor(record, true, deviceClass) != Onvif::Verdict::QueryTonmind);
    }
    Onvif::answeredFromTransportHost(record, QHostAddress(QStringLiteral("10.81.9.9")));
    Onvif::gatewayFor(record.ip);
    return 0;
}
