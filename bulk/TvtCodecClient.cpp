/*
 * Each public call opens its own login, sends one named command through transparentConfig and logs
 * out before it returns, so calls share nothing but the SDK reference. A negative login id ends a
 * call early with the outcome still at its default, LoginRefused. After a login, the outcome
 * depends first on delivery and then, for apply, on what the reply text says.
 */
#include "bulk/TvtCodecClient.h"

#include "platform/vendor/TvtSdkLibrary.h"

namespace {

// The SDK writes at most this much of a configuration reply.
constexpr uint32_t ReplyBufferSize = 4096;

} // namespace

// Only a reference is kept, so the SDK object must outlive this client.
TvtCodecClient::TvtCodecClient(TvtSdkLibrary &sdk)
    : m_sdk(sdk)
{
}

// Returns the SDK's id, where 0 is already a valid login. The name is taken from the record only
// after success, and a caller that doesn't need it passes nullptr, as apply does.
int32_t TvtCodecClient::login(const QString &ip, const QString &dataPort, const AppSettings::Account &account,
                              QString *deviceName)
{
    TvtLoginRecord record{};
    const int32_t id = tvtLogin(m_sdk, ip, dataPort, account.user, account.password, record);
    if (id >= 0 && deviceName)
        *deviceName = tvtLoginDeviceName(record);
    return id;
}

TvtCodecClient::ReadResult TvtCodecClient::read(const QString &ip, const QString &dataPort,
                                                const AppSettings::Account &account)
{
    ReadResult result;
    const int32_t id = login(ip, dataPort, account, &result.deviceName);
    if (id < 0)
        return result;
    const TvtSdkLibrary::ConfigReply reply =
        m_sdk.transparentConfig(id, QByteArray(), QByteArrayLiteral("GetVideoStreamConfig"), ReplyBufferSize);
    if (reply.delivered) {
        result.outcome = ReadResult::Read;
        result.codecs = TvtCodec::parseStreamConfigReply(QString::fromUtf8(reply.text));
    } else {
        result.outcome = ReadResult::NotDelivered;
    }
    // Reached whether or not the reply was delivered. A return added between the login and this
    // line would leave the device session open.
    m_sdk.logout(id);
    return result;
}

TvtCodecClient::ApplyResult TvtCodecClient::apply(const QString &ip, const QString &dataPort,
                                                  const AppSettings::Account &account, const QString &primary,
                                                  const QString &secondary)
{
    ApplyResult result;
    const int32_t id = login(ip, dataPort, account, nullptr);
    if (id < 0)
        return result;
    const QByteArray body =
        tvtConfigRequest(AppSettings::tvtConfigNamespaceUri(), TvtCodec::setStreamsBody(primary, secondary));
    const TvtSdkLibrary::ConfigReply reply =
        m_sdk.transparentConfig(id, body, QByteArrayLiteral("SetVideoStreamConfig"), ReplyBufferSize);
    // Kept before the outcome is decided, so the caller also gets the text of a rejected setting.
    result.replyText = QString::fromUtf8(reply.text);
    if (!reply.delivered)
        result.outcome = ApplyResult::NotDelivered;
    else if (tvtSettingAccepted(true, reply.text))
        result.outcome = ApplyResult::Accepted;
    else
        result.outcome = ApplyResult::Rejected;
    m_sdk.logout(id);
    return result;
}
