#pragma once

#include <QByteArray>
#include <QString>

// The 371-byte device record of the RN cameras and the storage appliances
// (MOLT, MINI, iSCSI), and its 659-byte registration form, seen from the
// device: decode what a PC sends to UDP 40013, encode what the device
// answers on 40014. Numbers little-endian, texts Latin-1 in zero-filled
// fields.
namespace RecordPacket {

constexpr int kRecordSize = 371;
constexpr int kRegisteredSize = 659;
constexpr quint16 kRequestPort = 40013;
constexpr quint16 kReplyPort = 40014;

enum Command : quint32 { Search = 3, SetNetwork = 5, Reboot = 6, FactoryDefault = 7, Register = 2000 };
enum Status : quint32 {
    Ok = 0,
    Failed = 1,
    InvalidAddress = 2,
    InvalidPort = 3,
    InvalidConfiguration = 4,
    InvalidPassword = 5,
};

namespace Offset {
constexpr int command = 0, status = 4, userName = 8, passwordDigest = 40, macText = 72, model = 96,
              product = 128, firmware = 192, linkState = 224, dhcp = 228, ip = 232, netmask = 264,
              gateway = 296, dns = 328, webPort = 360, controlPort = 362, videoPort = 364,
              audioReceivePort = 366, audioTransmitPort = 368, reserved = 370, registrantType = 371,
              company = 403, fullName = 467, email = 531, phone = 595;
}
namespace Width {
constexpr int userName = 32, passwordDigest = 32, macText = 24, model = 32, product = 64, firmware = 32,
              address = 32, registrantType = 32, registrationText = 64;
}

struct Registration
{
    QString registrantType;
    QString company;
    QString fullName;
    QString email;
    QString phone;
};

struct Record
{
    quint32 command = 0;
    quint32 status = 0;
    QString userName;
    QByteArray passwordDigest = QByteArray(Width::passwordDigest, '\0');
    QString macText;
    QString model;
    QString product;
    QString firmware;
    quint32 linkState = 0;
    quint32 dhcp = 0;
    QString ip;
    QString netmask;
    QString gateway;
    QString dns;
    quint16 webPort = 0;
    quint16 controlPort = 0;
    quint16 videoPort = 0;
    quint16 audioReceivePort = 0;
    quint16 audioTransmitPort = 0;
    quint8 reserved = 0;
    bool registered = false; // 659 bytes with the registration fields
    Registration registration;
};

QByteArray encode(const Record &record);
// Reads up to 659 bytes; registration fields only when the datagram is
// longer than the plain record. Missing bytes read as zero.
Record decode(const QByteArray &datagram);

QString commandName(quint32 command); // "search", "set-network", ...

// The 16 raw MD5 bytes of the password's 8-bit bytes (at most 64), then 16
// zero bytes: what a PC must put into the password field.
QByteArray passwordField(const QString &password);

} // namespace RecordPacket
