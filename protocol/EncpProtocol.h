#pragma once

#include "base/camInfo.h"

#include <QByteArray>
#include <QHostAddress>
#include <QString>

// The encoder protocol: a fixed 12-byte "ADCT" probe broadcast to port
// 32154, answered on port 32153 by "ENCP" messages whose texts are
// length-prefixed, so every field after the first text moves with the
// lengths before it. ETRO cameras and the RN family's encoder-protocol
// devices (DeviceFamily::isEncoderProtocolMac) speak it.
namespace Encp {

constexpr quint16 ProbePort = 32154;
constexpr quint16 ReplyPort = 32153;

constexpr int ProbeSize = 12;

} // namespace Encp

QByteArray buildAdctProbe();

// Reads a datagram from Encp::ReplyPort, sent from sender, into out; the
// record's address is the sender's. True when the record belongs in the
// device table. An RN encoder-protocol device that knownDevices already holds
// (normally from the encoder-client library search of the same scan, whose
// record is richer) is not inserted again.
bool parseEncpReply(const QByteArray &datagram, int deviceClass, const QHostAddress &sender, camInfo &out,
                    const DeviceTable *knownDevices = nullptr);
