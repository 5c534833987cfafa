/*
 * Builds a site document in memory from a mix of kinds and counts, in the "devices" form that
 * Site::load reads. generateSite checks the options first, then walks the address range while each
 * family supplies the fields particular to its devices. One seeded random generator serves all
 * draws, so equal options give equal sites as long as the families draw only from it. The output
 * is assigned only on success.
 */
#include "SiteGenerator.h"

#include "Family.h"

#include <QHostAddress>
#include <QJsonArray>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QStringList>

namespace {

bool ipv4(const QString &text, quint32 *out)
{
    QHostAddress address;
    if (!address.setAddress(text) || address.protocol() != QAbstractSocket::IPv4Protocol)
        return false;
    *out = address.toIPv4Address();
    return true;
}

// The ordinal fills the last three bytes: 1 gives 02:5A:00:00:00:01 and 300 gives
// 02:5A:00:00:01:2C. MACs therefore stay distinct for ordinals up to 0xFFFFFF.
QString macFor(int ordinal)
{
    // Locally administered, so no real vendor's block (nor the encoder
    // devices' 00:0A:61) is imitated by accident.
    return QStringLiteral("02:5A:00:%1:%2:%3")
        .arg((ordinal >> 16) & 0xff, 2, 16, QLatin1Char('0'))
        .arg((ordinal >> 8) & 0xff, 2, 16, QLatin1Char('0'))
        .arg(ordinal & 0xff, 2, 16, QLatin1Char('0'))
        .toUpper();
}

} // namespace

bool generateSite(const FamilyRegistry &registry, const GeneratorOptions &options, QJsonDocument *site,
                  QString *error)
{
    quint32 base = 0, mask = 0, gateway = 0;
    if (!ipv4(options.baseIp, &base) || !ipv4(options.netmask, &mask)
        || (!options.gateway.isEmpty() && !ipv4(options.gateway, &gateway))) {
        *error = QStringLiteral("--base-ip, --netmask and --gateway must be IPv4 addresses");
        return false;
    }
    if (options.maxDelayMs < 0 || options.unicastShare < 0 || options.unicastShare > 1) {
        *error = QStringLiteral("--max-delay-ms must be 0 or more and --unicast-share between 0 and 1");
        return false;
    }

    QList<QPair<QString, int>> counts;
    for (const QString &part : options.mix.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QStringList kv = part.trimmed().split(QLatin1Char(':'));
        bool ok = false;
        // Without exactly one colon, ok stays false and the part is refused. A count of 0 is valid
        // and adds no devices.
        const int n = kv.size() == 2 ? kv.at(1).toInt(&ok) : 0;
        if (!ok || n < 0) {
            *error = QStringLiteral("bad --generate part \"%1\" (expected KIND:COUNT)").arg(part);
            return false;
        }
        if (!registry.forKind(kv.at(0))) {
            *error = QStringLiteral("unknown kind \"%1\" in --generate (this build plays %2)")
                         .arg(kv.at(0), registry.kinds().join(QStringLiteral(", ")));
            return false;
        }
        counts.append({kv.at(0), n});
    }
    if (counts.isEmpty()) {
        *error = QStringLiteral("--generate needs KIND:COUNT[,KIND:COUNT...]");
        return false;
    }

    // Adding, removing or reordering draws from this generator changes what every seed produces.
    QRandomGenerator random(options.seed);
    QJsonArray devices;
    const quint32 network = base & mask;
    const quint32 broadcast = network | ~mask;
    quint32 next = base;
    int ordinal = 0;
    for (const auto &kindCount : counts) {
        Family *family = registry.forKind(kindCount.first);
        for (int i = 0; i < kindCount.second; ++i, ++ordinal) {
            // A loop and not a single test, because the gateway may directly follow the network
            // address. An empty gateway option leaves 0 here.
            while (next == network || next == gateway)
                ++next;
            if ((next & mask) != network || next == broadcast) {
                *error = QStringLiteral("%1 devices do not fit into %2/%3 from %4")
                             .arg(ordinal + 1).arg(QHostAddress(network).toString(), options.netmask, options.baseIp);
                return false;
            }
            QJsonObject device = family->generateDevice(kindCount.first, ordinal, random);
            // Inserted after generateDevice, so these values replace any the family set under the
            // same keys.
            device.insert(QStringLiteral("family"), kindCount.first);
            device.insert(QStringLiteral("mac"), macFor(ordinal + 1));
            device.insert(QStringLiteral("ip"), QHostAddress(next).toString());
            device.insert(QStringLiteral("netmask"), options.netmask);
            device.insert(QStringLiteral("gateway"), options.gateway);
            // bounded excludes its upper limit, hence the + 1: a maximum of 200 draws 0 to 200,
            // and 0 gives 0. The cast comes first so that the largest int does not overflow.
            device.insert(QStringLiteral("delayMs"), int(random.bounded(quint32(options.maxDelayMs) + 1)));
            // generateDouble stays below 1, so a share of 0 yields no unicast device and a share
            // of 1 yields only those.
            device.insert(QStringLiteral("reply"), random.generateDouble() < options.unicastShare
                                                       ? QStringLiteral("unicast")
                                                       : QStringLiteral("broadcast"));
            devices.append(device);
            ++next;
        }
    }
    *site = QJsonDocument(QJsonObject{{QStringLiteral("devices"), devices}});
    return true;
}
