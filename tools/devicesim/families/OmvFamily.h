#pragma once

#include "../Family.h"

#include <QList>
#include <QPair>

// OMV cameras: key=value text joined by "&" on UDP 42221 (both directions).
// Answers "action=discovery" with its identity; takes "setdhcpip" and
// "setstaticip" addressed to its MAC ("dest="), with the account and the
// family's token when it requires authentication. Set commands get no
// answer.
//
// Device fields: name, model, firmware, dhcp, netmask, gateway, httpPort,
// uptime, authRequired, authToken, account{user, password}.
class OmvFamily : public Family
{
public:
    static constexpr quint16 kPort = 42221;

    QString name() const override;
    QStringList deviceKinds() const override;
    QList<quint16> udpPorts() const override;
    bool prepareDevice(Device &device, QString *error) const override;
    QJsonObject generateDevice(const QString &kind, int ordinal, QRandomGenerator &random) const override;
    void handleDatagram(quint16 localPort, const QNetworkDatagram &datagram, SimContext &context) override;

    using Pairs = QList<QPair<QString, QString>>;
    // "a=1&b=2" -> pairs in order; a piece without "=" has an empty value.
    static Pairs parse(const QString &text);
    static QString value(const Pairs &pairs, const QString &key);
    // The text with the values of secret keys replaced, for the log.
    static QString maskedText(const Pairs &pairs);
    // The discovery answer; `nonce` is added when the device requires
    // authentication.
    static QByteArray discoveryAnswer(const Device &device, const QString &nonce);

private:
    void applySet(const Pairs &pairs, const QNetworkDatagram &datagram, SimContext &context);
};
