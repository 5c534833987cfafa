#pragma once

#include "../Family.h"

#include <QHash>

#include <memory>

class HostileFlood;
class HostileWeb;

// A device that misbehaves the way odd equipment on a camera network does,
// so that the program can be shown to stay correct around it. It never sends
// anything until a PC has probed the site, and everything it does is bounded:
//
// - flood: once any probe reaches it, it sprays the PC's reply ports
//   (1000, 40014, 20001, 42221, 64988, 1088, 32153) and WS-Discovery (3702)
//   with random, half-valid and oversized datagrams (up to 65507 bytes), to
//   the broadcast address and to every PC address that probed it. At most
//   perSecond datagrams in any second; it stops by itself when no probe has
//   come for quietStopMs, and after maxRunMs in any case.
// - echoMacs: after every search probe it answers, as the device record, the
//   maker's packet and the OMV text, with each listed MAC (another device's)
//   in upper and in lower case, from its own address.
// - looksLike "RN", "GLINT", "QZ" or "TONMIND": it answers that family's
//   search (for TONMIND: the WS-Discovery probe, as a MERIDOX camera) with a
//   valid reply of its own (its MAC and address, the web port as the HTTP
//   port), so that a PC lists it and then queries it over HTTP.
// - web: an HTTP server of its own on the device's address that answers
//   every path with one misbehaviour: "endless" (a body without end),
//   "stall" (half a body, then silence), "silent" (reads the request, never
//   answers), "echo" (a server error whose page repeats the request, query
//   and headers included, as careless devices do). With challengeFirst, a request without an Authorization header
//   gets a proper Digest challenge first, so the PC's authenticated retry
//   meets the misbehaviour too. Every connection is closed after
//   connectionMaxMs.
//
// Site keys (all optional except what a given behaviour needs):
//   "flood": {"perSecond": 300, "maxBytes": 65507, "quietStopMs": 10000, "maxRunMs": 60000}
//   "echoMacs": ["02:5A:00:00:00:01", ...]
//   "looksLike": "RN" | "GLINT" | "QZ" | "TONMIND", "persona": {site keys of that family, e.g. "model"}
//   "web": {"port": 80, "mode": "endless" | "stall" | "silent" | "echo", "challengeFirst": false,
//           "connectionMaxMs": 30000}
//
// Log events: "hostile-flood" (phase "start"/"stop", sent, failed, bytes),
// "hostile-echo" (replies sent for one probe), "hostile-http" (method, path
// without its query, whether an Authorization header came, what was done),
// "hostile-http-closed" (bytes sent, why). Header values and queries are
// never logged: they may carry an account.
class HostileFamily : public Family
{
public:
    HostileFamily();
    ~HostileFamily() override;

    QString name() const override;
    QStringList deviceKinds() const override;
    QList<quint16> udpPorts() const override;
    bool prepareDevice(Device &device, QString *error) const override;
    QJsonObject generateDevice(const QString &kind, int ordinal, QRandomGenerator &random) const override;
    bool start(SimContext &context, QString *error) override;
    void handleDatagram(quint16 localPort, const QNetworkDatagram &datagram, SimContext &context) override;

    // The PC-side ports the flood aims at.
    static QList<quint16> floodPorts();

private:
    struct Runtime;

    void answerAsPersona(Device &device, Runtime &runtime, quint16 localPort, const QNetworkDatagram &datagram,
                         SimContext &context);
    void echoMacs(Device &device, quint16 localPort, const QNetworkDatagram &datagram, SimContext &context);

    QHash<const Device *, std::shared_ptr<Runtime>> m_runtime;
};
