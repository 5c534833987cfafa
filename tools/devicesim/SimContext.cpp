/*
 * Implements the steps a family goes through to answer a request. answerReached() picks the
 * devices and queues their jobs on the scheduler, a job takes its target from replyRoute() or
 * replyRouteTo(), and send() passes the packet to the transport and logs the outcome. reboot()
 * sets the silence that answerReached() checks. Queued work keeps plain pointers to this context
 * and to the devices, so both must outlive the scheduler's pending jobs.
 */
#include "SimContext.h"

#include "EventLog.h"
#include "ReplyScheduler.h"
#include "Site.h"
#include "Transport.h"

#include <QCryptographicHash>

namespace {
// With 40 attempts there are at most 39 pauses of 5 ms, so a packet is given up after roughly 200
// ms at the earliest.
constexpr int kSendAttempts = 40;
constexpr int kRetryPauseMs = 5;
}

QString endpointText(const QHostAddress &address, quint16 port)
{
    return QStringLiteral("%1:%2").arg(address.toString()).arg(port);
}

SimContext::SimContext(Site &s, Transport &t, ReplyScheduler &r, EventLog &l)
    : site(s)
    , transport(t)
    , scheduler(r)
    , log(l)
{
}

qint64 SimContext::nowMs() const
{
    return scheduler.nowMs();
}

// The broadcast port matters only in broadcast mode; a unicast answer goes to whatever port the
// request was sent from.
SimContext::Route SimContext::replyRoute(const Device &device, const QNetworkDatagram &request,
                                         quint16 broadcastPort) const
{
    Route route;
    route.mode = device.reply;
    if (device.reply == ReplyMode::Unicast) {
        route.to = request.senderAddress();
        route.port = quint16(request.senderPort());
    } else {
        route.to = QHostAddress::Broadcast;
        route.port = broadcastPort;
    }
    return route;
}

// Unlike replyRoute(), the sender's port is never used: a request from port 50000 with replyPort
// 6000 is answered on port 6000 in both modes.
SimContext::Route SimContext::replyRouteTo(const Device &device, const QNetworkDatagram &request,
                                           quint16 replyPort) const
{
    Route route;
    route.mode = device.reply;
    route.port = replyPort;
    route.to = device.reply == ReplyMode::Unicast ? request.senderAddress() : QHostAddress(QHostAddress::Broadcast);
    return route;
}

void SimContext::answerReached(const QList<Device *> &devices, const QNetworkDatagram &request,
                               const std::function<void(Device &)> &job)
{
    // One time for the whole loop, so all devices are judged at the moment the request arrived.
    const qint64 now = nowMs();
    const QHostAddress destination = request.destinationAddress();
    for (Device *device : devices) {
        // Devices the request does not reach are passed over without a log entry.
        if (!site.reaches(*device, destination))
            continue;
        // A device that is silent on arrival misses the request for good, even if its reboot would
        // end before delayMs has passed: with 20 ms of silence left and a delay of 100 ms it still
        // gives no answer.
        if (device->isSilent(now)) {
            logSkipped(*device, QStringLiteral("rebooting"));
            continue;
        }
        // Each device gets its own copy of job, so whatever job captures must stay valid until the
        // longest delay has run out.
        scheduler.after(device->delayMs, [this, device, job] {
            // Checked again because another command may have started a reboot during the delay,
            // for example 50 ms into a delay of 100 ms.
            if (device->isSilent(nowMs())) {
                logSkipped(*device, QStringLiteral("rebooting"));
                return;
            }
            job(*device);
        });
    }
}

void SimContext::send(const Device &device, quint16 fromPort, const Route &route, const QByteArray &data,
                      const QJsonObject &extra)
{
    trySend(&device, fromPort, route, data, extra, 1);
}

// Makes one attempt and either queues the next or logs the final result, so a packet yields a
// single event however many attempts it took. Route, data and extra are taken by value because a
// retry runs after the caller's objects may be gone.
void SimContext::trySend(const Device *device, quint16 fromPort, Route route, QByteArray data,
                         QJsonObject extra, int attempt)
{
    // Looked up on every attempt, so a retry uses the source address valid at that time.
    const QHostAddress from = site.sourceAddressOf(*device);
    QString error;
    const Transport::SendResult result = transport.sendUdp(from, fromPort, route.to, route.port, data, &error);
    // A Retry result on the last attempt falls through and is logged as "tx-error".
    if (result == Transport::SendResult::Retry && attempt < kSendAttempts) {
        // Waiting in the scheduler instead of sleeping lets the event loop and the other devices'
        // answers go on meanwhile.
        scheduler.after(kRetryPauseMs, [=] { trySend(device, fromPort, route, data, extra, attempt + 1); });
        return;
    }
    // The caller's keys go in first, so the standard keys below win when names collide.
    QJsonObject event = extra;
    event.insert(QStringLiteral("device"), device->macText);
    event.insert(QStringLiteral("family"), device->family);
    event.insert(QStringLiteral("from"), endpointText(from, fromPort));
    event.insert(QStringLiteral("to"), endpointText(route.to, route.port));
    event.insert(QStringLiteral("mode"), route.mode == ReplyMode::Broadcast ? QStringLiteral("broadcast")
                                                                            : QStringLiteral("unicast"));
    event.insert(QStringLiteral("size"), data.size());
    if (result == Transport::SendResult::Sent) {
        event.insert(QStringLiteral("event"), QStringLiteral("tx"));
        // Present only after a retry; a packet sent at once has no "attempts" key.
        if (attempt > 1)
            event.insert(QStringLiteral("attempts"), attempt);
    } else {
        event.insert(QStringLiteral("event"), QStringLiteral("tx-error"));
        event.insert(QStringLiteral("error"), error);
    }
    log.write(event);
}

QJsonObject SimContext::rxEvent(const QString &family, quint16 localPort, const QNetworkDatagram &datagram) const
{
    QJsonObject event;
    event.insert(QStringLiteral("event"), QStringLiteral("rx"));
    event.insert(QStringLiteral("port"), localPort);
    event.insert(QStringLiteral("from"), datagram.senderAddress().toString());
    event.insert(QStringLiteral("fromPort"), datagram.senderPort());
    // The destination is not known for every datagram; the key is then left out instead of being
    // logged empty.
    if (!datagram.destinationAddress().isNull())
        event.insert(QStringLiteral("to"), datagram.destinationAddress().toString());
    event.insert(QStringLiteral("size"), datagram.data().size());
    event.insert(QStringLiteral("family"), family);
    return event;
}

void SimContext::logMalformed(const QString &family, const QNetworkDatagram &datagram, const QString &reason)
{
    log.write({{QStringLiteral("event"), QStringLiteral("malformed")},
               {QStringLiteral("family"), family},
               {QStringLiteral("from"), endpointText(datagram.senderAddress(), quint16(datagram.senderPort()))},
               {QStringLiteral("size"), datagram.data().size()},
               {QStringLiteral("reason"), reason}});
}

void SimContext::logSkipped(const Device &device, const QString &reason)
{
    log.write({{QStringLiteral("event"), QStringLiteral("skipped")},
               {QStringLiteral("device"), device.macText},
               {QStringLiteral("family"), device.family},
               {QStringLiteral("reason"), reason}});
}

void SimContext::logIgnored(const QString &family, const QString &reason)
{
    log.write({{QStringLiteral("event"), QStringLiteral("ignored")},
               {QStringLiteral("family"), family},
               {QStringLiteral("reason"), reason}});
}

void SimContext::logRejected(const Device &device, const QString &command, const QString &reason,
                             const QJsonObject &extra)
{
    // Starting from extra means that a key such as "reason" in it is overwritten by the argument.
    QJsonObject event = extra;
    event.insert(QStringLiteral("event"), QStringLiteral("rejected"));
    event.insert(QStringLiteral("device"), device.macText);
    event.insert(QStringLiteral("family"), device.family);
    event.insert(QStringLiteral("command"), command);
    event.insert(QStringLiteral("reason"), reason);
    log.write(event);
}

void SimContext::logState(const Device &device, const QString &cause, const QJsonObject &changed,
                          const QJsonObject &extra)
{
    QJsonObject event = extra;
    event.insert(QStringLiteral("event"), QStringLiteral("state"));
    event.insert(QStringLiteral("device"), device.macText);
    event.insert(QStringLiteral("family"), device.family);
    event.insert(QStringLiteral("cause"), cause);
    event.insert(QStringLiteral("changed"), changed);
    log.write(event);
}

void SimContext::addBytes(QJsonObject &event, const QByteArray &bytes)
{
    // Exactly 128 bytes are still logged in full, as 256 hex digits; from 129 on, the hash still
    // lets equal packets be recognised.
    if (bytes.size() <= 128) {
        event.insert(QStringLiteral("hex"), QString::fromLatin1(bytes.toHex()));
        return;
    }
    event.insert(QStringLiteral("sha1"),
                 QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex()));
    event.insert(QStringLiteral("headHex"), QString::fromLatin1(bytes.left(32).toHex()));
}

void SimContext::reboot(Device &device)
{
    // Kept as a fixed end time, which also serves as this reboot's identity in the job below.
    const qint64 until = nowMs() + device.rebootMs;
    device.silentUntilMs = until;
    log.write({{QStringLiteral("event"), QStringLiteral("reboot")},
               {QStringLiteral("device"), device.macText},
               {QStringLiteral("family"), device.family},
               {QStringLiteral("silentMs"), device.rebootMs}});
    Device *target = &device;
    // The job falls due no earlier than the end time, so "online" is not logged while the device
    // is still silent. If a reboot at 1000 ms is followed by one at 2000 ms, both lasting 3000 ms,
    // the job due at 4000 finds an end of 5000 and stays quiet.
    scheduler.after(device.rebootMs, [this, target, until] {
        // A later reboot moved the end; its own job reports it.
        if (target->silentUntilMs != until)
            return;
        log.write({{QStringLiteral("event"), QStringLiteral("online")},
                   {QStringLiteral("device"), target->macText},
                   {QStringLiteral("family"), target->family}});
    });
}
