/*
 * Translates between the bytes of the device record and the Record struct. encode and decode go
 * through the same Offset and Width tables, so a new or moved field must change in both, or the
 * two directions stop matching. The registered flag ties them together: encode picks the length
 * from it, decode sets it from the length received. passwordField builds the 32 bytes that belong
 * in passwordDigest.
 */
#include "RecordPacket.h"

#include "ByteFields.h"

#include <QCryptographicHash>

using namespace ByteFields;

namespace RecordPacket {

QByteArray encode(const Record &r)
{
    // Zero-filled at full length first, so bytes no field writes stay zero. The fields tile the
    // buffer without gaps: dns starts at 328, is 32 wide, and webPort follows at 360.
    QByteArray out(r.registered ? kRegisteredSize : kRecordSize, '\0');
    putLe32(out, Offset::command, r.command);
    putLe32(out, Offset::status, r.status);
    putText(out, Offset::userName, Width::userName, r.userName.toLatin1());
    putText(out, Offset::passwordDigest, Width::passwordDigest, r.passwordDigest);
    putText(out, Offset::macText, Width::macText, r.macText.toLatin1());
    putText(out, Offset::model, Width::model, r.model.toLatin1());
    putText(out, Offset::product, Width::product, r.product.toLatin1());
    putText(out, Offset::firmware, Width::firmware, r.firmware.toLatin1());
    putLe32(out, Offset::linkState, r.linkState);
    putLe32(out, Offset::dhcp, r.dhcp);
    putText(out, Offset::ip, Width::address, r.ip.toLatin1());
    putText(out, Offset::netmask, Width::address, r.netmask.toLatin1());
    putText(out, Offset::gateway, Width::address, r.gateway.toLatin1());
    putText(out, Offset::dns, Width::address, r.dns.toLatin1());
    putLe16(out, Offset::webPort, r.webPort);
    putLe16(out, Offset::controlPort, r.controlPort);
    putLe16(out, Offset::videoPort, r.videoPort);
    putLe16(out, Offset::audioReceivePort, r.audioReceivePort);
    putLe16(out, Offset::audioTransmitPort, r.audioTransmitPort);
    out[Offset::reserved] = char(r.reserved);
    // The reserved byte at 370 ends the plain form; these offsets, from 371 on, exist only in the
    // longer buffer.
    if (r.registered) {
        putText(out, Offset::registrantType, Width::registrantType, r.registration.registrantType.toLatin1());
        putText(out, Offset::company, Width::registrationText, r.registration.company.toLatin1());
        putText(out, Offset::fullName, Width::registrationText, r.registration.fullName.toLatin1());
        putText(out, Offset::email, Width::registrationText, r.registration.email.toLatin1());
        putText(out, Offset::phone, Width::registrationText, r.registration.phone.toLatin1());
    }
    return out;
}

Record decode(const QByteArray &datagram)
{
    // Padding to the longer form lets the reads below use fixed offsets for any input length. From
    // here on, the size of b no longer tells which form arrived.
    const QByteArray b = fitted(datagram, kRegisteredSize);
    Record r;
    r.command = getLe32(b, Offset::command);
    r.status = getLe32(b, Offset::status);
    r.userName = QString::fromLatin1(getText(b, Offset::userName, Width::userName));
    // Taken raw rather than as text, since an MD5 digest can hold a zero byte anywhere.
    r.passwordDigest = b.mid(Offset::passwordDigest, Width::passwordDigest);
    r.macText = QString::fromLatin1(getText(b, Offset::macText, Width::macText));
    r.model = QString::fromLatin1(getText(b, Offset::model, Width::model));
    r.product = QString::fromLatin1(getText(b, Offset::product, Width::product));
    r.firmware = QString::fromLatin1(getText(b, Offset::firmware, Width::firmware));
    r.linkState = getLe32(b, Offset::linkState);
    r.dhcp = getLe32(b, Offset::dhcp);
    r.ip = QString::fromLatin1(getText(b, Offset::ip, Width::address));
    r.netmask = QString::fromLatin1(getText(b, Offset::netmask, Width::address));
    r.gateway = QString::fromLatin1(getText(b, Offset::gateway, Width::address));
    r.dns = QString::fromLatin1(getText(b, Offset::dns, Width::address));
    r.webPort = getLe16(b, Offset::webPort);
    r.controlPort = getLe16(b, Offset::controlPort);
    r.videoPort = getLe16(b, Offset::videoPort);
    r.audioReceivePort = getLe16(b, Offset::audioReceivePort);
    r.audioTransmitPort = getLe16(b, Offset::audioTransmitPort);
    r.reserved = getByte(b, Offset::reserved);
    // Tests the original datagram, not the padded copy. With 500 bytes this is true: company (403
    // to 466) is complete, fullName gets its first 33 bytes, and email and phone read as zeros.
    r.registered = datagram.size() > kRecordSize;
    if (r.registered) {
        r.registration.registrantType = QString::fromLatin1(getText(b, Offset::registrantType, Width::registrantType));
        r.registration.company = QString::fromLatin1(getText(b, Offset::company, Width::registrationText));
        r.registration.fullName = QString::fromLatin1(getText(b, Offset::fullName, Width::registrationText));
        r.registration.email = QString::fromLatin1(getText(b, Offset::email, Width::registrationText));
        r.registration.phone = QString::fromLatin1(getText(b, Offset::phone, Width::registrationText));
    }
    return r;
}

QString commandName(quint32 command)
{
    // decode passes on any command number, so an unlisted one such as 4 must still get a name.
    switch (command) {
    case Search: return QStringLiteral("search");
    case SetNetwork: return QStringLiteral("set-network");
    case Reboot: return QStringLiteral("reboot");
    case FactoryDefault: return QStringLiteral("factory-default");
    case Register: return QStringLiteral("register");
    default: return QStringLiteral("unknown");
    }
}

QByteArray passwordField(const QString &password)
{
    // The cut comes after the conversion and counts bytes: a 70-character password is hashed on
    // its first 64.
    const QByteArray digest = QCryptographicHash::hash(password.toLatin1().left(64), QCryptographicHash::Md5);
    return digest + QByteArray(16, '\0');
}

} // namespace RecordPacket
