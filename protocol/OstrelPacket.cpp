#include "protocol/OstrelPacket.h"

#include "base/AssumedGateway.h"
#include "base/MacAddress.h"

using namespace FieldCodec;

namespace Ostrel {

QString versionText(const QByteArray &fourBytes)
{
    const QByteArray b = fitted(fourBytes, 4);
    return QStringLiteral("%1.%2.0.%3.%4").arg(quint8(b[0])).arg(quint8(b[1])).arg(quint8(b[2])).arg(quint8(b[3]));
}

} // namespace Ostrel

namespace {

// The reply carries no magic, and its MAC is six raw bytes that any 892
// bytes on the port would fill. What tells a device's reply from noise is its
// texts: a model code in plain ASCII, and an address in dotted decimal (a
// reply cut short may end either early, but neither holds anything else).
// Random bytes next to never spell both.
bool readsAsDeviceText(const QString &model, const QString &address)
{
    for (const QChar c : model) {
        if (c.unicode() < 0x20 || c.unicode() > 0x7e)
            return false;
    }
    for (const QChar c : address) {
        if (c != QLatin1Char('.') && (c < QLatin1Char('0') || c > QLatin1Char('9')))
            return false;
    }
    return true;
}

} // namespace

QByteArray buildOstrelProbe()
{
    QByteArray probe(Ostrel::ProbeSize, '\0');
    probe[0] = char(0x5a);
    probe[1] = char(0x3f);
    probe[4] = char(0x40);
    return probe;
}

bool parseOstrelReply(const QByteArray &datagram, int deviceClass, camInfo &out)
{
    using namespace Ostrel;
    Q_UNUSED(deviceClass) // the family's reply socket exists only for the classes that list it

    out = camInfo();
    const QByteArray reply = fitted(datagram, ReplySize);

    const QString sentModel = readLocal8Bit(reply, Model);
    QString model = sentModel;
    if (model.contains(QLatin1String("VELTRUNE")))
        model = QStringLiteral("QZ-TRK16C");

    out.type = QStringLiteral("OSTREL");
    out.name = model;
    out.model = model;
    out.version = versionText(readBytes(reply, VersionBytes.offset, VersionBytes.size));
    out.mac = macText(reply, Mac.offset);
    const quint32 mode = readBe32(reply, AddressMode.offset);
    out.dhcp = (mode == 4 || mode == 5 || mode == 6) ? QStringLiteral("true") : QStringLiteral("false");
    out.ip = readLatin1(reply, IpAddress);
    out.webPort = QString::number(readBe32(reply, Port.offset) % 65536);
    out.httpPort = out.webPort;
    out.gateway = AssumedGateway::keepingText(out.ip);
    out.netmask = QStringLiteral("255.255.255.0");
    out.serialNumber = QStringLiteral("N/A");
    // An empty or all-zero datagram reads as texts and a MAC as well; a reply
    // that names neither an address nor a MAC has no device behind it.
    const bool namesDevice = !out.ip.isEmpty() || readBytes(reply, Mac.offset, Mac.size) != QByteArray(Mac.size, '\0');
    return namesDevice && readsAsDeviceText(sentModel, out.ip) && MacAddress::isValid(out.mac);
}
