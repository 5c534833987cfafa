/*
 * Builds the setup requests of the device record and reads its replies and answers. A discovery
 * reply passes through parseDeviceRecordReply, which keeps the raw bytes in camInfo;
 * requestFromReply later starts from those bytes, and the builders lay network or registration
 * fields over them. Answers are then matched to a request by command and MAC text, and their
 * status is returned. The functions share no changing state, only the field table of the header,
 * so a change to an offset there affects requests and replies alike.
 */
#include "protocol/DeviceRecord.h"

#include "base/DeviceClasses.h"
#include "base/MacAddress.h"
#include "net/Md5.h"

using namespace FieldCodec;

namespace DeviceRecord {

// Reverses the number-to-text step of parseDeviceRecordReply. Since writeNetwork writes all five
// ports or none, a caller changing one port can start from this set to keep the other four.
Ports Ports::fromDevice(const camInfo &info)
{
    Ports ports;
    ports.web = portFromText(info.webPort);
    ports.control = portFromText(info.controlPort);
    ports.video = portFromText(info.videoPort);
    ports.audioReceive = portFromText(info.audioRxPort);
    ports.audioTransmit = portFromText(info.audioTxPort);
    return ports;
}

// The cut counts bytes after conversion to the local encoding, not characters: 70 ASCII characters
// are digested as their first 64.
QByteArray passwordDigestField(const QString &password)
{
    // The device digests at most 64 password bytes, so a longer password
    // must be cut the same way to match.
    const QByteArray bytes = password.toLocal8Bit().left(64);
    QByteArray field(PasswordDigest.size, '\0');
    // The offset 0 is relative to this 32-byte field, not to the record; requestFromReply moves
    // the whole field to offset 40. Copying all 32 bytes also clears what the reply held in the
    // second half.
    writeBytes(field, Field{ 0, 16 }, md5Digest(bytes));
    return field;
}

QByteArray requestFromReply(const QByteArray &rawReply, quint32 command, int recordSize,
                            const QString &userName, const QString &password)
{
    // The reply has to be laid down first, as the writes below replace parts of it. A 371-byte
    // reply stretched to 659 gets zeros in the registration fields; a 659-byte reply used for a
    // 371-byte request loses them.
    QByteArray record = fitted(rawReply, recordSize);
    writeLe32(record, Command.offset, command);
    // The copied reply brings its own status word, which must not travel back in a request.
    writeLe32(record, Status.offset, 0);
    writeText(record, UserName, userName.toLocal8Bit());
    writeBytes(record, PasswordDigest, passwordDigestField(password));
    return record;
}

// Address, netmask and gateway are written whatever they hold, so the caller must fill in all
// three even to change only one. The optional members leave the record's bytes alone when unset.
void writeNetwork(QByteArray &record, const NetworkSettings &settings)
{
    // Unset and false differ: false writes 0 and turns DHCP off, while unset keeps the word from
    // the device's reply.
    if (settings.dhcp)
        writeLe32(record, Dhcp.offset, *settings.dhcp ? 1 : 0);
    writeText(record, IpAddress, settings.ipAddress.toLocal8Bit());
    writeText(record, Netmask, settings.netmask.toLocal8Bit());
    writeText(record, Gateway, settings.gateway.toLocal8Bit());
    if (settings.dns)
        writeText(record, Dns, settings.dns->toLocal8Bit());
    // The ports go as a set; a member left at its default writes 0 over the device's own port.
    if (settings.ports) {
        writeLe16(record, WebPort.offset, settings.ports->web);
        writeLe16(record, ControlPort.offset, settings.ports->control);
        writeLe16(record, VideoPort.offset, settings.ports->video);
        writeLe16(record, AudioReceivePort.offset, settings.ports->audioReceive);
        writeLe16(record, AudioTransmitPort.offset, settings.ports->audioTransmit);
    }
}

// These fields occupy bytes 371 to 658, so the record must have been made with
// RegistrationRecordSize.
void writeRegistration(QByteArray &record, const Registration &registration)
{
    writeText(record, RegistrantType, registration.registrantType.toLocal8Bit());
    writeText(record, Company, registration.company.toLocal8Bit());
    writeText(record, UserFullName, registration.userFullName.toLocal8Bit());
    writeText(record, Email, registration.email.toLocal8Bit());
    writeText(record, Phone, registration.phone.toLocal8Bit());
}

// With a recordSize of 659 the registration data from the reply goes back to the device along with
// the new settings; with the default 371 it is left off.
QByteArray buildSetNetwork(const QByteArray &rawReply, const QString &userName, const QString &password,
                           const NetworkSettings &settings, int recordSize)
{
    QByteArray record = requestFromReply(rawReply, RECORD_SET_NETWORK, recordSize, userName, password);
    writeNetwork(record, settings);
    return record;
}

// The request is 371 bytes even when the reply was 659, because the command needs nothing from the
// extension.
QByteArray buildReboot(const QByteArray &rawReply, const QString &userName, const QString &password)
{
    return requestFromReply(rawReply, RECORD_REBOOT, RecordSize, userName, password);
}

QByteArray buildFactoryDefault(const QByteArray &rawReply, const QString &userName, const QString &password)
{
    return requestFromReply(rawReply, RECORD_FACTORY_DEFAULT, RecordSize, userName, password);
}

// The network fields are written here too, so settings must carry the addresses the device is
// meant to have, not blanks. The two writers touch separate fields, so their order does not
// matter.
QByteArray buildRegistration(const QByteArray &rawReply, const QString &userName, const QString &password,
                             const NetworkSettings &settings, const Registration &registration)
{
    QByteArray record = requestFromReply(rawReply, RECORD_REGISTER, RegistrationRecordSize, userName, password);
    writeNetwork(record, settings);
    writeRegistration(record, registration);
    return record;
}

// The three values lie within the first 96 bytes, at the same offsets in both record sizes, so one
// reader serves both.
Answer readAnswer(const QByteArray &datagram)
{
    Answer answer;
    answer.command = readLe32(datagram, Command.offset);
    answer.status = readLe32(datagram, Status.offset);
    answer.macText = readLatin1(datagram, MacText);
    return answer;
}

namespace {

// Shared scan behind the two public functions. For matching answers with status 0 and then 5,
// refusalsOnly gives 5, while without it the result is 0.
std::optional<quint32> firstCounted(const QList<QByteArray> &datagrams, const QList<quint32> &commands,
                                    const QString &macText, bool refusalsOnly)
{
    for (const QByteArray &datagram : datagrams) {
        const Answer answer = readAnswer(datagram);
        if (!commands.contains(answer.command) || answer.macText != macText)
            continue;
        // Passing over successes makes an empty result ambiguous, as it covers both acceptance and
        // silence; firstAnswerStatus tells the two apart.
        if (refusalsOnly && answer.status == StatusSuccess)
            continue;
        return answer.status;
    }
    return std::nullopt;
}

} // namespace

std::optional<quint32> firstRefusal(const QList<QByteArray> &datagrams, const QList<quint32> &commands,
                                    const QString &macText)
{
    return firstCounted(datagrams, commands, macText, true);
}

std::optional<quint32> firstAnswerStatus(const QList<QByteArray> &datagrams, const QList<quint32> &commands,
                                         const QString &macText)
{
    return firstCounted(datagrams, commands, macText, false);
}

// The model lists are tried first and win over the version prefix, and a model found in both lists
// is en2M. Otherwise version "A2.1" gives amba4M, and "A3.0" or an empty version falls through to
// zepo.
QString firmwarePlatform(const QString &firmwareVersion, const QString &model,
                         const QStringList &en2MModelCodes, const QStringList &en1MModelCodes)
{
    auto containsAny = [&model](const QStringList &codes) {
        for (const QString &code : codes) {
            // A code matches anywhere inside the model text. Empty codes must be skipped, because
            // every string contains the empty string and one blank entry would claim all models.
            if (!code.isEmpty() && model.contains(code))
                return true;
        }
        return false;
    };
    if (containsAny(en2MModelCodes))
        return QStringLiteral("en2M");
    if (containsAny(en1MModelCodes))
        return QStringLiteral("en1M");

    struct Prefix { const char *start; const char *platform; };
    // No prefix here begins another, so the order is free; adding a longer one such as "A12" would
    // require placing it before "A1".
    static const Prefix prefixes[] = {
        { "A1", "amba2M" }, { "A2", "amba4M" }, { "A4", "ambaCaas" }, { "S", "surround" }, { "P", "vorpex" },
    };
    for (const Prefix &p : prefixes) {
        if (firmwareVersion.startsWith(QLatin1String(p.start)))
            return QString::fromLatin1(p.platform);
    }
    return QStringLiteral("zepo");
}

} // namespace DeviceRecord

QByteArray buildDeviceRecordSearch()
{
    QByteArray probe(DeviceRecord::RecordSize, '\0');
    writeLe32(probe, DeviceRecord::Command.offset, DeviceRecord::RECORD_SEARCH);
    return probe;
}

// out is filled before the final checks, so it holds the parsed values even when the result is
// false; callers must go by the return value.
bool parseDeviceRecordReply(const QByteArray &datagram, int deviceClass, camInfo &out,
                            const ReplyParserSettings &settings)
{
    using namespace DeviceRecord;

    out = camInfo();
    // Only an exact 371-byte datagram is a plain record; anything else is
    // read as the registration extension, cut or zero-padded to its size.
    const bool plainRecord = datagram.size() == RecordSize;
    // A 400-byte datagram counts as an extended record: its fields from offset 403 on are padding
    // and read as empty. A 100-byte one takes the same route and so gets no firmware platform.
    const QByteArray record = fitted(datagram, plainRecord ? RecordSize : RegistrationRecordSize);
    out.rawReply = clipped(datagram, plainRecord ? RecordSize : RegistrationRecordSize);

    const QString model = readLatin1(record, Model);
    const QString product = readLatin1(record, ProductText);
    const QString firmware = readLatin1(record, FirmwareVersion);

    // The first match wins, so a product text with both "HDD" and "MINI" becomes MOLT. The type
    // chosen here is also what the scan class is checked against at the end.
    if (product.contains(QLatin1String("HDD"))) {
        out.type = QStringLiteral("MOLT");
        out.name = QStringLiteral("Halvard NAS");
    } else if (product.contains(QLatin1String("MINI"))) {
        out.type = QStringLiteral("MINI");
        out.name = QStringLiteral("Halvard MINI");
    } else if (product.contains(QLatin1String("iSCSI"))) {
        out.type = QStringLiteral("iSCSI");
        out.name = QStringLiteral("Halvard NAS RACK");
    } else {
        out.type = QStringLiteral("RN");
        out.name = model;
    }
    out.model = model;
    out.product = product;

    // The same word means the link speed state on the NAS appliances and the
    // IP version on everything else.
    const quint32 linkWord = readLe32(record, LinkState.offset);
    // iSCSI products are not part of this test, so their word is read as the IP version.
    if (product.contains(QLatin1String("HDD")) || product.contains(QLatin1String("MINI")))
        out.linkState = int(linkWord);
    else
        out.ipVersion = linkWord != 0 ? QStringLiteral("IPv4") : QStringLiteral("IPv6");

    out.dhcp = readLe32(record, Dhcp.offset) != 0 ? QStringLiteral("true") : QStringLiteral("false");
    out.ip = readLatin1(record, IpAddress);
    out.netmask = readLatin1(record, Netmask);
    out.gateway = readLatin1(record, Gateway);
    out.mac = readLatin1(record, MacText);
    out.version = firmware;
    out.dns = readLatin1(record, Dns);
    out.webPort = QString::number(readLe16(record, WebPort.offset));
    // The record has a single web port word, which serves both members.
    out.httpPort = out.webPort;
    out.controlPort = QString::number(readLe16(record, ControlPort.offset));
    out.videoPort = QString::number(readLe16(record, VideoPort.offset));
    out.audioRxPort = QString::number(readLe16(record, AudioReceivePort.offset));
    out.audioTxPort = QString::number(readLe16(record, AudioTransmitPort.offset));
    out.serialNumber = QStringLiteral("N/A");

    // The two kinds fill different members: a plain record leaves the registration data empty, an
    // extended one leaves fwPlatform empty.
    if (plainRecord) {
        out.fwPlatform = firmwarePlatform(firmware, model, settings.rnEn2MModelCodes, settings.rnEn1MModelCodes);
    } else {
        out.registrantType = readLatin1(record, RegistrantType);
        out.company = readLatin1(record, Company);
        out.registrantName = readLatin1(record, UserFullName);
        out.email = readLatin1(record, Email);
        out.phone = readLatin1(record, Phone);
    }

    // The device table is keyed by MAC text; a record without one would
    // collide with every other such record and could not be set up anyway,
    // and one whose MAC text is no MAC address is not a device's reply.
    if (!MacAddress::isValid(out.mac))
        return false;
    return DeviceClasses::keeps(deviceClass, out.type);
}
