#pragma once

#include "protocol/FieldCodec.h"

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QNetworkInterface>
#include <QString>

#include <optional>

class Pacer;

// The TVT family's settings message: 140 bytes, requests to a multicast
// group, answers to another. Integers are little-endian; IPv4 address fields
// hold the octets in the order of the dotted text. Every message, request
// or answer, is exactly 140 bytes; anything else on the port is not one.
namespace TvtIpset {

using FieldCodec::Field;

constexpr int MessageSize = 140;
constexpr quint16 Port = 23456;          // requests and answers
constexpr quint16 SenderPort = 59728;    // local port of the request senders
constexpr quint32 Version = 0x00010008u;

// Requests go to this group; devices answer to the second one.
QHostAddress requestGroup();             // 234.55.55.55
QHostAddress answerGroup();              // 234.55.55.56

enum CommandCode : quint32 {
    IPSET_SET = 3,
    IPSET_FACTORY_RESET = 0x17,
};

// Values of the answer's result byte.
enum ResultCode : quint8 {
    ResultSuccess = 0,
    ResultLoginFailed = 1,
};

constexpr Field Magic{ 0, 4 };
constexpr Field VersionField{ 4, 4 };
constexpr Field Command{ 8, 4 };
constexpr Field RequesterAddress{ 12, 4 };
constexpr Field Result{ 18, 1 };
constexpr Field Mac{ 32, 6 };
constexpr Field IpAddress{ 40, 4 };
constexpr Field Netmask{ 44, 4 };
constexpr Field Gateway{ 48, 4 };
constexpr Field PasswordBase64{ 84, 28 };
constexpr Field Dns1{ 112, 4 };
constexpr Field Dns2{ 116, 4 };
constexpr Field DhcpFlag{ 138, 1 };

struct StaticAddress
{
    QString ipAddress;
    QString netmask;
    QString gateway;
};

// IPSET_SET for the device of macText. With an address: the address,
// netmask and gateway, the gateway again as first DNS and 8.8.8.8 as the
// second; without one: the DHCP flag. The password travels as the Base64
// text of its Latin-1 bytes, cut to 28 characters. The message carries no
// user name. An address text that is not dotted IPv4 leaves its field zero
// (callers check their addresses first).
QByteArray buildSet(const QString &macText, const std::optional<StaticAddress> &address, const QString &password);

// IPSET_FACTORY_RESET: magic, version, command and MAC only.
QByteArray buildFactoryReset(const QString &macText);

// Six bytes from "xx:xx:xx:xx:xx:xx"; a part that is missing or not a
// two-digit hex number leaves its byte zero.
QByteArray macField(const QString &macText);

struct Answer
{
    QString requester;   // dotted; the PC the device answers
    quint8 result = 0;
    QByteArray mac;      // the six bytes at 32; all zero when the device names none
};

// The answer a datagram holds: only an exact 140-byte datagram is one.
std::optional<Answer> readAnswer(const QByteArray &datagram);

// Whether an answer that came from sender belongs to the device that was
// asked. The requester only names the PC, so an answer that a device sends
// late, or once more after a repeated request, would otherwise end the next
// device's exchange with its own result. The answer's MAC must be the
// device's (deviceMac: the six bytes of the request); an answer that names
// no MAC must come from the device's address.
bool isAnswerOf(const Answer &answer, const QHostAddress &sender, const QByteArray &deviceMac,
                const QHostAddress &deviceAddress);

} // namespace TvtIpset

// One IPSET_SET request-and-answer exchange. A receiver on the any-address
// joins the groups; one sender per local address; each sender sends up to
// `attempts` times, pausing after each send and then reading every datagram
// that waits. An answer counts when it names one of ownAddresses as its
// requester and belongs to the device the request names (its MAC, or, for
// an answer without one, deviceAddress); the first such answer ends the
// whole exchange. Datagrams of another size, answers for another PC (the
// PC's own requests coming back through the group among them) and answers
// of other devices are read and dropped, so that they can never stand in
// front of the real answer.
class TvtIpsetExchange
{
public:
    enum class Outcome {
        BindFailed,   // receiver or a sender could not be bound; nothing sent
        NoAnswer,     // sent, but no answer for this PC came
        Answered,     // result holds the device's result byte
        Cancelled,    // the pacer was cancelled before an answer came
    };

    struct Result
    {
        Outcome outcome = Outcome::NoAnswer;
        quint8 result = 0;
        int requestsSent = 0;
    };

    QList<QHostAddress> senderAddresses;        // one sender socket each
    QList<QHostAddress> ownAddresses;           // requester texts that are this PC
    QList<QNetworkInterface> joinInterfaces;    // where the receiver joins its groups
    QList<QHostAddress> groups;                 // the groups the receiver joins
    QHostAddress deviceAddress;                 // where the asked device was found
    int attempts = 3;
    int pauseMs = 200;

    Result run(const QByteArray &request, Pacer &pacer) const;
};
