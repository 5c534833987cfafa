#pragma once

#include <QByteArray>
#include <QHash>
#include <QMetaType>
#include <QString>
#include <array>
#include <cstdint>

// One found device, whatever its family. A plain value: copied into dialogs,
// stored in the device table under its MAC text.
struct camInfo
{
    QString type;            // family key: "QZ", "GLINT", "RN", "MOLT", "MINI", "iSCSI", ...
    QString product;
    QString name;
    QString ip;
    QString mac;
    QString netmask;
    QString gateway;
    QString version;
    QString model;
    bool authRequired = false;
    QString dhcp;            // "true" / "false" (encoder library also "STATIC", "PPPoE")
    QString httpPort;
    QString fwPlatform;
    QString commandPort;
    QString livePort;
    QString audioPort;
    QString downloadPort;
    QString recordingPort;
    QString webPort;
    QString dns;
    QString altDns;
    QString kernelVersion;
    QString serverVersion;
    QString pppoeUser;
    QString pppoePassword;
    QString pppoeService;
    bool ddnsEnabled = false;
    QString ddnsServerIndex;
    QString ddnsUser;
    QString ddnsPassword;
    QString ddnsVideoServer;
    QByteArray rawReply;
    bool httpsEnabled = false;
    QString audioTxPort;
    QString audioRxPort;
    QString videoPort;
    QString controlPort;
    QString ipVersion;
    int linkState = 0;
    QString registrantType;
    QString company;
    QString registrantName;
    QString email;
    QString phone;
    int dnsManual = 0;
    QString dns2;
    bool guestAllow = false;
    int encpFlags = 0;
    quint8 encpDeviceByte = 0;
    std::array<quint8, 6> macBytes{};
    QString dataPort;
    int tvtKind = 0;
    QString serialNumber;
};

Q_DECLARE_METATYPE(camInfo)

using DeviceTable = QHash<QString, camInfo>;
