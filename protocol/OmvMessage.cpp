#include "protocol/OmvMessage.h"

#include "base/MacAddress.h"

namespace Omv {

namespace {

const QString source = QStringLiteral("source=127.0.0.1");

QString accountSuffix(const std::optional<Account> &account)
{
    if (!account)
        return QString();
    return QStringLiteral("&user=") + account->user + QStringLiteral("&pass=") + account->password
        + QStringLiteral("&auth=") + account->authToken;
}

// Value of the first pair whose key is exactly key, or fallback when the
// text has no such pair.
QString valueOf(const QList<QPair<QString, QString>> &pairs, const QString &key, const QString &fallback)
{
    for (const auto &pair : pairs) {
        if (pair.first == key)
            return pair.second;
    }
    return fallback;
}

bool hasKey(const QList<QPair<QString, QString>> &pairs, const QString &key)
{
    for (const auto &pair : pairs) {
        if (pair.first == key)
            return true;
    }
    return false;
}

} // namespace

QByteArray buildSetDhcp(const QString &mac, const QString &name, const std::optional<Account> &account)
{
    const QString text = source + QStringLiteral("&dest=") + mac + QStringLiteral("&action=setdhcpip&name=") + name
        + accountSuffix(account);
    return text.toLatin1();
}

QByteArray buildSetStatic(const QString &mac, const QString &name, const QString &ipAddress,
                          const QString &netmask, const QString &gateway, const std::optional<Account> &account)
{
    const QString text = source + QStringLiteral("&dest=") + mac + QStringLiteral("&action=setstaticip&name=") + name
        + QStringLiteral("&ipaddress=") + ipAddress + QStringLiteral("&netmask=") + netmask
        + QStringLiteral("&gateway=") + gateway + accountSuffix(account);
    return text.toLatin1();
}

bool valueFitsText(const QString &value)
{
    return !value.contains(QLatin1Char('&')) && !value.contains(QLatin1Char('='));
}

QList<TextValue> valuesThatBreakText(const QString &name, const std::optional<Account> &account)
{
    QList<TextValue> broken;
    if (!valueFitsText(name))
        broken << TextValue::Name;
    if (account) {
        if (!valueFitsText(account->user))
            broken << TextValue::User;
        if (!valueFitsText(account->password))
            broken << TextValue::Password;
    }
    return broken;
}

QList<QPair<QString, QString>> splitPairs(const QString &text)
{
    QList<QPair<QString, QString>> pairs;
    const QStringList items = text.split(QLatin1Char('&'));
    for (const QString &item : items) {
        const int eq = item.indexOf(QLatin1Char('='));
        if (eq < 0)
            pairs.append({ item, QString() });
        else
            pairs.append({ item.left(eq), item.mid(eq + 1) });
    }
    return pairs;
}

} // namespace Omv

QByteArray buildOmvDiscovery()
{
    return QByteArrayLiteral("source=127.0.0.1&action=discovery");
}

bool parseOmvReply(const QByteArray &datagram, int deviceClass, camInfo &out)
{
    Q_UNUSED(deviceClass) // the family's reply socket exists only for the classes that list it

    out = camInfo();
    const int zero = datagram.indexOf('\0');
    const QString text = QString::fromLatin1(zero < 0 ? datagram : datagram.left(zero));

    // Keys are matched whole, pair by pair: looking for "name=" anywhere in
    // the text would also find it inside "hostname=" and take the wrong value.
    const auto pairs = Omv::splitPairs(text);
    const QString missing = QStringLiteral("-- --");

    out.type = QStringLiteral("OMV");
    out.fwPlatform = QStringLiteral("omv");
    out.name = Omv::valueOf(pairs, QStringLiteral("name"), missing);
    out.mac = Omv::valueOf(pairs, QStringLiteral("mac"), missing);
    out.ip = Omv::valueOf(pairs, QStringLiteral("ipaddress"), missing);
    out.netmask = Omv::valueOf(pairs, QStringLiteral("netmask"), missing);
    out.gateway = Omv::valueOf(pairs, QStringLiteral("gateway"), missing);
    out.version = Omv::valueOf(pairs, QStringLiteral("version"), missing);
    out.model = Omv::valueOf(pairs, QStringLiteral("model"), missing);
    out.authRequired = Omv::hasKey(pairs, QStringLiteral("nonce"));
    out.dhcp = Omv::valueOf(pairs, QStringLiteral("dhcp"), QString()) == QLatin1String("enabled")
        ? QStringLiteral("true")
        : QStringLiteral("false");
    out.httpPort = Omv::valueOf(pairs, QStringLiteral("http_port"), QStringLiteral("80"));
    out.serialNumber = QStringLiteral("N/A");

    // Requests travel on the same port as replies: our own discovery text
    // (and any other PC's) comes back to us, and set commands name their
    // camera under "dest". None of them carries a "mac" key, so the MAC test
    // keeps every request out of the table, and any other text whose "mac"
    // is no MAC address as well.
    return MacAddress::isValid(out.mac);
}
