#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>

class Pacer;
class QUdpSocket;

// How the address commands of the UDP families leave the PC: from which
// local port, how often, with which pauses. Each family's request bytes come
// from its own builder; these only carry them. Every sender broadcasts to
// 255.255.255.255 from each of the local addresses it is given, in order.
//
// A sender reports how many datagrams the system took, so that a caller can
// tell "sent, no answer expected" from "nothing could be sent at all".
namespace AddressSenders {

struct Sent
{
    int datagrams = 0;
    bool cancelled = false;   // the pacer was cancelled part way
};

// Repeats and pauses of the families that want their command more than once.
constexpr int RecordRepeats = 3, RecordGapMs = 200;
constexpr int HitronRepeats = 3, HitronGapMs = 200;
constexpr int TruenGapMs = 100;

// QZ: from (address, 1000), bound without sharing; an address whose bind
// fails is skipped. The set-network packet, then at once the reboot packet.
Sent sendQzSetNetwork(const QList<QHostAddress> &locals, const QByteArray &setNetwork, const QByteArray &reboot);

// Device record: from (address, 40013), bound without sharing, skipping an
// address whose bind fails; three sends, each followed by a 200 ms pause.
Sent sendDeviceRecord(const QList<QHostAddress> &locals, const QByteArray &record, Pacer &pacer);

// OMV: from (address, 42221) with sharing, once. The text may carry the
// account: an address whose bind fails sends nothing.
Sent sendOmvText(const QList<QHostAddress> &locals, const QByteArray &text);

// HITRON: from (address, 20001) with sharing to port 20000, three times with
// a 200 ms pause after each; the bind is not checked. A device answering by
// unicast while the sender holds 20001 reaches the sender's socket, not the
// resident reply socket, so whatever arrives there is handed to onAnswer.
Sent sendHitron(const QList<QHostAddress> &locals, const QByteArray &packet, Pacer &pacer,
                const std::function<void(const QByteArray &)> &onAnswer);

// TRUEN: from (address, 64988) with sharing, once per address; an address
// whose bind fails sends nothing but still takes its 100 ms pause.
Sent sendTruen(const QList<QHostAddress> &locals, const QByteArray &packet, Pacer &pacer);

} // namespace AddressSenders

// What a device's answer to an address command says.
struct AddressAnswer
{
    enum Verdict {
        Accepted,
        Refused,
        PasswordRejected,
        Unjudged,    // an answer whose status means nothing here: leave the row
    };
    // The command the answer is about, so that it is taken only by a row
    // waiting for the answer to that command: the answers carry no more
    // than the device's MAC, and one to an earlier run's command can come
    // late. HitronAny: a HITRON answer that names neither command.
    enum Subject {
        RecordSetNetwork,
        HitronSetIp,
        HitronDefault,
        HitronAny,
    };
    QString macText;
    Verdict verdict = Unjudged;
    Subject subject = HitronAny;
};

// A device-record answer: only command 5 (set network) is judged; status 0
// accepted, 1 to 4 refused, 5 password rejected, anything else unjudged.
// Returns false for a datagram that is no such answer.
bool judgeRecordAnswer(const QByteArray &datagram, AddressAnswer &out);

// A HITRON answer: the command + 1 of SET_IP (1005) or DEFAULT (1013) is
// accepted, any other command refused. The request's own command comes
// back as its refusal, so 1004 and 1005 are about SET_IP, 1012 and 1013
// about DEFAULT.
AddressAnswer judgeHitronAnswer(const QByteArray &datagram);

// The two answer sockets that live as long as a bulk address dialog: device
// records on any-address:40014 and HITRON on any-address:20001, both with
// address sharing and 128000-byte buffers. Answers to earlier commands can
// still arrive while later ones go out.
class AddressAnswerSockets : public QObject
{
    Q_OBJECT
public:
    explicit AddressAnswerSockets(QObject *parent = nullptr);
    ~AddressAnswerSockets() override;

    bool recordSocketBound() const;
    bool hitronSocketBound() const;

    // A HITRON datagram that arrived elsewhere (on a sender's socket).
    void takeHitronDatagram(const QByteArray &datagram);

signals:
    // verdict: AddressAnswer::Verdict; subject: AddressAnswer::Subject.
    void answered(const QString &macText, int verdict, int subject);

public slots:
    void readPendingDatagrams();

private:
    QUdpSocket *m_record = nullptr;
    QUdpSocket *m_hitron = nullptr;
};
