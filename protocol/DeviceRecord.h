#pragma once

#include "base/ReplyParserSettings.h"
#include "base/camInfo.h"
#include "protocol/FieldCodec.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The device record spoken by RN cameras and the maker's storage appliances
// (MOLT, MINI, iSCSI): one 371-byte layout that is at once the discovery
// probe, the discovery reply and, with other command numbers, every setup
// request; registered appliances extend it to 659 bytes with registration
// data. Numbers are little-endian; texts are zero-filled 8-bit texts.
//
// Requests other than the search are built from the device's own discovery
// reply (camInfo::rawReply), so every byte the request does not change goes
// back to the device exactly as it sent it.
namespace DeviceRecord {

using FieldCodec::Field;

constexpr quint16 RequestPort = 40013;   // requests go here (broadcast)
constexpr quint16 ReplyPort = 40014;     // devices answer here

constexpr int RecordSize = 371;
constexpr int RegistrationRecordSize = 659;

// Layout of the 371-byte record.
constexpr Field Command{ 0, 4 };
constexpr Field Status{ 4, 4 };
constexpr Field UserName{ 8, 32 };
constexpr Field PasswordDigest{ 40, 32 };
constexpr Field MacText{ 72, 24 };
constexpr Field Model{ 96, 32 };
constexpr Field ProductText{ 128, 64 };
constexpr Field FirmwareVersion{ 192, 32 };
constexpr Field LinkState{ 224, 4 };
constexpr Field Dhcp{ 228, 4 };
constexpr Field IpAddress{ 232, 32 };
constexpr Field Netmask{ 264, 32 };
constexpr Field Gateway{ 296, 32 };
constexpr Field Dns{ 328, 32 };
constexpr Field WebPort{ 360, 2 };
constexpr Field ControlPort{ 362, 2 };
constexpr Field VideoPort{ 364, 2 };
constexpr Field AudioReceivePort{ 366, 2 };
constexpr Field AudioTransmitPort{ 368, 2 };
constexpr Field Reserved{ 370, 1 };

// Registration extension (659-byte record).
constexpr Field RegistrantType{ 371, 32 };
constexpr Field Company{ 403, 64 };
constexpr Field UserFullName{ 467, 64 };
constexpr Field Email{ 531, 64 };
constexpr Field Phone{ 595, 64 };

// Values of the command word.
enum CommandCode : quint32 {
    RECORD_SEARCH = 3,
    RECORD_SET_NETWORK = 5,
    RECORD_REBOOT = 6,
    RECORD_FACTORY_DEFAULT = 7,
    RECORD_REGISTER = 2000,
};

// Values of the status word in replies (0 in requests).
enum StatusCode : quint32 {
    StatusSuccess = 0,
    StatusFailed = 1,
    StatusInvalidAddress = 2,
    StatusInvalidPort = 3,
    StatusInvalidConfiguration = 4,
    StatusInvalidPassword = 5,
};

// The five port words of the record.
struct Ports
{
    quint16 web = 0;
    quint16 control = 0;
    quint16 video = 0;
    quint16 audioReceive = 0;
    quint16 audioTransmit = 0;

    // The ports a discovered device reported (decimal texts; non-numbers 0).
    static Ports fromDevice(const camInfo &info);
};

// What a set-network request changes. Unset optionals keep the device's own
// value from its discovery reply.
struct NetworkSettings
{
    std::optional<bool> dhcp;
    QString ipAddress;
    QString netmask;
    QString gateway;
    std::optional<QString> dns;
    std::optional<Ports> ports;
};

// Registration data of a storage appliance.
struct Registration
{
    QString registrantType;   // "Dealer/Distributor", "Installer" or "End User"
    QString company;
    QString userFullName;
    QString email;
    QString phone;
};

// The parts of a device's answer that a requester judges it by.
struct Answer
{
    quint32 command = 0;
    quint32 status = 0;
    QString macText;
};

// The 32-byte password field: MD5 of the password's local 8-bit bytes (at
// most 64 of them), then 16 zero bytes.
QByteArray passwordDigestField(const QString &password);

// A request of recordSize bytes (371 or 659) started from the device's own
// reply: zeros, rawReply copied over them (at most recordSize bytes), then
// command, status 0, user name and password digest written.
QByteArray requestFromReply(const QByteArray &rawReply, quint32 command, int recordSize,
                            const QString &userName, const QString &password);

// Field writers for a request made by requestFromReply.
void writeNetwork(QByteArray &record, const NetworkSettings &settings);
void writeRegistration(QByteArray &record, const Registration &registration);

QByteArray buildSetNetwork(const QByteArray &rawReply, const QString &userName, const QString &password,
                           const NetworkSettings &settings, int recordSize = RecordSize);
QByteArray buildReboot(const QByteArray &rawReply, const QString &userName, const QString &password);
QByteArray buildFactoryDefault(const QByteArray &rawReply, const QString &userName, const QString &password);
// 659-byte registration record carrying network settings and registration data.
QByteArray buildRegistration(const QByteArray &rawReply, const QString &userName, const QString &password,
                             const NetworkSettings &settings, const Registration &registration);

// Command, status and MAC text of an answer (its first 371 bytes; missing
// bytes read as zero).
Answer readAnswer(const QByteArray &datagram);

// Judging a request by the answers waiting on the reply port, in the order
// they arrived. Only answers of the device whose MAC text is macText (the
// comparison is exact, letter case included) to one of the commands count;
// the others are passed over.
//
// The status of the first counted answer whose status is not 0, or none when
// every counted answer accepted the request (or none came).
std::optional<quint32> firstRefusal(const QList<QByteArray> &datagrams, const QList<quint32> &commands,
                                    const QString &macText);
// The status of the first counted answer, whatever it is, or none.
std::optional<quint32> firstAnswerStatus(const QList<QByteArray> &datagrams, const QList<quint32> &commands,
                                         const QString &macText);

// Firmware platform key of an RN camera: by the beginning of its firmware
// version, then overridden by the model-code lists.
QString firmwarePlatform(const QString &firmwareVersion, const QString &model,
                         const QStringList &en2MModelCodes, const QStringList &en1MModelCodes);

} // namespace DeviceRecord

// The 371-byte search probe (command RECORD_SEARCH, every other byte zero),
// broadcast to DeviceRecord::RequestPort.
QByteArray buildDeviceRecordSearch();

// Reads a datagram from DeviceRecord::ReplyPort into out. True when the
// record belongs in the device table for this scan class: its MAC text is a
// MAC address and the class keeps its family. The RN model-code lists come
// from settings (the built-in lists when none are given).
bool parseDeviceRecordReply(const QByteArray &datagram, int deviceClass, camInfo &out,
                            const ReplyParserSettings &settings = ReplyParserSettings());
