#include "bulk/TvtCodecClient.h"

#include "platform/vendor/TvtSdkLibrary.h"

namespace {

// The SDK writes at most this much of a configuration reply.
constexpr uint32_t ReplyBufferSize = 4096;

} // namespace

TvtCodecClient::TvtCodecClient(TvtSdkLibrary &sdk)
    : m_sdk(sdk)
{
}

uint16_t TvtCodecClient::dataPort(const QString &text)
{
    bool ok = false;
    const ushort port = text.toUShort(&ok, 10);
    return ok ? port : 0;
}

int32_t TvtCodecClient::login(const QString &ip, uint16_t port, const AppSettings::Account &account,
                              QString *deviceName)
{
    TvtLoginRecord record{};
    const int32_t id = m_sdk.login(ip.toLatin1(), port, account.user.toUtf8(), account.password.toUtf8(), record);
    if (id >= 0 && deviceName)
        *deviceName = QString::fromUtf8(record.deviceName, int(qstrnlen(record.deviceName, sizeof record.deviceName)));
    return id;
}

TvtCodecClient::ReadResult TvtCodecClient::read(const QString &ip, uint16_t port, const AppSettings::Account &account)
{
    ReadResult result;
    const int32_t id = login(ip, port, account, &result.deviceName);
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
    m_sdk.logout(id);
    return result;
}

TvtCodecClient::ApplyResult TvtCodecClient::apply(const QString &ip, uint16_t port,
                                                  const AppSettings::Account &account, const QString &primary,
                                                  const QString &secondary)
{
    ApplyResult result;
    const int32_t id = login(ip, port, account, nullptr);
    if (id < 0)
        return result;
    const QByteArray body =
        tvtConfigRequest(AppSettings::tvtConfigNamespaceUri(), TvtCodec::setStreamsBody(primary, secondary));
    const TvtSdkLibrary::ConfigReply reply =
        m_sdk.transparentConfig(id, body, QByteArrayLiteral("SetVideoStreamConfig"), ReplyBufferSize);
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
