#pragma once

#include "platform/vendor/TvtSdkApi.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

class QLibrary;

// The TVT network SDK, opened at run time.
//
// Every SDK function is resolved once, when the object is built; a library
// that lacks any of them is treated as missing. When the SDK is missing the
// object still answers every call, with a failure the caller can show:
// login and upgrade handles of -1, false for the calls that report success,
// an empty discovery, and lastError() == LibraryMissingError.
class TvtSdkLibrary
{
public:
    // File name without prefix and suffix ("libtvtnetsdk.so" on Linux).
    static const QString fileBaseName;

    // lastError() while the SDK is missing; outside the SDK's own codes.
    static constexpr uint32_t LibraryMissingError = 0x7FFF0001u;

    // Looks for the library at once (see VendorLibraryLocator for the order).
    TvtSdkLibrary();
    ~TvtSdkLibrary();
    TvtSdkLibrary(const TvtSdkLibrary &) = delete;
    TvtSdkLibrary &operator=(const TvtSdkLibrary &) = delete;

    // The instance the whole process shares, opened on first use.
    static TvtSdkLibrary &shared();

    // Tests: open exactly this file instead of searching; an empty path
    // restores the search. Applies to instances constructed afterwards.
    static void setLibraryFileForTesting(const QString &filePath);

    // Loaded with every function, and not refused by its last init(): a
    // library that loads but will not start is no more use than a missing
    // one, and a login through it would only fail as if refused.
    bool isAvailable() const { return m_available && !m_initRefused; }
    // Where the library was loaded from, or why it is not available.
    QString statusText() const;
    // What a device's status cell says when the SDK is missing or
    // incomplete: the device was never asked, so no account was refused.
    static QString unavailableText() { return QStringLiteral("TVT SDK not available"); }

    // NET_SDK_Init; false when the SDK is missing or refuses to start. The
    // outcome holds for isAvailable() until the next init().
    bool init();
    void cleanup();

    // Zeroes the entries, lets the SDK fill them (capacity = entries.size())
    // and returns how many it filled, clamped to 0..capacity whatever the SDK
    // claims, so a caller may index the entries with the result.
    int discoverDevice(std::vector<TvtDiscoveryEntry> &entries, int waitSeconds);

    // Zeroes the record, then logs in. The texts go as they are given: the
    // caller picks UTF-8 or Latin-1. Negative means failure.
    int32_t login(const QByteArray &ip, uint16_t port, const QByteArray &user, const QByteArray &password,
                  TvtLoginRecord &record);
    void logout(int32_t loginHandle);
    uint32_t lastError();

    bool getDvrConfig(int32_t loginHandle, uint32_t configNumber, int32_t channel, void *buffer, uint32_t bufferSize,
                      uint32_t *returnedSize, int32_t option);
    // Configuration 1537 into a zeroed record; on failure the record stays zero.
    bool networkConfig(int32_t loginHandle, TvtNetworkConfig &config);
    // Into a zeroed record; on failure the record stays zero.
    bool deviceInfo(int32_t loginHandle, TvtDeviceInfo &info);

    // One XML exchange. The reply buffer of replyBufferSize bytes is zeroed
    // first; text is the reply as tvtReplyText reads it.
    struct ConfigReply
    {
        bool delivered = false;
        QByteArray text;
    };
    ConfigReply transparentConfig(int32_t loginHandle, const QByteArray &request, const QByteArray &command,
                                  uint32_t replyBufferSize);

    bool modifyIntegrateUser(int32_t loginHandle, const QByteArray &user, const QByteArray &newPassword);
    bool userManage(int32_t loginHandle, int32_t operation, const QByteArray &user, int32_t userLevel,
                    const QByteArray &newPassword, const QByteArray &note, int32_t option1, int32_t option2,
                    int32_t option3);

    int32_t upgradeIpc(int32_t loginHandle, const QByteArray &filePath, int32_t fileKind);
    // 0 (not running) while the SDK is missing.
    int32_t upgradeState(int32_t upgradeHandle);
    // Percent done; error is preset to 0 here and set by the SDK (or to
    // LibraryMissingError).
    int32_t upgradeProgress(int32_t upgradeHandle, uint32_t &error);
    void closeUpgradeHandle(int32_t upgradeHandle);

private:
    struct Functions;
    std::unique_ptr<QLibrary> m_library;
    std::unique_ptr<Functions> m_fn;
    bool m_available = false;
    bool m_initRefused = false;
    QString m_status;
};

// One run of a dialog's SDK work: NET_SDK_Init when it begins and
// NET_SDK_Cleanup when it ends, on every path out of the scope.
class TvtSdkRun
{
public:
    explicit TvtSdkRun(TvtSdkLibrary &sdk)
        : m_sdk(sdk)
        , m_started(sdk.init())
    {
    }
    ~TvtSdkRun() { m_sdk.cleanup(); }
    TvtSdkRun(const TvtSdkRun &) = delete;
    TvtSdkRun &operator=(const TvtSdkRun &) = delete;

    // Whether the SDK is there and started: otherwise nothing of the run
    // can reach a device, and the device is to be told "not available".
    bool started() const { return m_started; }

private:
    TvtSdkLibrary &m_sdk;
    bool m_started;
};

// The login port: camInfo.dataPort read as a 16-bit decimal number, 0 when
// it is not one.
uint16_t tvtLoginPort(const QString &dataPort);

// The device name that a login reports: the UTF-8 text at byte 88 of the
// record, up to its first zero byte.
QString tvtLoginDeviceName(const TvtLoginRecord &record);

// NET_SDK_Login as the dialogs call it: the address as 8-bit text, the port
// from its decimal text, the account as UTF-8.
int32_t tvtLogin(TvtSdkLibrary &sdk, const QString &ip, const QString &dataPort, const QString &user,
                 const QString &password, TvtLoginRecord &record);

// The user's own password, changed through NET_SDK_UserManage with the
// arguments the devices expect (operation 2, level 1, empty note, 1, 0, 0).
bool tvtChangeUserPassword(TvtSdkLibrary &sdk, int32_t loginHandle, const QString &user, const QString &newPassword);

// The firmware file kind of NET_SDK_UpgradeIPC: 1 for a ".bin" file, 0 for
// a ".tar" file (case ignored); -1 for any other name.
int32_t tvtUpgradeFileKind(const QString &filePath);

// Whether NET_SDK_UpgradeIPC failed: a negative handle, or a last error
// other than 0 right after the call.
bool tvtUpgradeStartFailed(int32_t upgradeHandle, uint32_t lastErrorAfterStart);

// Whether NET_SDK_GetUpgradeState says the upgrade still runs.
bool tvtUpgradeRunning(int32_t state);

// The count NET_SDK_DiscoverDevice reports, made safe to index with.
int clampTvtDiscoveryCount(int reported, int capacity);

// The request frame of NET_SDK_TransparentConfig:
// <config xmlns="URI" version="1.7">body</config>
QByteArray tvtConfigRequest(const QString &namespaceUri, const QByteArray &body);

// The reply of NET_SDK_TransparentConfig: the first replyLength bytes of the
// buffer (never more than bufferSize), up to the first zero byte.
QByteArray tvtReplyText(const char *reply, uint32_t bufferSize, uint32_t replyLength);

// Whether a setting command took effect: the call worked and the lower-cased
// reply holds both status="success" and errorcode="200".
bool tvtSettingAccepted(bool delivered, const QByteArray &reply);
