/*
 * Searches for ONVIF cameras by WS-Discovery: it builds the probe and turns each matching reply
 * into a camInfo record. Replies are read by searching for marker texts, not with an XML parser,
 * so the exact spelling of the markers decides what is found. parseProbeMatch needs the bytes of
 * the probe that was sent in order to recognise its echo. The record then feeds verdictFor, which
 * chooses between reporting, a further query and dropping, and answeredFromTransportHost, which
 * compares its address with the sender's.
 */
#include "protocol/OnvifProbe.h"

#include "base/AssumedGateway.h"
#include "base/DeviceClasses.h"
#include "base/DottedIPv4.h"

#include <QStringList>

namespace Onvif {

namespace {

// Devices compare these names as plain strings, so they must stay exact. The 2004 addressing and
// 2005 discovery names belong together; later editions of the standards use different ones.
const QString kSoapEnvelopeNs = QStringLiteral("http://www.w3.org/2003/05/soap-envelope");
const QString kAddressingNs = QStringLiteral("http://schemas.xmlsoap.org/ws/2004/08/addressing");
const QString kAnonymousRole = QStringLiteral("http://schemas.xmlsoap.org/ws/2004/08/addressing/role/anonymous");
const QString kDiscoveryNs = QStringLiteral("http://schemas.xmlsoap.org/ws/2005/04/discovery");
const QString kProbeAction = QStringLiteral("http://schemas.xmlsoap.org/ws/2005/04/discovery/Probe");
const QString kDiscoveryUrn = QStringLiteral("urn:schemas-xmlsoap-org:ws:2005:04:discovery");
const QString kOnvifNetworkNs = QStringLiteral("http://www.onvif.org/ver10/network/wsdl");

// Text before the first occurrence of marker; all of it when there is none.
QString before(const QString &text, const QString &marker)
{
    const int at = text.indexOf(marker);
    return at < 0 ? text : text.left(at);
}

// Text after the first occurrence of marker; empty when there is none.
QString after(const QString &text, const QString &marker)
{
    const int at = text.indexOf(marker);
    return at < 0 ? QString() : text.mid(at + marker.size());
}

// The last group of the endpoint's UUID read as a hardware address:
// characters 1-2, 3-4, ... 11-12, so a short group gives short pairs.
QString macFromUuidGroup(const QString &group)
{
    // Group 0011223344ff gives 00:11:22:33:44:FF, and abc gives AB:C::::, because mid past the end
    // returns an empty text. Characters after the twelfth are ignored.
    const QString upper = group.toUpper();
    QStringList pairs;
    for (int i = 0; i < 12; i += 2)
        pairs << upper.mid(i, 2);
    return pairs.join(QLatin1Char(':'));
}

} // namespace

QString buildProbe(const QUuid &messageId)
{
    QString probe;
    probe += QStringLiteral("<s:Envelope xmlns:s='%1' xmlns:a='%2'>").arg(kSoapEnvelopeNs, kAddressingNs);
    probe += QStringLiteral("<s:Header>");
    probe += QStringLiteral("<a:Action s:mustUnderstand='1'>%1</a:Action>").arg(kProbeAction);
    // Receivers may discard a message ID they have already seen, so a new search needs a new UUID.
    probe += QStringLiteral("<a:MessageID>uuid:%1</a:MessageID>").arg(messageId.toString(QUuid::WithoutBraces));
    // The anonymous role asks for replies to go back to the address and port the probe came from.
    probe += QStringLiteral("<a:ReplyTo><a:Address>%1</a:Address></a:ReplyTo>").arg(kAnonymousRole);
    probe += QStringLiteral("<a:To s:mustUnderstand='1'>%1</a:To>").arg(kDiscoveryUrn);
    probe += QStringLiteral("</s:Header>");
    probe += QStringLiteral("<s:Body><Probe xmlns='%1'>").arg(kDiscoveryNs);
    // The type's prefix dp0 stands in element text, so its namespace has to be declared in scope
    // here for the receiver to resolve it.
    probe += QStringLiteral("<d:Types xmlns:d='%1' xmlns:dp0='%2'>dp0:NetworkVideoTransmitter</d:Types>")
                 .arg(kDiscoveryNs, kOnvifNetworkNs);
    probe += QStringLiteral("</Probe></s:Body></s:Envelope>");
    return probe;
}

QString gatewayFor(const QString &addressText)
{
    return AssumedGateway::forAddress(addressText);
}

bool parseProbeMatch(const QByteArray &datagram, const QByteArray &ownProbe, camInfo *out,
                     const ReplyParserSettings &settings)
{
    if (!out)
        return false;
    // The emptiness test matters: every byte array contains the empty one, so without it an empty
    // ownProbe would reject each datagram.
    if (!ownProbe.isEmpty() && datagram.contains(ownProbe))
        return false;

    const int nul = datagram.indexOf('\0');
    const QString text = QString::fromUtf8(nul < 0 ? datagram : datagram.left(nul));

    // The first transport address: what follows the first marker, up to the
    // next marker (a device may list several) and then up to the path.
    static const QString transportMarker = QStringLiteral("XAddrs>http://");
    const int transportAt = text.indexOf(transportMarker);
    // Also drops probes built like ours by other PCs, which carry another UUID but no transport
    // address.
    if (transportAt < 0)
        return false;
    const int pieceStart = transportAt + transportMarker.size();
    const int nextMarker = text.indexOf(transportMarker, pieceStart);
    const QString piece = nextMarker < 0 ? text.mid(pieceStart) : text.mid(pieceStart, nextMarker - pieceStart);
    QString address = before(piece, QStringLiteral("/"));

    QString model;
    if (text.contains(QLatin1String("/hardware/")))
        model = before(after(text, QStringLiteral("/hardware/")), QStringLiteral(" "));

    QString port = QStringLiteral("80");
    QString ipVersion;
    bool ostrel = false;
    const QString &ostrelModel = settings.onvifOstrelModel;
    const QString &pinnedModel = settings.onvifPinnedModel;
    // Empty settings would match every model (or every model-less reply).
    if (!ostrelModel.isEmpty() && model == ostrelModel) {
        ostrel = true;
        if (address.contains(QLatin1Char('[')) && address.contains(QLatin1Char(']'))) {
            // "[fe80::1]:8080" becomes "[fe80::1", then "fe80::1", then "FE80::1". The announced
            // port is dropped and port stays "80", as in the IPv4 case below.
            address = before(address, QStringLiteral("]:"));
            address.remove(QLatin1Char('['));
            address = address.toUpper();
            ipVersion = QStringLiteral("IPV6");
        } else {
            address = before(address, QStringLiteral(":"));
            ipVersion = QStringLiteral("IPV4");
        }
    } else if (!pinnedModel.isEmpty() && model.contains(pinnedModel)) {
        // A longer model text that contains the pinned one is reduced to it, so such variants
        // share one model name.
        model = pinnedModel;
    } else if (address.contains(QLatin1Char(':'))) {
        const QStringList parts = address.split(QLatin1Char(':'));
        port = parts.value(1);
        address = parts.value(0);
    }

    QString name;
    if (text.contains(QLatin1String("/name/"))) {
        name = before(after(text, QStringLiteral("/name/")), QStringLiteral(" "));
        // The last scope in the list ends at the closing tag instead of a space, hence the second
        // cut: "Front%20Door</d:Scopes>" ends up as "Front Door".
        name = before(name, QStringLiteral("</"));
        name.replace(QStringLiteral("%20"), QStringLiteral(" "));
    }

    QString mac;
    // The "u" admits endpoints starting with "uuid:" or "urn:uuid:" and passes over an Address
    // holding an http URL. It is lost from the endpoint text, which does no harm because only the
    // group after the last hyphen is used.
    if (text.contains(QLatin1String(":Address>u"))) {
        const QString endpoint = before(after(text, QStringLiteral(":Address>u")), QStringLiteral("</"));
        mac = macFromUuidGroup(endpoint.split(QLatin1Char('-')).last());
    }

    // Filled separately and copied at the end, so out stays untouched on each false return.
    camInfo record;
    record.type = ostrel ? QStringLiteral("OSTREL") : QStringLiteral("ONVIF");
    record.name = name;
    record.ip = address;
    record.mac = mac;
    // A fixed assumption, not a value read from the reply.
    record.netmask = QStringLiteral("255.255.255.0");
    record.gateway = gatewayFor(address);
    record.version = QStringLiteral("-");
    record.model = model;
    record.httpPort = port;
    record.webPort = port;
    record.dataPort = port;
    record.ipVersion = ipVersion;
    *out = record;
    return true;
}

Verdict verdictFor(const camInfo &record, bool onlyOnvif, int deviceClass)
{
    // Tested first, so such a record is dropped even when onlyOnvif is set.
    if (record.type == QLatin1String("OSTREL") && record.gateway == QLatin1String("0.0.0.1"))
        return Verdict::Drop;
    if (onlyOnvif)
        return Verdict::Report;
    // Both conditions are needed: the scan class must keep TONMIND devices, and the model must
    // contain "-mrdx" in any letter case.
    if (DeviceClasses::keeps(deviceClass, QStringLiteral("TONMIND"))
        && record.model.toLower().contains(QLatin1String("-mrdx")))
        return Verdict::QueryTonmind;
    return Verdict::Drop;
}

bool answeredFromTransportHost(const camInfo &record, const QHostAddress &sender)
{
    // Only a plain dotted address can match: the looser forms QHostAddress
    // also reads ("10.1", "0x0a.1.2.3") are never what a device reports.
    quint32 host = 0;
    if (sender.isNull() || !DottedIPv4::toValue(record.ip, &host))
        return false;
    return QHostAddress(host).isEqual(sender, QHostAddress::ConvertV4MappedToIPv4);
}

} // namespace Onvif
