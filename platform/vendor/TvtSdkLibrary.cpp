/*
 * Each call into the run-time library goes through a table of function pointers, which the
 * constructor fills completely or leaves empty. The wrapper methods test m_available before
 * touching that table and return a fixed failure value when it is false. That flag is set once, at
 * the end of a successful construction, while m_initRefused follows the latest init(). The free
 * helpers at the end hold no state: they convert dialog texts into call arguments, frame requests,
 * and interpret replies, handles and upgrade states.
 */
#include "platform/vendor/TvtSdkLibrary.h"

#include "platform/vendor/VendorLibraryLocator.h"
#include "platform/vendor/VendorText.h"

#include <QLibrary>
#include <QStringList>

#include <cstring>
#include <limits>

// Every SDK function: name and pointer type. Resolved together, so a library
// that lacks one of them is never half used.
#define VEXTRA_TVT_FUNCTIONS(X) \
    X(NET_SDK_Init)             \
    X(NET_SDK_Cleanup)          \
    X(NET_SDK_DiscoverDevice)   \
    X(NET_SDK_Login)            \
    X(NET_SDK_Logout)           \
    X(NET_SDK_GetLastError)     \
    X(NET_SDK_GetDVRConfig)     \
    X(NET_SDK_GetDeviceInfo)    \
    X(NET_SDK_TransparentConfig) \
    X(NET_SDK_ModifyIntegrateUser) \
    X(NET_SDK_UserManage)       \
    X(NET_SDK_UpgradeIPC)       \
    X(NET_SDK_GetUpgradeState)  \
    X(NET_SDK_GetUpgradeProgress) \
    X(NET_SDK_CloseUpgradeHandle)

struct TvtSdkLibrary::Functions
{
// Pasting _Fn onto the name picks the matching pointer type, so NET_SDK_Login becomes a member
// NET_SDK_Login of type NET_SDK_Login_Fn. A new function therefore needs both its typedef and its
// entry in the list.
#define VEXTRA_TVT_MEMBER(name) name##_Fn name = nullptr;
    VEXTRA_TVT_FUNCTIONS(VEXTRA_TVT_MEMBER)
#undef VEXTRA_TVT_MEMBER
};

namespace {

// Hands out a reference, so the test setter writes the same string the constructor reads. A path
// set after shared() has built its instance does not affect that instance.
QString &libraryFileForTesting()
{
    static QString path;
    return path;
}

// Caps a size at the largest int32_t, so that the later cast to a signed capacity cannot turn
// negative: 3000000000 becomes 2147483647.
uint32_t boundedSize(std::size_t size)
{
    return static_cast<uint32_t>(qMin<std::size_t>(size, std::numeric_limits<int32_t>::max()));
}

} // namespace

const QString TvtSdkLibrary::fileBaseName = QStringLiteral("tvtnetsdk");

TvtSdkLibrary::TvtSdkLibrary()
    : m_fn(std::make_unique<Functions>())
{
    m_library = VendorLibraryLocator::open(fileBaseName, libraryFileForTesting(), &m_status);
    if (!m_library)
        return;

    QStringList missing;
#define VEXTRA_TVT_RESOLVE(name)                                                  \
    m_fn->name = reinterpret_cast<name##_Fn>(m_library->resolve(#name));          \
    if (!m_fn->name)                                                              \
        missing << QStringLiteral(#name);
    // Runs through the whole list without stopping at the first gap, so the status text can name
    // every missing function.
    VEXTRA_TVT_FUNCTIONS(VEXTRA_TVT_RESOLVE)
#undef VEXTRA_TVT_RESOLVE

    if (!missing.isEmpty()) {
        // The file name has to be read while m_library still exists; it is reset a few lines
        // below.
        m_status = QStringLiteral("%1 lacks %2").arg(m_library->fileName(), missing.join(QStringLiteral(", ")));
        *m_fn = Functions();
        // Destroying a QLibrary does not unload it, so this has to be asked for explicitly. The
        // pointers were cleared just before, which leaves none aimed at unloaded code.
        m_library->unload();
        m_library.reset();
        return;
    }
    m_available = true;
}

// Defaulted here because the header only forward-declares Functions and QLibrary, and unique_ptr
// needs the complete types to delete them.
TvtSdkLibrary::~TvtSdkLibrary() = default;

TvtSdkLibrary &TvtSdkLibrary::shared()
{
    static TvtSdkLibrary library;
    return library;
}

void TvtSdkLibrary::setLibraryFileForTesting(const QString &filePath)
{
    libraryFileForTesting() = filePath;
}

// The refusal is added on reading instead of being stored in m_status, so a later init() that
// succeeds makes it disappear.
QString TvtSdkLibrary::statusText() const
{
    if (m_available && m_initRefused)
        return m_status + QStringLiteral(", but NET_SDK_Init failed");
    return m_status;
}

// With no library loaded, m_initRefused stays untouched and statusText() keeps giving the loading
// failure as the reason.
bool TvtSdkLibrary::init()
{
    if (!m_available)
        return false;
    m_initRefused = !m_fn->NET_SDK_Init();
    return !m_initRefused;
}

// Depends on m_available alone, so it also reaches the library after a refused init(); TvtSdkRun
// calls it in either case.
void TvtSdkLibrary::cleanup()
{
    if (m_available)
        m_fn->NET_SDK_Cleanup();
}

// The entries are cleared before the availability test, so old results vanish even when nothing
// can be asked. With 200 entries, a reported 250 comes back as 200 and a reported -1 as 0.
int TvtSdkLibrary::discoverDevice(std::vector<TvtDiscoveryEntry> &entries, int waitSeconds)
{
    if (!entries.empty())
        std::memset(entries.data(), 0, entries.size() * sizeof(TvtDiscoveryEntry));
    if (!m_available || entries.empty())
        return 0;
    const int capacity = static_cast<int>(boundedSize(entries.size()));
    const int reported = m_fn->NET_SDK_DiscoverDevice(entries.data(), capacity, waitSeconds);
    return clampTvtDiscoveryCount(reported, capacity);
}

// The record is zeroed even when the library is missing. Unlike networkConfig() and deviceInfo(),
// a failed call is not followed by a second clearing, so test the handle before reading the
// record.
int32_t TvtSdkLibrary::login(const QByteArray &ip, uint16_t port, const QByteArray &user, const QByteArray &password,
                             TvtLoginRecord &record)
{
    std::memset(&record, 0, sizeof(record));
    if (!m_available)
        return -1;
    return m_fn->NET_SDK_Login(ip.constData(), port, user.constData(), password.constData(), &record);
}

void TvtSdkLibrary::logout(int32_t loginHandle)
{
    if (m_available)
        m_fn->NET_SDK_Logout(loginHandle);
}

uint32_t TvtSdkLibrary::lastError()
{
    return m_available ? m_fn->NET_SDK_GetLastError() : LibraryMissingError;
}

bool TvtSdkLibrary::getDvrConfig(int32_t loginHandle, uint32_t configNumber, int32_t channel, void *buffer,
                                 uint32_t bufferSize, uint32_t *returnedSize, int32_t option)
{
    if (!m_available)
        return false;
    return m_fn->NET_SDK_GetDVRConfig(loginHandle, configNumber, channel, buffer, bufferSize, returnedSize, option);
}

bool TvtSdkLibrary::networkConfig(int32_t loginHandle, TvtNetworkConfig &config)
{
    std::memset(&config, 0, sizeof(config));
    uint32_t returned = 0;
    const bool ok = getDvrConfig(loginHandle, TVT_CONFIG_NETWORK, TVT_CONFIG_ALL_CHANNELS, &config, sizeof(config),
                                 &returned, 0);
    // A failed call may have scribbled on the buffer; callers rely on zeros.
    if (!ok)
        std::memset(&config, 0, sizeof(config));
    return ok;
}

bool TvtSdkLibrary::deviceInfo(int32_t loginHandle, TvtDeviceInfo &info)
{
    std::memset(&info, 0, sizeof(info));
    if (!m_available)
        return false;
    const bool ok = m_fn->NET_SDK_GetDeviceInfo(loginHandle, &info);
    if (!ok)
        std::memset(&info, 0, sizeof(info));
    return ok;
}

TvtSdkLibrary::ConfigReply TvtSdkLibrary::transparentConfig(int32_t loginHandle, const QByteArray &request,
                                                            const QByteArray &command, uint32_t replyBufferSize)
{
    ConfigReply reply;
    if (!m_available)
        return reply;
    std::vector<char> buffer(replyBufferSize, 0);
    uint32_t replyLength = 0;
    reply.delivered = m_fn->NET_SDK_TransparentConfig(loginHandle, request.constData(), command.constData(),
                                                      buffer.data(), replyBufferSize, &replyLength);
    // The text is taken whether or not the call succeeded, so delivered must be checked
    // separately. It is copied out of the local buffer, which ends with this method.
    reply.text = tvtReplyText(buffer.data(), replyBufferSize, replyLength);
    return reply;
}

bool TvtSdkLibrary::modifyIntegrateUser(int32_t loginHandle, const QByteArray &user, const QByteArray &newPassword)
{
    if (!m_available)
        return false;
    return m_fn->NET_SDK_ModifyIntegrateUser(loginHandle, user.constData(), newPassword.constData());
}

bool TvtSdkLibrary::userManage(int32_t loginHandle, int32_t operation, const QByteArray &user, int32_t userLevel,
                               const QByteArray &newPassword, const QByteArray &note, int32_t option1,
                               int32_t option2, int32_t option3)
{
    if (!m_available)
        return false;
    return m_fn->NET_SDK_UserManage(loginHandle, operation, user.constData(), userLevel, newPassword.constData(),
                                    note.constData(), option1, option2, option3);
}

int32_t TvtSdkLibrary::upgradeIpc(int32_t loginHandle, const QByteArray &filePath, int32_t fileKind)
{
    if (!m_available)
        return -1;
    return m_fn->NET_SDK_UpgradeIPC(loginHandle, filePath.constData(), fileKind);
}

// The fallback 0 is neither running state, so tvtUpgradeRunning() answers false for it and a loop
// polling on that ends.
int32_t TvtSdkLibrary::upgradeState(int32_t upgradeHandle)
{
    return m_available ? m_fn->NET_SDK_GetUpgradeState(upgradeHandle) : 0;
}

int32_t TvtSdkLibrary::upgradeProgress(int32_t upgradeHandle, uint32_t &error)
{
    error = 0;
    if (!m_available) {
        error = LibraryMissingError;
        return 0;
    }
    return m_fn->NET_SDK_GetUpgradeProgress(upgradeHandle, &error);
}

void TvtSdkLibrary::closeUpgradeHandle(int32_t upgradeHandle)
{
    if (m_available)
        m_fn->NET_SDK_CloseUpgradeHandle(upgradeHandle);
}

// ---- free helpers ---------------------------------------------------------

int clampTvtDiscoveryCount(int reported, int capacity)
{
    // The inner qMax keeps the upper bound from falling below the lower one: a capacity of -5
    // gives the range 0..0.
    return qBound(0, reported, qMax(0, capacity));
}

// Both arguments are inserted without escaping, so the body must already be well-formed XML.
QByteArray tvtConfigRequest(const QString &namespaceUri, const QByteArray &body)
{
    return QByteArrayLiteral("<config xmlns=\"") + namespaceUri.toUtf8() + QByteArrayLiteral("\" version=\"1.7\">")
        + body + QByteArrayLiteral("</config>");
}

QByteArray tvtReplyText(const char *reply, uint32_t bufferSize, uint32_t replyLength)
{
    if (!reply)
        return QByteArray();
    const uint32_t length = qMin(bufferSize, replyLength);
    const void *zero = std::memchr(reply, 0, length);
    // With a 10-byte buffer and a claimed length of 50, only 10 bytes are searched; a zero at
    // index 3 gives a 3-byte text, and no zero gives all 10.
    const uint32_t textLength = zero ? static_cast<uint32_t>(static_cast<const char *>(zero) - reply) : length;
    return QByteArray(reply, static_cast<int>(qMin<uint32_t>(textLength, std::numeric_limits<int>::max())));
}

// The match ignores case but not spacing or quote style: Status="Success" counts, status =
// "success" does not.
bool tvtSettingAccepted(bool delivered, const QByteArray &reply)
{
    const QByteArray lower = reply.toLower();
    return delivered && lower.contains("status=\"success\"") && lower.contains("errorcode=\"200\"");
}

// "8000" gives 8000, while "70000", "-1" and an empty text all give 0.
uint16_t tvtLoginPort(const QString &dataPort)
{
    bool ok = false;
    const ushort port = dataPort.toUShort(&ok);
    return ok ? port : 0;
}

// Uses the long name field, not shortName, which is the one the discovery pass lists.
QString tvtLoginDeviceName(const TvtLoginRecord &record)
{
    return VendorText::fieldUtf8(record.deviceName);
}

int32_t tvtLogin(TvtSdkLibrary &sdk, const QString &ip, const QString &dataPort, const QString &user,
                 const QString &password, TvtLoginRecord &record)
{
    // The converted byte arrays are temporaries that live until this full expression ends, so the
    // pointers login() takes from them stay valid during the call.
    return sdk.login(ip.toLocal8Bit(), tvtLoginPort(dataPort), user.toUtf8(), password.toUtf8(), record);
}

bool tvtChangeUserPassword(TvtSdkLibrary &sdk, int32_t loginHandle, const QString &user, const QString &newPassword)
{
    return sdk.userManage(loginHandle, TVT_USER_MANAGE_CHANGE_PASSWORD, user.toUtf8(), 1, newPassword.toUtf8(),
                          QByteArray(""), 1, 0, 0);
}

// Only the final suffix counts: "fw.BIN" gives 1 and "fw.tar.gz" gives -1. Because 0 is a valid
// kind, callers must test for a negative result, not for zero.
int32_t tvtUpgradeFileKind(const QString &filePath)
{
    const QString lower = filePath.toLower();
    if (lower.endsWith(QLatin1String(".bin")))
        return TVT_UPGRADE_FILE_BIN;
    if (lower.endsWith(QLatin1String(".tar")))
        return TVT_UPGRADE_FILE_TAR;
    return -1;
}

// A valid-looking handle is not enough: handle 3 with last error 104 still counts as a failed
// start.
bool tvtUpgradeStartFailed(int32_t upgradeHandle, uint32_t lastErrorAfterStart)
{
    return upgradeHandle < 0 || lastErrorAfterStart != 0;
}

bool tvtUpgradeRunning(int32_t state)
{
    return state == TVT_UPGRADE_TRANSFERRING || state == TVT_UPGRADE_WRITING;
}
