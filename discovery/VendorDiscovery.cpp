/*
 * Finds devices through two vendor libraries and hands each one to the addDevice callback as a
 * camInfo. runVendorSearches picks the searches by device class and runs them one after the other.
 * The encoder-client path turns at most one search result into a record; the SDK path fills a list
 * of entries once, then walks it for each local address, logging in where it can to learn more
 * than the entry tells. The library calls come in pairs: the session is closed after its search, a
 * successful login gets its logout, and the SDK is initialised before discovery and cleaned up
 * after the last login.
 */
#include "discovery/VendorDiscovery.h"

#include "base/DeviceClasses.h"
#include "base/MacAddress.h"
#include "base/ProcessState.h"
#include "base/ScanAccount.h"
#include "platform/vendor/EncpClientLibrary.h"
#include "platform/vendor/TvtSdkLibrary.h"
#include "platform/vendor/VendorText.h"
#include "protocol/TvtDeviceName.h"

#include <QDebug>
#include <QTime>

#include <cstring>

namespace {

// A device at this address is listed from its discovery entry without a login.
const QByteArray tvtNoLoginAddress = QByteArrayLiteral("192.168.226.201");

QString timeStamp()
{
    return QStringLiteral("[%1]").arg(QTime::currentTime().toString(QStringLiteral("hh:mm:ss.zzz")));
}

// Taking the array by reference makes the compiler reject any length but four.
QString dotted(const uint8_t (&octets)[4])
{
    return QStringLiteral("%1.%2.%3.%4").arg(octets[0]).arg(octets[1]).arg(octets[2]).arg(octets[3]);
}

// The result can name an addressing mode as well as on or off, so code that reads camInfo::dhcp
// cannot treat it as a plain boolean. An unknown mode reads as "false".
QString encpModeText(uint8_t mode)
{
    switch (mode) {
    case ENCP_MODE_DHCP:
        return QStringLiteral("true");
    case ENCP_MODE_STATIC:
        return QStringLiteral("STATIC");
    case ENCP_MODE_PPPOE:
        return QStringLiteral("PPPoE");
    default:
        return QStringLiteral("false");
    }
}

// The fields both TVT records share.
camInfo tvtBaseRecord(const TvtDiscoveryEntry &entry)
{
    // Name, model, version and DHCP are not filled here, because what can be known of them depends
    // on a login. The entry's one HTTP port goes into both port fields.
    camInfo info;
    info.type = QStringLiteral("TVT");
    info.ip = VendorText::fieldUtf8(entry.ipAddress);
    info.netmask = VendorText::fieldUtf8(entry.netmask);
    info.gateway = VendorText::fieldUtf8(entry.gateway);
    info.mac = MacAddress::fromBytes(entry.mac);
    info.httpPort = QString::number(entry.httpPort);
    info.webPort = info.httpPort;
    info.dataPort = QString::number(entry.sdkPort);
    info.tvtKind = tvtKindFromDiscovery(entry.deviceKind);
    info.serialNumber = QStringLiteral("N/A");
    return info;
}

} // namespace

// ---- encoder-client library ----------------------------------------------------

camInfo parseEncpClientRecord(const EncpSearchResult &result)
{
    camInfo info;
    info.type = QStringLiteral("RN");
    info.name = VendorText::fieldUtf8(result.deviceName);
    info.model = info.name;
    info.ip = dotted(result.ipAddress);
    info.netmask = dotted(result.netmask);
    info.gateway = dotted(result.gateway);
    info.dns = dotted(result.dns);
    info.dns2 = dotted(result.dns2);
    info.mac = MacAddress::fromBytes(result.mac);
    for (int i = 0; i < 6; ++i)
        info.macBytes[i] = result.mac[i];
    info.encpDeviceByte = result.deviceByte;
    info.dhcp = encpModeText(result.addressingMode);
    const uint16_t httpPort = result.httpPort;
    // With a port of 0 both port fields keep the values a new camInfo starts with, instead of the
    // text "0".
    if (httpPort != 0) {
        info.httpPort = QString::number(httpPort);
        info.webPort = info.httpPort;
    }
    const uint32_t flags = result.flags;
    info.encpFlags = static_cast<int>(flags);
    info.guestAllow = (flags & ENCP_FLAG_GUEST_ALLOWED) != 0;
    info.pppoeUser = VendorText::fieldUtf8(result.pppoeUser);
    info.pppoePassword = VendorText::fieldUtf8(result.pppoePassword);
    info.pppoeService = VendorText::fieldUtf8(result.pppoeService);
    info.dnsManual = result.dnsMode;
    info.version = QStringLiteral("-");
    info.serialNumber = QStringLiteral("N/A");
    return info;
}

void runEncpClientSearch(EncpClientLibrary &encp, const VendorDeviceSink &addDevice)
{
    if (!encp.isAvailable()) {
        qDebug().noquote() << "Encoder-client library not available:" << encp.statusText();
        return;
    }
    EncpClientSession session(encp);
    // Only the one reported device is used, however many answered: the others
    // are found by the encoder-protocol probe.
    if (session.search(1, 0) > 0 && session.count() > 0) {
        // The result is read while the session is still open, and only when both the search and
        // the count reported something.
        camInfo info = parseEncpClientRecord(session.searchResult());
        addDevice(info);
    }
    // Reached with or without a device, so a search that found nothing is closed too.
    session.close();
}

// ---- TVT network SDK --------------------------------------------------------------

int tvtKindFromDiscovery(uint32_t deviceKind)
{
    // Kinds 1 to 3 move down by one and 0 goes to the end: 2 becomes 1, 0 becomes 3. An unknown
    // kind gets 0, the same number as kind 1.
    switch (deviceKind) {
    case 0:
        return 3;
    case 1:
        return 0;
    case 2:
        return 1;
    case 3:
        return 2;
    default:
        return 0;
    }
}

camInfo tvtEntryOnlyRecord(const TvtDiscoveryEntry &entry)
{
    camInfo info = tvtBaseRecord(entry);
    info.name = VendorText::fieldUtf8(entry.deviceName);
    info.model = info.name;
    info.version = QStringLiteral("-");
    return info;
}

camInfo tvtLoggedInRecord(const TvtDiscoveryEntry &entry, const TvtLoginRecord &login, const TvtNetworkConfig &config,
                          const TvtDeviceInfo &info)
{
    camInfo record = tvtBaseRecord(entry);
    const QString reportedName = VendorText::fieldUtf8(login.shortName);
    // For a factory name the record gets the placeholder as its name and an empty model, so the
    // placeholder does not pass for a model. Otherwise the reported name serves as both.
    if (TvtDeviceName::isFactoryName(reportedName)) {
        record.name = TvtDeviceName::placeholder();
        record.model.clear();
    } else {
        record.name = reportedName;
        record.model = reportedName;
    }
    record.version = VendorText::fieldUtf8(info.firmwareVersion);
    const uint32_t dhcp = config.dhcpEnabled;
    record.dhcp = dhcp != 0 ? QStringLiteral("true") : QStringLiteral("false");
    return record;
}

AppSettings::Account tvtDiscoveryAccount()
{
    return deviceQueryAccount({ commonUsername, commonPassword });
}

// Each call walks the same entries whatever the local address, so addDevice can receive one device
// several times: 3 entries and 2 local addresses give 6 calls.
void discoverTvtDevices(TvtSdkLibrary &sdk, const std::vector<TvtDiscoveryEntry> &entries, int count,
                        const QHostAddress &localAddress, const VendorDeviceSink &addDevice)
{
    Q_UNUSED(localAddress)
    const AppSettings::Account account = tvtDiscoveryAccount();
    const QByteArray user = account.user.toUtf8();
    const QByteArray password = account.password.toUtf8();
    // The count is what the SDK reported, so it is limited to the entries really held before it
    // bounds the index below.
    const int total = clampTvtDiscoveryCount(count, static_cast<int>(qMin<std::size_t>(entries.size(), TVT_DISCOVER_CAPACITY)));

    for (int i = 0; i < total; ++i) {
        const TvtDiscoveryEntry &entry = entries[static_cast<std::size_t>(i)];
        const QByteArray ip = VendorText::fieldBytes(entry.ipAddress);
        const uint16_t sdkPort = entry.sdkPort;

        // Starting negative sends a device that is not logged in to down the same branch as a
        // refused login.
        int32_t handle = -1;
        TvtLoginRecord login;
        // Zeroed so that a field the login leaves unwritten reads as empty text or 0.
        std::memset(&login, 0, sizeof(login));
        if (!user.isEmpty() && ip != tvtNoLoginAddress) {
            handle = sdk.login(ip, sdkPort, user, password, login);
            // No part of the account: the log is read by people it is not theirs to know.
            qDebug().noquote() << timeStamp() << "TVT Login:" << handle << QString::fromLatin1(ip) << sdkPort;
        }
        // The SDK marks a refused login with a negative handle; such a device
        // is still listed, from what the discovery reported.
        if (handle < 0) {
            camInfo info = tvtEntryOnlyRecord(entry);
            addDevice(info);
            continue;
        }

        TvtNetworkConfig config;
        TvtDeviceInfo deviceInfo;
        sdk.networkConfig(handle, config);
        sdk.deviceInfo(handle, deviceInfo);
        camInfo info = tvtLoggedInRecord(entry, login, config, deviceInfo);
        addDevice(info);
        // Only a login that gave a usable handle gets here, so each one is ended once, after the
        // two queries that need the handle.
        sdk.logout(handle);
    }
}

void runTvtSearch(TvtSdkLibrary &sdk, const QList<QHostAddress> &localAddresses, const VendorDeviceSink &addDevice)
{
    // The search is not left here: the calls below are still made, and with a missing library they
    // find no device.
    if (!sdk.isAvailable())
        qDebug().noquote() << "TVT network SDK not available:" << sdk.statusText();

    sdk.init();
    // The SDK fills this buffer, so the entries must exist beforehand; reserving the space would
    // not be enough.
    std::vector<TvtDiscoveryEntry> entries(TVT_DISCOVER_CAPACITY);
    const int count = sdk.discoverDevice(entries, TVT_DISCOVER_WAIT);
    qDebug().noquote() << timeStamp() << "TVT DiscoverDevice:" << count;
    // A count of 0 or below skips the logins, but the cleanup still follows.
    if (count > 0) {
        for (const QHostAddress &address : localAddresses)
            discoverTvtDevices(sdk, entries, count, address, addDevice);
    }
    sdk.cleanup();
}

// ---- both ---------------------------------------------------------------------------

void runVendorSearches(EncpClientLibrary &encp, TvtSdkLibrary &sdk, const QList<QHostAddress> &localAddresses,
                       int deviceClass, const VendorDeviceSink &addDevice)
{
    // Two separate tests, so one device class can run both searches; the encoder client has
    // finished before the SDK starts.
    if (DeviceClasses::scans(deviceClass, QStringLiteral("RN")))
        runEncpClientSearch(encp, addDevice);
    if (DeviceClasses::scans(deviceClass, QStringLiteral("TVT")))
        runTvtSearch(sdk, localAddresses, addDevice);
}
