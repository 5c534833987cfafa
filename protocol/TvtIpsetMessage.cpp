/*
 * Builds the fixed-size TVT settings messages and runs one multicast request-and-answer exchange
 * with them. The builders start from a common header in a zeroed buffer and write their own fields
 * over it. TvtIpsetExchange::run binds its sockets, sends the finished request in rounds, and
 * after each pause passes the waiting datagrams through readAnswer, the requester check and
 * isAnswerOf. The first datagram to pass all three ends the run. The sockets are local to run, so
 * they close on every return.
 */
#include "protocol/TvtIpsetMessage.h"

#include "base/DottedIPv4.h"
#include "net/Pacer.h"

#include <QDebug>
#include <QNetworkDatagram>
#include <QUdpSocket>

#include <memory>
#include <vector>

using namespace FieldCodec;

namespace TvtIpset {

namespace {

void writeAddress(QByteArray &message, Field field, const QString &dotted)
{
    DottedIPv4::Octets octets;
    if (!DottedIPv4::parse(dotted, &octets))
        return;
    for (int i = 0; i < 4; ++i)
        writeU8(message, field.offset + i, static_cast<quint8>(octets[static_cast<size_t>(i)]));
}

QByteArray header(quint32 command, const QString &macText)
{
    // Starting from zeros gives every field that a builder does not write a defined value, the
    // requester address and the DHCP flag among them.
    QByteArray message(MessageSize, '\0');
    writeBytes(message, Magic, QByteArrayLiteral("MHED"));
    writeLe32(message, VersionField.offset, Version);
    writeLe32(message, Command.offset, command);
    writeBytes(message, Mac, macField(macText));
    return message;
}

} // namespace

QHostAddress requestGroup()
{
    return QHostAddress(QStringLiteral("234.55.55.55"));
}

QHostAddress answerGroup()
{
    return QHostAddress(QStringLiteral("234.55.55.56"));
}

QByteArray macField(const QString &macText)
{
    QByteArray bytes(6, '\0');
    const QStringList parts = macText.split(QLatin1Char(':'));
    for (int i = 0; i < parts.size() && i < 6; ++i) {
        const QString part = parts.at(i).trimmed();
        bool ok = false;
        const uint value = part.toUInt(&ok, 16);
        // The length test keeps an overlong part from being cut down to a wrong byte: "1a2" parses
        // as 418 and would otherwise be stored as a2. A single digit such as "5" is accepted as
        // 05.
        if (ok && part.size() <= 2)
            bytes[i] = static_cast<char>(value);
    }
    return bytes;
}

QByteArray buildSet(const QString &macText, const std::optional<StaticAddress> &address, const QString &password)
{
    QByteArray message = header(IPSET_SET, macText);
    if (address) {
        writeAddress(message, IpAddress, address->ipAddress);
        writeAddress(message, Netmask, address->netmask);
        writeAddress(message, Gateway, address->gateway);
        writeAddress(message, Dns1, address->gateway);
        writeAddress(message, Dns2, QStringLiteral("8.8.8.8"));
    } else {
        // The flag is the character '1', byte 0x31, not the number 1.
        writeU8(message, DhcpFlag.offset, '1');
    }
    // 28 Base64 characters carry 21 bytes, so a password of up to 21 characters fits whole.
    writeText(message, PasswordBase64, password.toLatin1().toBase64());
    return message;
}

QByteArray buildFactoryReset(const QString &macText)
{
    return header(IPSET_FACTORY_RESET, macText);
}

std::optional<Answer> readAnswer(const QByteArray &datagram)
{
    if (datagram.size() != MessageSize)
        return std::nullopt;
    Answer answer;
    answer.requester = dottedQuad(datagram, RequesterAddress.offset);
    answer.result = readU8(datagram, Result.offset);
    answer.mac = readBytes(datagram, Mac.offset, Mac.size);
    return answer;
}

bool isAnswerOf(const Answer &answer, const QHostAddress &sender, const QByteArray &deviceMac,
                const QHostAddress &deviceAddress)
{
    // One non-zero byte is enough for the answer to name a device; the MAC then decides alone and
    // the sender's address is not looked at.
    if (answer.mac.count('\0') != answer.mac.size())
        return answer.mac == deviceMac;
    bool senderIsIpv4 = false;
    bool deviceIsIpv4 = false;
    const quint32 from = sender.toIPv4Address(&senderIsIpv4);
    const quint32 device = deviceAddress.toIPv4Address(&deviceIsIpv4);
    // Both flags are needed because a failed conversion returns 0: two addresses without an IPv4
    // form would otherwise compare as equal.
    return senderIsIpv4 && deviceIsIpv4 && from == device;
}

} // namespace TvtIpset

TvtIpsetExchange::Result TvtIpsetExchange::run(const QByteArray &request, Pacer &pacer) const
{
    Result result;
    QUdpSocket receiver;
    // The receiver is bound and joined before anything is sent, so that a quick answer finds it
    // listening. Sharing the port lets other sockets that also share it stay bound.
    if (!receiver.bind(QHostAddress::AnyIPv4, TvtIpset::Port,
                       QUdpSocket::ShareAddress | QUdpSocket::ReuseAddressHint)) {
        qDebug() << "**Failed TVT Multicasting Port Binding.";
        result.outcome = Outcome::BindFailed;
        return result;
    }
    for (const QNetworkInterface &nic : joinInterfaces) {
        for (const QHostAddress &group : groups)
            receiver.joinMulticastGroup(group, nic);
    }

    // All senders are bound before the first send, so BindFailed means that no request has gone
    // out. They are held by pointer because a QUdpSocket can be neither copied nor moved.
    std::vector<std::unique_ptr<QUdpSocket>> senders;
    for (const QHostAddress &local : senderAddresses) {
        auto sender = std::make_unique<QUdpSocket>();
        if (!sender->bind(local, TvtIpset::SenderPort, QUdpSocket::ShareAddress | QUdpSocket::ReuseAddressHint)) {
            qDebug() << "TVT IPSET: cannot bind a sender to" << local.toString();
            result.outcome = Outcome::BindFailed;
            return result;
        }
        senders.push_back(std::move(sender));
    }

    QStringList own;
    for (const QHostAddress &address : ownAddresses)
        own << address.toString();
    // The asked device is taken from the request itself, so the answer check cannot disagree with
    // what was sent.
    const QByteArray deviceMac = readBytes(request, TvtIpset::Mac.offset, TvtIpset::Mac.size);

    // With the default 3 attempts and 200 ms, two senders make up to 6 sends and wait about 1.2
    // seconds in all when nothing answers.
    for (const auto &sender : senders) {
        for (int attempt = 0; attempt < attempts; ++attempt) {
            if (sender->writeDatagram(request, TvtIpset::requestGroup(), TvtIpset::Port) == request.size())
                ++result.requestsSent;
            if (!pacer.pause(pauseMs)) {
                result.outcome = Outcome::Cancelled;
                return result;
            }
            // An answer that misses its own round waits in the socket and is read in a later one,
            // even during another sender's turn.
            while (receiver.hasPendingDatagrams()) {
                const QNetworkDatagram received = receiver.receiveDatagram();
                const QByteArray datagram = received.data();
                const std::optional<TvtIpset::Answer> answer = TvtIpset::readAnswer(datagram);
                if (!answer) {
                    qDebug() << "TVT IPSET: dropped a datagram of" << datagram.size() << "bytes";
                    continue;
                }
                qDebug().noquote() << "Response TVT IPSET: " << answer->requester << "Res:" << answer->result;
                // The builders leave the requester address zero, so this PC's own request coming
                // back through the group is dropped here.
                if (!own.contains(answer->requester))
                    continue;
                if (!TvtIpset::isAnswerOf(*answer, received.senderAddress(), deviceMac, deviceAddress)) {
                    qDebug().noquote() << "TVT IPSET: dropped the answer of another device:"
                                       << macText(datagram, TvtIpset::Mac.offset)
                                       << received.senderAddress().toString();
                    continue;
                }
                // Answered only says that the device replied; a refused login (result 1) ends the
                // exchange as well, so callers must look at the result byte.
                result.outcome = Outcome::Answered;
                result.result = answer->result;
                return result;
            }
        }
    }
    // An empty list of sender addresses also ends here, with requestsSent at 0.
    result.outcome = Outcome::NoAnswer;
    return result;
}
