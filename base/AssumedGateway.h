#pragma once

#include <QString>

// The gateway the table shows for a device whose reply names none: the
// device's own address ending in .1.
namespace AssumedGateway {

// "a.b.c.d" -> "a.b.c.1", the numbers written without leading zeros;
// "0.0.0.1" when address is not a dotted IPv4 address (an IPv6 literal, a
// shortened form, a name): such a device has no IPv4 gateway to guess.
QString forAddress(const QString &address);

// The OSTREL UDP reply's variant, which differs on purpose: the first three
// dot-separated pieces of the text exactly as the device wrote them, then
// ".1", without reading the text as an address. The table then shows the
// reply's own spelling: "010.1.2.3" gives "010.1.2.1", and a text that is
// not an address still gives text ("10.1" gives "10.1.1").
QString keepingText(const QString &address);

} // namespace AssumedGateway
