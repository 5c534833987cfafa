#pragma once

#include "Device.h"

#include <QHostAddress>
#include <QJsonObject>
#include <QNetworkDatagram>

#include <functional>

class EventLog;
class HttpHub;
class ReplyScheduler;
class Site;
class Transport;

// What a family works with while the simulator runs: the site's devices, the
// shared sockets, the clock with its job queue, and the log. The helpers here
// are the parts every family would otherwise write again: where an answer
// goes, sending it from the device's address, the common rx fields, reboots.
class SimContext
{
public:
    struct Route
    {
        QHostAddress to;
        quint16 port = 0;
        ReplyMode mode = ReplyMode::Broadcast;
    };

    SimContext(Site &site, Transport &transport, ReplyScheduler &scheduler, EventLog &log);

    Site &site;
    Transport &transport;
    ReplyScheduler &scheduler;
    EventLog &log;
    // The devices' HTTP servers; set by the simulator before families start.
    HttpHub *http = nullptr;
    // Where the TVT SDK stand-in's script is kept up to date (empty: nowhere).
    QString tvtSdkScriptPath;

    qint64 nowMs() const;

    // The device's "reply" setting applied to a request: 255.255.255.255 on
    // broadcastPort, or back to the request's sender address and port.
    Route replyRoute(const Device &device, const QNetworkDatagram &request, quint16 broadcastPort) const;
    // For families whose answers go to a port of their own: broadcast to
    // replyPort, or to the request's sender address on replyPort.
    Route replyRouteTo(const Device &device, const QNetworkDatagram &request, quint16 replyPort) const;

    // Every device of `devices` that the request reaches and that is not
    // rebooting runs job after its delayMs, unless a reboot began meanwhile
    // (both cases are logged as "skipped"). The state at that moment counts.
    void answerReached(const QList<Device *> &devices, const QNetworkDatagram &request,
                       const std::function<void(Device &)> &job);

    // Sends from the device's address and fromPort, logs "tx" (or
    // "tx-error"), and retries for a while when the kernel queue is full.
    // `extra` is merged into the tx event.
    void send(const Device &device, quint16 fromPort, const Route &route, const QByteArray &data,
              const QJsonObject &extra = QJsonObject());

    // "event":"rx" with port, from, fromPort, to, size and family filled in.
    QJsonObject rxEvent(const QString &family, quint16 localPort, const QNetworkDatagram &datagram) const;
    void logMalformed(const QString &family, const QNetworkDatagram &datagram, const QString &reason);
    void logSkipped(const Device &device, const QString &reason);
    void logIgnored(const QString &family, const QString &reason);
    void logRejected(const Device &device, const QString &command, const QString &reason,
                     const QJsonObject &extra = QJsonObject());
    // "event":"state": what a command changed (secrets already masked).
    void logState(const Device &device, const QString &cause, const QJsonObject &changed,
                  const QJsonObject &extra = QJsonObject());

    // The received bytes for the log: "hex" up to 128 bytes, otherwise
    // "sha1" and "headHex" (the first 32 bytes). Only for datagrams that
    // carry no secret.
    static void addBytes(QJsonObject &event, const QByteArray &bytes);

    // Silences the device for its rebootMs; logs "reboot" now and "online"
    // when it answers again.
    void reboot(Device &device);

private:
    void trySend(const Device *device, quint16 fromPort, Route route, QByteArray data, QJsonObject extra,
                 int attempt);
};

QString endpointText(const QHostAddress &address, quint16 port);
