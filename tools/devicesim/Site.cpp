/*
 * Turns a JSON site file into Device objects and keeps track of which IPv4 addresses they use.
 * load has to come first: it checks each entry, has the playing family and the shared HTTP and
 * picture checks prepare it, and fills the tables the other methods read. After that, isOwnAddress
 * and reaches judge incoming datagrams, sourceAddressOf picks the source of outgoing ones, and
 * changeAddress and restoreFactoryState move a device. The address tests combine three tables:
 * addresses from the file, a use count of current addresses, and a snapshot of the addresses this
 * host has.
 */
#include "Site.h"

#include "Family.h"
#include "families/PictureRoutes.h"
#include "http/HttpSettings.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkInterface>

#include <cmath>

namespace {

// A missing or null key takes the fallback, while a wrong type, a fraction or a negative number is
// refused, not rounded. The ceiling of 86400000 ms is 24 hours and keeps the cast to int in range.
bool readCount(const QJsonObject &entry, const QString &key, int fallback, int *out, QString *problem)
{
    const QJsonValue v = entry.value(key);
    if (v.isUndefined() || v.isNull()) {
        *out = fallback;
        return true;
    }
    const double d = v.toDouble(-1);
    if (!v.isDouble() || d < 0 || d > 86400000 || std::floor(d) != d) {
        *problem = QStringLiteral("\"%1\" must be a whole number of milliseconds from 0 up").arg(key);
        return false;
    }
    *out = int(d);
    return true;
}

bool parseIpv4(const QString &text, QHostAddress *out)
{
    QHostAddress address;
    // QHostAddress also accepts shortened forms such as "10.1", so the count of three dots is what
    // demands all four numbers.
    if (!address.setAddress(text.trimmed()) || address.protocol() != QAbstractSocket::IPv4Protocol
        || text.trimmed().count(QLatin1Char('.')) != 3)
        return false;
    *out = address;
    return true;
}

} // namespace

bool Site::load(const QString &path, const FamilyRegistry &registry, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read the site file %1: %2").arg(path, file.errorString());
        return false;
    }
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        *error = QStringLiteral("site file %1 is not valid JSON at offset %2: %3")
                     .arg(path).arg(parseError.offset).arg(parseError.errorString());
        return false;
    }
    const QJsonValue list = document.object().value(QStringLiteral("devices"));
    if (!document.isObject() || !list.isArray()) {
        *error = QStringLiteral("site file %1 needs an object with a \"devices\" array").arg(path);
        return false;
    }

    // Up to here a failed load leaves the earlier site as it was. From here the old devices are
    // destroyed, so Device pointers handed out before become invalid, and a later failure leaves a
    // partly filled Site that must not be used.
    m_devices.clear();
    m_byMac.clear();
    m_siteAddresses.clear();
    m_currentAddressUse.clear();
    const QJsonArray entries = list.toArray();
    for (int i = 0; i < entries.size(); ++i) {
        const auto fail = [&](const QString &problem) {
            *error = QStringLiteral("site file %1, device %2: %3").arg(path).arg(i).arg(problem);
            return false;
        };
        if (!entries.at(i).isObject())
            return fail(QStringLiteral("each entry of \"devices\" must be an object"));
        QJsonObject entry = entries.at(i).toObject();

        auto device = std::make_unique<Device>();
        device->index = i;
        device->family = entry.value(QStringLiteral("family")).toString();
        // Tested before the MAC so that a misspelt kind is answered with the list of known ones;
        // forDevice below may still find no protocol for a known kind with this particular MAC.
        if (!registry.forKind(device->family))
            return fail(QStringLiteral("unknown \"family\" \"%1\" (this build plays %2)")
                            .arg(device->family, registry.kinds().join(QStringLiteral(", "))));

        device->macText = entry.value(QStringLiteral("mac")).toString().trimmed();
        if (!Device::parseMac(device->macText, &device->mac))
            return fail(QStringLiteral("\"mac\" \"%1\" is not six hexadecimal pairs separated by ':' or '-'")
                            .arg(device->macText));
        Family *family = registry.forDevice(device->family, device->mac);
        if (!family)
            return fail(QStringLiteral("no protocol of this build plays a \"%1\" device with MAC %2")
                            .arg(device->family, device->macText));
        device->protocol = family;
        if (m_byMac.contains(device->mac))
            return fail(QStringLiteral("\"mac\" %1 is already used by device %2")
                            .arg(device->macText).arg(m_byMac.value(device->mac)->index));

        if (!parseIpv4(entry.value(QStringLiteral("ip")).toString(), &device->siteIp))
            return fail(QStringLiteral("\"ip\" \"%1\" is not an IPv4 address")
                            .arg(entry.value(QStringLiteral("ip")).toString()));
        device->ip = device->siteIp;

        QString problem;
        if (!readCount(entry, QStringLiteral("delayMs"), 100, &device->delayMs, &problem)
            || !readCount(entry, QStringLiteral("rebootMs"), 3000, &device->rebootMs, &problem))
            return fail(problem);

        const QString reply = entry.value(QStringLiteral("reply")).toString(QStringLiteral("broadcast"));
        if (reply == QLatin1String("broadcast"))
            device->reply = ReplyMode::Broadcast;
        else if (reply == QLatin1String("unicast"))
            device->reply = ReplyMode::Unicast;
        else
            return fail(QStringLiteral("\"reply\" must be \"broadcast\" or \"unicast\", not \"%1\"").arg(reply));

        // Keys already held in typed members are taken out; whatever is left, such as "netmask" or
        // "gateway", becomes the device's free-form fields.
        for (const char *typed : {"family", "mac", "ip", "delayMs", "rebootMs", "reply"})
            entry.remove(QLatin1String(typed));
        device->fields = entry.toVariantMap();

        if (!family->prepareDevice(*device, &problem))
            return fail(problem);
        // Read only to check the settings now: the parsed result is dropped, and a bad value stops
        // the load with the device's number.
        HttpSettings http;
        if (!HttpSettings::read(*device, &http, &problem))
            return fail(problem);
        if (!PictureRoutes::prepareDevice(*device, &problem))
            return fail(problem);
        // Copied after all preparation, so that restoreFactoryState brings back what the prepare
        // steps left in the fields, not just the raw file values.
        device->factoryFields = device->fields;

        // The map stores the raw pointer, so this has to precede the move. The pointer stays valid
        // while m_devices grows, because the Device itself lives on the heap.
        m_byMac.insert(device->mac, device.get());
        m_siteAddresses.insert(device->siteIp.toIPv4Address());
        m_currentAddressUse[device->ip.toIPv4Address()]++;
        m_devices.push_back(std::move(device));
    }

    // Addresses that no device holds at start but that devices may be moved
    // to: the lab puts them on the site interface too, so a moved device
    // answers from its new address.
    m_spareAddresses.clear();
    const QJsonValue spare = document.object().value(QStringLiteral("spareAddresses"));
    // Leaving the key out is fine, but an explicit null counts as present and is refused.
    if (!spare.isUndefined()) {
        if (!spare.isArray()) {
            *error = QStringLiteral("site file %1: \"spareAddresses\" must be an array of IPv4 addresses").arg(path);
            return false;
        }
        for (const QJsonValue &entry : spare.toArray()) {
            QHostAddress address;
            if (!parseIpv4(entry.toString(), &address)) {
                *error = QStringLiteral("site file %1: spare address \"%2\" is not an IPv4 address")
                             .arg(path, entry.toString());
                return false;
            }
            // siteAddresses appends the spares without comparing them to the devices, so an
            // overlap is refused here; a repeated spare is just dropped below.
            if (m_siteAddresses.contains(address.toIPv4Address())) {
                *error = QStringLiteral("site file %1: spare address %2 is a device's address")
                             .arg(path, address.toString());
                return false;
            }
            if (!m_spareAddresses.contains(address.toString()))
                m_spareAddresses << address.toString();
        }
    }
    refreshLocalAddresses();
    return true;
}

QList<Device *> Site::devicesOfKinds(const QStringList &kinds) const
{
    QList<Device *> out;
    for (const auto &device : m_devices) {
        if (kinds.contains(device->family))
            out << device.get();
    }
    return out;
}

// Compares the protocol object, not the kind name: forDevice also looks at the MAC, so devices of
// one kind may have different players.
QList<Device *> Site::devicesPlayedBy(const Family *family) const
{
    QList<Device *> out;
    for (const auto &device : m_devices) {
        if (device->protocol == family)
            out << device.get();
    }
    return out;
}

// Expects the bytes as Device::parseMac produces them; an unknown MAC gives nullptr.
Device *Site::findByMac(const QByteArray &mac) const
{
    return m_byMac.value(mac);
}

QStringList Site::kindsPresent() const
{
    QStringList kinds;
    for (const auto &device : m_devices) {
        if (!kinds.contains(device->family))
            kinds << device->family;
    }
    return kinds;
}

bool Site::isOwnAddress(const QHostAddress &address) const
{
    // Packets leave from a site address or from a current address this host
    // has (sourceAddressOf), so only those can be the site's own echoes.
    bool ok = false;
    const quint32 v4 = address.toIPv4Address(&ok);
    if (!ok)
        return false;
    return m_siteAddresses.contains(v4)
           || (m_currentAddressUse.value(v4) > 0 && m_localAddresses.contains(v4));
}

bool Site::reaches(const Device &device, const QHostAddress &destination) const
{
    bool ok = false;
    const quint32 v4 = destination.toIPv4Address(&ok);
    if (!ok || (m_currentAddressUse.value(v4) == 0 && !m_siteAddresses.contains(v4)))
        return true; // a broadcast, or an address that is no device's
    return device.ip.toIPv4Address() == v4 || device.siteIp.toIPv4Address() == v4;
}

QStringList Site::siteAddresses() const
{
    QStringList out;
    QSet<quint32> seen;
    for (const auto &device : m_devices) {
        if (!seen.contains(device->siteIp.toIPv4Address())) {
            seen.insert(device->siteIp.toIPv4Address());
            out << device->siteIp.toString();
        }
    }
    return out + m_spareAddresses;
}

QHostAddress Site::sourceAddressOf(const Device &device) const
{
    return m_localAddresses.contains(device.ip.toIPv4Address()) ? device.ip : device.siteIp;
}

// A device's ip must change through here once it is loaded, or the use counts behind isOwnAddress
// and reaches no longer match the devices.
void Site::changeAddress(Device &device, const QHostAddress &newIp)
{
    if (device.ip == newIp)
        return;
    // Counted down before ip is overwritten. The entry may stay at 0, which the address tests
    // treat as unused.
    m_currentAddressUse[device.ip.toIPv4Address()]--;
    device.ip = newIp;
    m_currentAddressUse[device.ip.toIPv4Address()]++;
    refreshLocalAddresses();
}

// Delays and reply mode are not touched.
void Site::restoreFactoryState(Device &device)
{
    device.fields = device.factoryFields;
    changeAddress(device, device.siteIp);
}

void Site::refreshLocalAddresses()
{
    m_localAddresses.clear();
    for (const QHostAddress &address : QNetworkInterface::allAddresses()) {
        bool ok = false;
        const quint32 v4 = address.toIPv4Address(&ok);
        if (ok)
            m_localAddresses.insert(v4);
    }
}
