/*
 * Broadcasts ready-made address commands from the local addresses it is given, and turns the
 * devices' answers into verdicts. Each sender opens a short-lived socket per address, counts the
 * datagrams the system took and, where it has a pacer, stops as soon as a pause reports
 * cancellation. Answers take another path: the two long-lived sockets share one slot, which passes
 * each datagram to a judging function and emits the result. HITRON answers caught on a sender's
 * own socket can join that path through takeHitronDatagram. The senders keep no state between
 * calls.
 */
#include "protocol/AddressSenders.h"

#include "protocol/DeviceRecord.h"
#include "protocol/HitronPacket.h"
#include "protocol/OmvMessage.h"
#include "protocol/QzPacket.h"
#include "protocol/TruenPacket.h"
#include "net/InterfaceSockets.h"
#include "net/Pacer.h"

#include <QDebug>
#include <QNetworkDatagram>
#include <QUdpSocket>

namespace AddressSenders {

namespace {

// Sharing lets sendHitron bind port 20001 on a local address while AddressAnswerSockets already
// holds that port on the any-address; its sockets bind with the same two flags.
constexpr QUdpSocket::BindMode Shared = QUdpSocket::ShareAddress | QUdpSocket::ReuseAddressHint;

// True only when the system took the whole datagram; writeDatagram returns -1 on error, which
// never equals a size. It says nothing about a device having received it.
bool write(QUdpSocket &socket, const QByteArray &bytes, quint16 port)
{
    return socket.writeDatagram(bytes, QHostAddress::Broadcast, port) == bytes.size();
}

} // namespace

// The packet loop is the outer one, so the set-network packet has been tried from every address
// before the first reboot packet leaves. The socket must be local to the inner loop: it is closed
// before the same address and port are bound again, without sharing, for the second packet.
Sent sendQzSetNetwork(const QList<QHostAddress> &locals, const QByteArray &setNetwork, const QByteArray &reboot)
{
    Sent sent;
    for (const QByteArray &packet : { setNetwork, reboot }) {
        for (const QHostAddress &local : locals) {
            QUdpSocket socket;
            if (!socket.bind(local, QzPacket::Port, QUdpSocket::DefaultForPlatform))
                continue;
            if (write(socket, packet, QzPacket::Port))
                ++sent.datagrams;
        }
    }
    return sent;
}

// The pause also follows the last repeat, so two bound addresses give 6 datagrams and 6 pauses,
// 1200 ms in all. An address whose bind fails costs no pause.
Sent sendDeviceRecord(const QList<QHostAddress> &locals, const QByteArray &record, Pacer &pacer)
{
    Sent sent;
    for (const QHostAddress &local : locals) {
        QUdpSocket socket;
        if (!socket.bind(local, DeviceRecord::RequestPort, QUdpSocket::DefaultForPlatform))
            continue;
        for (int i = 0; i < RecordRepeats; ++i) {
            if (write(socket, record, DeviceRecord::RequestPort))
                ++sent.datagrams;
            // The datagram just sent is already counted here: cancelling in the first pause of the
            // second address returns 4 datagrams, not 3.
            if (!pacer.pause(RecordGapMs)) {
                sent.cancelled = true;
                return sent;
            }
        }
    }
    return sent;
}

Sent sendOmvText(const QList<QHostAddress> &locals, const QByteArray &text)
{
    Sent sent;
    for (const QHostAddress &local : locals) {
        QUdpSocket socket;
        if (!socket.bind(local, Omv::Port, Shared))
            continue;
        if (write(socket, text, Omv::Port))
            ++sent.datagrams;
    }
    return sent;
}

Sent sendHitron(const QList<QHostAddress> &locals, const QByteArray &packet, Pacer &pacer,
                const std::function<void(const QByteArray &)> &onAnswer)
{
    Sent sent;
    for (const QHostAddress &local : locals) {
        QUdpSocket socket;
        socket.bind(local, Hitron::ReplyPort, Shared);
        // Capturing onAnswer by reference holds because the socket, and the connection with it,
        // ends before this function returns.
        QObject::connect(&socket, &QUdpSocket::readyRead, &socket, [&socket, &onAnswer] {
            while (socket.hasPendingDatagrams()) {
                // The datagram is taken off the queue before onAnswer is tested; without a handler
                // the loop would otherwise never end.
                const QByteArray datagram = socket.receiveDatagram(Hitron::PacketSize).data();
                if (onAnswer)
                    onAnswer(datagram);
            }
        });
        for (int i = 0; i < HitronRepeats; ++i) {
            if (write(socket, packet, Hitron::RequestPort))
                ++sent.datagrams;
            if (!pacer.pause(HitronGapMs)) {
                sent.cancelled = true;
                return sent;
            }
        }
    }
    return sent;
}

Sent sendTruen(const QList<QHostAddress> &locals, const QByteArray &packet, Pacer &pacer)
{
    Sent sent;
    for (const QHostAddress &local : locals) {
        QUdpSocket socket;
        // A failed bind short-circuits the write, so nothing leaves from another port, yet the
        // pause below still runs.
        if (socket.bind(local, Truen::Port, Shared) && write(socket, packet, Truen::Port))
            ++sent.datagrams;
        if (!pacer.pause(TruenGapMs)) {
            sent.cancelled = true;
            return sent;
        }
    }
    return sent;
}

} // namespace AddressSenders

// ---- answers ------------------------------------------------------------------

bool judgeRecordAnswer(const QByteArray &datagram, AddressAnswer &out)
{
    // Fitting to 371 bytes lets the fixed offsets be read from a short datagram too. An empty one
    // reads as command 0, which is not 5, and is turned away with out untouched.
    const QByteArray record = FieldCodec::fitted(datagram, DeviceRecord::RecordSize);
    const DeviceRecord::Answer answer = DeviceRecord::readAnswer(record);
    if (answer.command != DeviceRecord::RECORD_SET_NETWORK)
        return false;
    out.macText = answer.macText;
    out.subject = AddressAnswer::RecordSetNetwork;
    switch (answer.status) {
    case DeviceRecord::StatusSuccess:
        out.verdict = AddressAnswer::Accepted;
        break;
    case DeviceRecord::StatusFailed:
    case DeviceRecord::StatusInvalidAddress:
    case DeviceRecord::StatusInvalidPort:
    case DeviceRecord::StatusInvalidConfiguration:
        out.verdict = AddressAnswer::Refused;
        break;
    case DeviceRecord::StatusInvalidPassword:
        out.verdict = AddressAnswer::PasswordRejected;
        break;
    default:
        // Still returns true: status 9, for example, is reported as Unjudged, and the listener
        // decides what to do with it.
        out.verdict = AddressAnswer::Unjudged;
        break;
    }
    qDebug().noquote() << FieldCodec::readLatin1(record, DeviceRecord::IpAddress) << " has response:" << answer.status;
    return true;
}

// Nothing is filtered out here. Command 1005 gives Accepted about SET_IP, 1004 Refused about
// SET_IP, and 7 Refused with the subject left at its default, HitronAny.
AddressAnswer judgeHitronAnswer(const QByteArray &datagram)
{
    const Hitron::Answer answer = Hitron::readAnswer(FieldCodec::fitted(datagram, Hitron::PacketSize));
    qDebug().noquote() << "Hitron Response:" << answer.ipAddress << answer.macText << answer.command;
    AddressAnswer out;
    out.macText = answer.macText;
    const bool accepted = answer.command == Hitron::answerTo(Hitron::HITRON_SET_IP)
        || answer.command == Hitron::answerTo(Hitron::HITRON_DEFAULT);
    out.verdict = accepted ? AddressAnswer::Accepted : AddressAnswer::Refused;
    if (answer.command == Hitron::HITRON_SET_IP || answer.command == Hitron::answerTo(Hitron::HITRON_SET_IP))
        out.subject = AddressAnswer::HitronSetIp;
    else if (answer.command == Hitron::HITRON_DEFAULT || answer.command == Hitron::answerTo(Hitron::HITRON_DEFAULT))
        out.subject = AddressAnswer::HitronDefault;
    return out;
}

AddressAnswerSockets::AddressAnswerSockets(QObject *parent)
    : QObject(parent)
{
    // A socket that fails to bind is kept and connected all the same, so both members are non-null
    // after construction; the two bound queries tell whether listening works.
    const auto open = [this](quint16 port) {
        auto *socket = new QUdpSocket(this);
        if (!socket->bind(QHostAddress::Any, port, QUdpSocket::ShareAddress | QUdpSocket::ReuseAddressHint))
            qDebug() << "Bulk IP: cannot listen for answers on port" << port << socket->errorString();
        InterfaceSockets::setReplyBuffers(socket);
        connect(socket, &QUdpSocket::readyRead, this, &AddressAnswerSockets::readPendingDatagrams);
        return socket;
    };
    m_record = open(DeviceRecord::ReplyPort);
    m_hitron = open(Hitron::ReplyPort);
}

// The sockets are children of this object and are deleted later by the QObject base; closing them
// here gives the ports back first.
AddressAnswerSockets::~AddressAnswerSockets()
{
    m_record->close();
    m_hitron->close();
}

bool AddressAnswerSockets::recordSocketBound() const
{
    return m_record->state() == QAbstractSocket::BoundState;
}

bool AddressAnswerSockets::hitronSocketBound() const
{
    return m_hitron->state() == QAbstractSocket::BoundState;
}

// Judges and reports just as for the resident socket, so listeners cannot tell which socket
// received the answer.
void AddressAnswerSockets::takeHitronDatagram(const QByteArray &datagram)
{
    const AddressAnswer answer = judgeHitronAnswer(datagram);
    emit answered(answer.macText, answer.verdict, answer.subject);
}

void AddressAnswerSockets::readPendingDatagrams()
{
    // Everything waiting is handled now: an answer left in the queue would
    // otherwise wait for the next datagram to be noticed.
    while (m_record->hasPendingDatagrams()) {
        // A 659-byte answer is cut to 371 bytes here, which loses nothing the judgement needs:
        // command, status and MAC text end at byte 96.
        const QByteArray datagram = m_record->receiveDatagram(DeviceRecord::RecordSize).data();
        AddressAnswer answer;
        if (judgeRecordAnswer(datagram, answer))
            emit answered(answer.macText, answer.verdict, answer.subject);
    }
    while (m_hitron->hasPendingDatagrams())
        takeHitronDatagram(m_hitron->receiveDatagram(Hitron::PacketSize).data());
}
