#pragma once

#include "base/camInfo.h"

#include <QByteArray>
#include <QString>

// The request bytes of the bulk address dialog, one builder call per family:
// the device's discovery record, the address it is given and the account
// typed into the dialog go into that family's command. Widget-free, so the
// bytes can be checked one by one.
namespace BulkIpRequests {

// An allotted address with the dialog's netmask and gateway, each in its
// plain dotted form.
struct Assignment
{
    QString ip;
    QString netmask;
    QString gateway;
};

struct Account
{
    QString user;
    QString password;
};

// QZ: the set-network packet and the reboot packet that follows it. Every
// packet of the dialog carries sequence 0; sourceMac is the hardware address
// of the selected interface. The payload repeats the device's own PPPoE,
// DNS, dynamic-DNS, port and version fields; a DNS text of "..." (an empty
// masked field) goes as an empty text, a port as the low 16 bits of its
// number.
QByteArray qzSetNetwork(const camInfo &info, const Assignment &to, const QString &sourceMac);
QByteArray qzReboot(const camInfo &info, const QString &sourceMac);

// Device record (RN cameras outside the encoder block, MOLT, MINI, iSCSI):
// the device's own record with command 5, the account, a static address,
// its DNS and its five ports.
QByteArray recordSetNetwork(const camInfo &info, const Assignment &to, const Account &account);

// OMV: the static-address text; the account and the family's token follow
// only for a camera that asked for them (camInfo::authRequired).
QByteArray omvSetStatic(const camInfo &info, const Assignment &to, const Account &account, const QString &authToken);

// HITRON: SET_IP naming the device by MAC and current address.
QByteArray hitronSetIp(const camInfo &info, const Assignment &to);

// TVT: IPSET_SET with the static address; only the password travels.
QByteArray tvtSet(const camInfo &info, const Assignment &to, const QString &password);

// GLINT: the recorder packet in static mode with the device's web and
// command ports.
QByteArray glintSetIp(const camInfo &info, const Assignment &to, const Account &account);

// TRUEN: the settings packet with the device's data (live) and web ports.
QByteArray truenIpSet(const camInfo &info, const Assignment &to, const Account &account);

} // namespace BulkIpRequests
