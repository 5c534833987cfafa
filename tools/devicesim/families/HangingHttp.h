#pragma once

#include "../Family.h"

#include <QTcpServer>

#include <memory>
#include <vector>

// Devices whose web interface takes a connection and then never answers: a
// hung CGI, a recorder busy writing its disk. "httpHang": true on any device
// (in place of "http") opens a listener on its address and the web port it
// announces (DeviceWeb::advertisedPort), reads what comes and answers
// nothing; the connection ends when the client gives up, or after kHoldMs.
//
// Log: "http-hang" with stage "request" (method and path, never the query)
// and stage "closed" (heldMs, reason).
class HangingHttp : public Family
{
public:
    static constexpr int kHoldMs = 60000;
    static constexpr int kMaxBytes = 64 * 1024;

    ~HangingHttp() override;

    QString name() const override;
    QStringList deviceKinds() const override;
    QList<quint16> udpPorts() const override;
    bool activeFor(const Site &site) const override;
    bool prepareDevice(Device &device, QString *error) const override;
    QJsonObject generateDevice(const QString &kind, int ordinal, QRandomGenerator &random) const override;
    bool start(SimContext &context, QString *error) override;
    void handleDatagram(quint16 localPort, const QNetworkDatagram &datagram, SimContext &context) override;

    static bool hangs(const Device &device);

private:
    void accept(QTcpServer *server, Device *device, SimContext &context);

    std::vector<std::unique_ptr<QTcpServer>> m_listeners;
};
