// The encoder protocol's "ENCP" reply: length-prefixed texts, so every field
// after the first text moves with the lengths before it.
//
// Input: one flag byte, 16 address bytes, then the datagram.
//   flags bit 0: the sender is an IPv6 address (all 16 bytes), else IPv4
//                (the first 4 bytes)
//   flags bit 1: an IPv4 sender arrives as a mapped IPv6 address, the way
//                a dual-stack socket reports it
// Every datagram is read three times: without a device table, with an empty
// one, and with one that already holds the MAC it reported.
#include "FuzzSupport.h"

#include "protocol/EncpProtocol.h"
#include "base/DeviceClasses.h"
#include "base/DeviceFamily.h"
#include "base/MacAddress.h"

#include <QHostAddress>

namespace {

constexpr size_t PrefixSize = 17;

QHostAddress senderFrom(const uint8_t *prefix)
{
    const quint8 flags = prefix[0];
    const uint8_t *address = prefix + 1;
    if (flags & 1) {
        Q_IPV6ADDR v6;
        std::memcpy(v6.c, address, 16);
        return QHostAddress(v6);
    }
    const quint32 v4 = (quint32(address[0]) << 24) | (quint32(address[1]) << 16) | (quint32(address[2]) << 8)
        | quint32(address[3]);
    if (flags & 2) {
        Q_IPV6ADDR mapped{};
        mapped.c[10] = 0xff;
        mapped.c[11] = 0xff;
        std::memcpy(mapped.c + 12, address, 4);
        return QHostAddress(mapped);
    }
    return QHostAddress(v4);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < PrefixSize)
        return 0;
    const QHostAddress sender = senderFrom(data);
    const QByteArray datagram = Fuzz::rawBytes(data + PrefixSize, size - PrefixSize);

    camInfo first;
    const bool listed = parseEncpReply(datagram, ClassAll, sender, first, nullptr);
    if (!listed)
        return 0;
    FUZZ_CHECK(MacAddress::isValid(first.mac));
    // The table's address is where the reply came from, in the plain form
    // later requests use: never a mapped IPv6 text.
    if (!(data[0] & 1))
        FUZZ_CHECK(!first.ip.contains(QLatin1Char(':')));

    DeviceTable table;
    camInfo second;
    FUZZ_CHECK(parseEncpReply(datagram, ClassAll, sender, second, &table) == listed);

    // An RN encoder the library search already listed is not listed again.
    table.insert(first.mac, first);
    camInfo third;
    const bool again = parseEncpReply(datagram, ClassAll, sender, third, &table);
    FUZZ_CHECK(again == !DeviceFamily::isEncoderProtocolMac(first.mac));
    return 0;
}
