#pragma once

#include <QJsonObject>
#include <QList>
#include <QNetworkDatagram>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class Device;
class QRandomGenerator;
class SimContext;
class Site;

// One protocol that the simulator plays. A family serves one or more device
// kinds (the "family" values of the site file that answer this protocol, such
// as "QZ" and "GLINT" for the maker's 1024-byte packet), listens on its UDP
// ports and answers datagrams on behalf of the site's devices of its kinds.
//
// To add a protocol: derive from Family, keep the device's state in its
// Device (typed basics plus `fields`), and add one line to
// registerBuiltInFamilies().
class Family
{
public:
    virtual ~Family() = default;

    // Short protocol name, written as "family" in the log's rx events.
    virtual QString name() const = 0;
    // Site-file "family" values this protocol plays.
    virtual QStringList deviceKinds() const = 0;
    // Whether this protocol plays one device of `kind`. Two protocols may
    // share a kind and split it by MAC (RN cameras speak the device record,
    // except the encoder-protocol ones).
    virtual bool playsDevice(const QString &kind, const QByteArray &mac) const;
    // UDP ports bound (0.0.0.0, shared by all devices) when the site has at
    // least one device of these kinds.
    virtual QList<quint16> udpPorts() const = 0;
    // Whether the simulator runs this family for the site: by default when
    // it plays one of its devices. A service that works on keys other kinds
    // carry (WS-Discovery on a recorder, a web route) says so here.
    virtual bool activeFor(const Site &site) const;

    // Called for every device of the family's kinds while the site loads:
    // fill defaults into device.fields and refuse what the family cannot
    // play, with a message naming the key.
    virtual bool prepareDevice(Device &device, QString *error) const = 0;

    // The family's own keys of one generated device of `kind` (the generator
    // adds family, mac, ip, netmask, gateway, delayMs and reply).
    virtual QJsonObject generateDevice(const QString &kind, int ordinal, QRandomGenerator &random) const = 0;

    // After the sockets are bound: room for servers of the family's own
    // (TCP/HTTP per device). Failing here stops the simulator.
    virtual bool start(SimContext &context, QString *error);

    // A datagram that arrived on one of udpPorts() from outside the site.
    // Replies are scheduled on context.scheduler and sent through
    // context.send(); everything received is logged as an "rx" event.
    virtual void handleDatagram(quint16 localPort, const QNetworkDatagram &datagram, SimContext &context) = 0;
};

class FamilyRegistry
{
public:
    void add(std::unique_ptr<Family> family);
    // The first family listing `kind` (the generator's choice for a kind).
    Family *forKind(const QString &kind) const;
    // The family that plays this device, or nullptr.
    Family *forDevice(const QString &kind, const QByteArray &mac) const;
    QStringList kinds() const;
    const std::vector<std::unique_ptr<Family>> &families() const { return m_families; }

private:
    std::vector<std::unique_ptr<Family>> m_families;
};

// Every family this build knows (families/BuiltInFamilies.cpp).
void registerBuiltInFamilies(FamilyRegistry &registry);
