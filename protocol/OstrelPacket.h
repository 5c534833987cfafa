#pragma once

#include "protocol/FieldCodec.h"
#include "base/camInfo.h"

#include <QByteArray>

// OSTREL devices: a fixed 112-byte probe to port 1089, answered with an
// 892-byte reply on port 1088. Numbers in the reply are big-endian; texts
// are zero-terminated.
namespace Ostrel {

using FieldCodec::Field;

constexpr quint16 ProbePort = 1089;
constexpr quint16 ReplyPort = 1088;

constexpr int ProbeSize = 112;
constexpr int ReplySize = 892;

// A text ends at its first zero byte and never runs into the field that
// follows it in the reply.
constexpr Field Model{ 48, 68 };
constexpr Field VersionBytes{ 116, 4 };
constexpr Field Mac{ 292, 6 };
constexpr Field AddressMode{ 300, 4 };
constexpr Field IpAddress{ 304, 64 };
constexpr Field Port{ 496, 4 };

// Version text of the four version bytes: b0.b1.0.b2.b3.
QString versionText(const QByteArray &fourBytes);

} // namespace Ostrel

QByteArray buildOstrelProbe();

// Reads a datagram from Ostrel::ReplyPort into out. True when the record
// belongs in the device table: it names an address or a MAC other than
// 00:00:00:00:00:00, its MAC is a MAC address, its model text plain ASCII and
// its address text digits and dots.
bool parseOstrelReply(const QByteArray &datagram, int deviceClass, camInfo &out);
