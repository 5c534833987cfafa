#pragma once

#include "base/AppSettings.h"
#include "base/camInfo.h"
#include "bulk/BulkIpRequests.h"
#include "bulk/BulkIpStatus.h"

#include <QByteArray>

#include <functional>

class Pacer;

// The bulk address senders of the families whose settings travel as
// broadcast or multicast packets, one per family: each builds the family's
// request from the device's record, the address it is given and the
// dialog's account, sends it from the local addresses that family's packets
// may leave from, and says what became of the row (BulkIp::RowOutcome).
// Painting the row, and following the rows that wait for an answer, is the
// dialog's business.
//
// A sender that could send nothing at all (no usable local address) fails
// its row, unless a close has cancelled the pacer: the row then keeps its
// state.
namespace BulkPacketSenders {

// QZ: the set-network packet, then at once the reboot packet, from the
// selected interface's first address with its hardware address as source.
// The camera does not answer: Completed once a datagram went out.
BulkIp::RowOutcome sendQzSetNetwork(const camInfo &info, const BulkIpRequests::Assignment &to, Pacer &pacer);

// Device record (RN cameras outside the encoder block, MOLT, MINI, iSCSI):
// the set-network record from the selected interface's first address. The
// answer comes to the dialog's resident record socket: Awaiting.
BulkIp::RowOutcome sendRecordSetNetwork(const camInfo &info, const BulkIpRequests::Assignment &to,
                                        const AppSettings::Account &account, Pacer &pacer);

// OMV: the static-address text from the selected interface's first address.
// TextNotSendable, with nothing sent, when the name or the account holds a
// value the text cannot carry; else Completed once it went out.
BulkIp::RowOutcome sendOmvSetNetwork(const camInfo &info, const BulkIpRequests::Assignment &to,
                                     const AppSettings::Account &account, Pacer &pacer);

// HITRON: SET_IP from the selected interface's first address. The answer
// comes back on the dialog's resident HITRON socket (Awaiting); one that
// reaches the sender's socket goes to onAnswer.
BulkIp::RowOutcome sendHitronSetNetwork(const camInfo &info, const BulkIpRequests::Assignment &to, Pacer &pacer,
                                        const std::function<void(const QByteArray &)> &onAnswer);

// TVT: one IPSET_SET exchange from the addresses an account may leave from;
// only the password travels. The device's answer settles the row:
// Completed, LoginFailed or Failed; NoResponse when none came, Failed when
// a socket could not be bound.
BulkIp::RowOutcome sendTvtSetNetwork(const camInfo &info, const BulkIpRequests::Assignment &to,
                                     const AppSettings::Account &account, Pacer &pacer);

// GLINT: the recorder packet from the addresses an account may leave from.
// No answer is read: Completed once a datagram went out.
BulkIp::RowOutcome sendGlintSetNetwork(const camInfo &info, const BulkIpRequests::Assignment &to,
                                       const AppSettings::Account &account, Pacer &pacer);

// TRUEN: the settings packet from the addresses an account may leave from.
// No answer is read: Completed once a datagram went out.
BulkIp::RowOutcome sendTruenSetNetwork(const camInfo &info, const BulkIpRequests::Assignment &to,
                                       const AppSettings::Account &account, Pacer &pacer);

// The outcome of a send that left nothing on the wire; family names it in
// the log.
BulkIp::RowOutcome nothingSent(const Pacer &pacer, const char *family);

} // namespace BulkPacketSenders
