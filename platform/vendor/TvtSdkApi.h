#pragma once

// C interface of the TVT network SDK: discovery of TVT devices, login, XML
// configuration exchange, user management and firmware upgrade.
//
// The application never links against the SDK; it is opened at run time
// (TvtSdkLibrary). The stand-in library used by the tests and the lab lays
// the records out on its own, so a field placed wrongly here shows as a
// failing scan rather than being shared by both sides.
//
// Records are byte layouts: integers little-endian, texts zero-filled inside
// their fixed field (a text that fills its field has no terminating zero, so
// readers must stop at the field's end). Bytes named reserved are the SDK's
// own; the application neither reads nor writes them.

#include <cstddef>
#include <cstdint>

#if !defined(__BYTE_ORDER__) || __BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__
#error "the SDK records carry little-endian integers as plain fields"
#endif

extern "C" {

#pragma pack(push, 1)

// One device found by NET_SDK_DiscoverDevice.
struct TvtDiscoveryEntry
{
    uint32_t deviceKind;         // the SDK's own numbering; see tvtKindFromDiscovery
    char deviceName[32];
    char ipAddress[16];          // dotted text
    char netmask[16];
    char gateway[16];
    uint8_t mac[8];              // the first six bytes are the address
    uint16_t sdkPort;            // login port
    uint16_t httpPort;
    uint8_t reserved96[60];
};

// Filled by NET_SDK_Login. The device name is reported twice: a long form
// that the later dialogs may show and the short form the discovery pass uses.
struct TvtLoginRecord
{
    uint8_t reserved0[88];
    char deviceName[36];         // UTF-8
    uint8_t reserved124[272];
    char shortName[28];          // UTF-8; the name the discovery pass lists
};

// Configuration number 1537 of NET_SDK_GetDVRConfig.
struct TvtNetworkConfig
{
    uint8_t reserved0[4];
    uint32_t dhcpEnabled;        // non-zero: DHCP on
    uint8_t reserved8[288];
};

// Filled by NET_SDK_GetDeviceInfo.
struct TvtDeviceInfo
{
    uint8_t reserved0[124];
    char firmwareVersion[64];
    uint8_t reserved188[68];
};

#pragma pack(pop)

static_assert(sizeof(TvtDiscoveryEntry) == 156, "TvtDiscoveryEntry size");
static_assert(offsetof(TvtDiscoveryEntry, deviceName) == 4, "deviceName");
static_assert(offsetof(TvtDiscoveryEntry, ipAddress) == 36, "ipAddress");
static_assert(offsetof(TvtDiscoveryEntry, netmask) == 52, "netmask");
static_assert(offsetof(TvtDiscoveryEntry, gateway) == 68, "gateway");
static_assert(offsetof(TvtDiscoveryEntry, mac) == 84, "mac");
static_assert(offsetof(TvtDiscoveryEntry, sdkPort) == 92, "sdkPort");
static_assert(offsetof(TvtDiscoveryEntry, httpPort) == 94, "httpPort");

static_assert(sizeof(TvtLoginRecord) == 424, "TvtLoginRecord size");
static_assert(offsetof(TvtLoginRecord, deviceName) == 88, "deviceName");
static_assert(offsetof(TvtLoginRecord, shortName) == 396, "shortName");

static_assert(sizeof(TvtNetworkConfig) == 296, "TvtNetworkConfig size");
static_assert(offsetof(TvtNetworkConfig, dhcpEnabled) == 4, "dhcpEnabled");

static_assert(sizeof(TvtDeviceInfo) == 256, "TvtDeviceInfo size");
static_assert(offsetof(TvtDeviceInfo, firmwareVersion) == 124, "firmwareVersion");

// Fixed arguments of the calls the application makes.
enum : int32_t {
    TVT_DISCOVER_CAPACITY = 200,       // entries the caller offers
    TVT_DISCOVER_WAIT = 3,             // the SDK's discovery wait
    TVT_CONFIG_NETWORK = 1537,         // NET_SDK_GetDVRConfig: TvtNetworkConfig
    TVT_CONFIG_ALL_CHANNELS = -1,
    TVT_USER_MANAGE_CHANGE_PASSWORD = 2,
    TVT_UPGRADE_FILE_TAR = 0,
    TVT_UPGRADE_FILE_BIN = 1,
};

// Upgrade states reported by NET_SDK_GetUpgradeState: 1 and 2 while it runs;
// anything else means it is no longer running (finished, or the device has
// gone away to restart).
enum : int32_t {
    TVT_UPGRADE_TRANSFERRING = 1,
    TVT_UPGRADE_WRITING = 2,
};

// Error codes the application tells apart (NET_SDK_GetUpgradeProgress).
enum : uint32_t {
    TVT_ERROR_FILE_MISMATCH = 104,
    TVT_ERROR_FILE_EXCEPTION = 88,
};

// All texts are zero-terminated 8-bit strings. Handles below 0 are failures.
bool NET_SDK_Init(void);
bool NET_SDK_Cleanup(void);
int32_t NET_SDK_DiscoverDevice(TvtDiscoveryEntry *entries, int32_t capacity, int32_t waitSeconds);
int32_t NET_SDK_Login(const char *ip, uint16_t port, const char *user, const char *password,
                      TvtLoginRecord *record);
bool NET_SDK_Logout(int32_t loginHandle);
uint32_t NET_SDK_GetLastError(void);
bool NET_SDK_GetDVRConfig(int32_t loginHandle, uint32_t configNumber, int32_t channel, void *buffer,
                          uint32_t bufferSize, uint32_t *returnedSize, int32_t option);
bool NET_SDK_GetDeviceInfo(int32_t loginHandle, TvtDeviceInfo *info);
bool NET_SDK_TransparentConfig(int32_t loginHandle, const char *request, const char *command, char *reply,
                               uint32_t replySize, uint32_t *replyLength);
bool NET_SDK_ModifyIntegrateUser(int32_t loginHandle, const char *user, const char *newPassword);
bool NET_SDK_UserManage(int32_t loginHandle, int32_t operation, const char *user, int32_t userLevel,
                        const char *newPassword, const char *note, int32_t option1, int32_t option2,
                        int32_t option3);
int32_t NET_SDK_UpgradeIPC(int32_t loginHandle, const char *filePath, int32_t fileKind);
int32_t NET_SDK_GetUpgradeState(int32_t upgradeHandle);
int32_t NET_SDK_GetUpgradeProgress(int32_t upgradeHandle, uint32_t *error);
bool NET_SDK_CloseUpgradeHandle(int32_t upgradeHandle);

typedef bool (*NET_SDK_Init_Fn)(void);
typedef bool (*NET_SDK_Cleanup_Fn)(void);
typedef int32_t (*NET_SDK_DiscoverDevice_Fn)(TvtDiscoveryEntry *, int32_t, int32_t);
typedef int32_t (*NET_SDK_Login_Fn)(const char *, uint16_t, const char *, const char *, TvtLoginRecord *);
typedef bool (*NET_SDK_Logout_Fn)(int32_t);
typedef uint32_t (*NET_SDK_GetLastError_Fn)(void);
typedef bool (*NET_SDK_GetDVRConfig_Fn)(int32_t, uint32_t, int32_t, void *, uint32_t, uint32_t *, int32_t);
typedef bool (*NET_SDK_GetDeviceInfo_Fn)(int32_t, TvtDeviceInfo *);
typedef bool (*NET_SDK_TransparentConfig_Fn)(int32_t, const char *, const char *, char *, uint32_t, uint32_t *);
typedef bool (*NET_SDK_ModifyIntegrateUser_Fn)(int32_t, const char *, const char *);
typedef bool (*NET_SDK_UserManage_Fn)(int32_t, int32_t, const char *, int32_t, const char *, const char *, int32_t,
                                      int32_t, int32_t);
typedef int32_t (*NET_SDK_UpgradeIPC_Fn)(int32_t, const char *, int32_t);
typedef int32_t (*NET_SDK_GetUpgradeState_Fn)(int32_t);
typedef int32_t (*NET_SDK_GetUpgradeProgress_Fn)(int32_t, uint32_t *);
typedef bool (*NET_SDK_CloseUpgradeHandle_Fn)(int32_t);

} // extern "C"
