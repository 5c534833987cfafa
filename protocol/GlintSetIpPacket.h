#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QString>

class CommandWire;
class Pacer;

// The maker's network recorders ("GLINT") take their network settings from
// one 129-byte UDP datagram broadcast to port 9010. Numbers are big-endian;
// the account travels in clear text. The recorder does not answer.
namespace GlintSetIp {

constexpr quint16 Port = 9010;
constexpr int PacketSize = 129;
constexpr quint32 GLINT_SET_IP = 0x1002;

constexpr int CommandOffset = 0;
constexpr int UserNameOffset = 12, UserNameSize = 32;
constexpr int PasswordOffset = 44, PasswordSize = 32;
constexpr int ModeOffset = 76;
constexpr int MacTextOffset = 77, MacTextSize = 17;
constexpr int IpAddressOffset = 109;
constexpr int NetmaskOffset = 113;
constexpr int GatewayOffset = 117;
constexpr int HttpPortOffset = 121;
constexpr int CommandPortOffset = 125;

constexpr quint8 ModeStatic = 1;
constexpr quint8 ModeDhcp = 2;

// Pause after each send, so that the recorder has the datagram handled
// before the next one comes.
constexpr int SendGapMs = 250;

} // namespace GlintSetIp

// The 129 bytes. User name and password in the local 8-bit encoding, each cut
// to 32 bytes; the MAC text upper-cased, one byte per character; the three
// address fields only in static mode, each only when its text has exactly
// four dot-separated parts (a part that is not a number gives 0, a number
// above 255 its low 8 bits); the ports are decimal texts (0 when not one).
QByteArray buildGlintSetIpPacket(const QString &userName, const QString &password, bool dhcp, const QString &macText,
                                 const QString &ipAddress, const QString &netmask, const QString &gateway,
                                 const QString &webPort, const QString &commandPort);

// Sends the datagram twice from each local address in list order, each time
// from a fresh socket bound to (address, 9010) with address sharing, each
// send followed by a pause of GlintSetIp::SendGapMs. The datagram carries the
// account, so a socket whose bind failed sends nothing (it would send from
// any address, out of whatever interface the system picks); the pause is
// taken all the same. Returns how many datagrams the system took; stops
// early (returning what was sent) when the pacer is cancelled.
int broadcastGlintSetIpPacket(const QByteArray &packet, const QList<QHostAddress> &localAddresses, Pacer &pacer);
// The same sends over a setup dialog's wire, whose shared sender is opened
// anew for each send and sends only when its bind worked; stops early when
// the wire is interrupted.
int broadcastGlintSetIpPacket(const QByteArray &packet, const QList<QHostAddress> &localAddresses,
                              CommandWire &wire);
