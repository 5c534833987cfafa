#pragma once

#include "../Family.h"
#include "WsDiscovery.h"

#include <QHash>
#include <QString>

// WS-Discovery for every device that speaks ONVIF: the "ONVIF" kind, and
// devices of other kinds whose entry says "onvif": true (or an object of the
// options below), so that a recorder found by its own protocol answers the
// ONVIF probe too. One socket on 0.0.0.0:3702 takes the broadcast probes and,
// joined to 239.255.255.250 on the site interface, the multicast ones, like a
// real camera. Each matching device answers with a ProbeMatch by unicast to
// the prober's address and port, from its own address and port 3702, after
// a random delay of at most 500 ms (the WS-Discovery rule) unless the site
// fixes it.
//
// ONVIF kind keys: model ("VX-IPC3100"), name (= model), firmware
// ("IPC_V2.4.1-20230115"), dhcp (false), netmask, gateway, account
// ({"user": "admin", "password": "1234"}).
//
// "onvif" options, on any kind:
//   hardware     the "/hardware/" scope (default: "model", else "name", else the kind)
//   name         the "/name/" scope (default: "name", else the hardware)
//   httpPort     port of the transport address (default: the device's web port)
//   xaddrHost    host written into the transport address instead of the
//                device's address (another host, or "[fe80::1]" for IPv6);
//                taken as it stands, so that a site can script a forged
//                authority such as "<own address>:80@<other address>"
//   answers      how many copies of the ProbeMatch go out, 50 ms apart (1)
//   delayMs      a fixed delay instead of the random one
//   maxDelayMs   the random delay's upper bound (500)
//
// Devices of the ONVIF kind whose model contains "-mrdx" (any case) and that
// have an "http" entry also serve the TONMIND CGI interface
// (TonmindCgi.h).
class OnvifFamily : public Family
{
public:
    static constexpr quint16 kPort = WsDiscovery::kPort;
    static constexpr int kRepeatGapMs = 50;

    struct Options
    {
        QString hardware;
        QString name;
        int httpPort = 80;
        QString xaddrHost;
        int answers = 1;
        int delayMs = -1; // -1: random in [0, maxDelayMs]
        int maxDelayMs = 500;
    };

    QString name() const override;
    QStringList deviceKinds() const override;
    QList<quint16> udpPorts() const override;
    bool activeFor(const Site &site) const override;
    bool prepareDevice(Device &device, QString *error) const override;
    QJsonObject generateDevice(const QString &kind, int ordinal, QRandomGenerator &random) const override;
    bool start(SimContext &context, QString *error) override;
    void handleDatagram(quint16 localPort, const QNetworkDatagram &datagram, SimContext &context) override;

    // Whether the device answers WS-Discovery at all.
    static bool speaksOnvif(const Device &device);
    // Its options with every default filled in; false with a message naming
    // the key when the entry is wrong.
    static bool readOptions(const Device &device, Options *options, QString *error);
    static bool isTonmind(const Device &device);
    // What the device puts into a ProbeMatch now (its current address).
    static WsDiscovery::Target target(const Device &device, const Options &options);

private:
    struct Responder
    {
        Device *device = nullptr;
        Options options;
    };

    void answer(const Responder &responder, const WsDiscovery::Probe &probe, const QNetworkDatagram &request,
                SimContext &context);

    QList<Responder> m_responders;
    QHash<const Device *, quint32> m_messageNumbers;
    quint32 m_instanceId = 1;
};
