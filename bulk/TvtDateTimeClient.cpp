/*
 * Reading and writing follow one path: log in, exchange one command, record the outcome, log out.
 * The login id lives only inside the call, so nothing carries over from a read to a later write.
 * Results start as LoginRefused and change only once a login has succeeded, which is why the early
 * returns set nothing.
 */
#include "bulk/TvtDateTimeClient.h"

#include "base/LogExcerpt.h"
#include "platform/vendor/TvtSdkLibrary.h"

#include <QDebug>

namespace {

// The SDK writes at most this much of a configuration reply.
constexpr uint32_t ReplyBufferSize = 4096;

} // namespace

// The SDK is borrowed, not owned, and has to stay alive as long as this client.
TvtDateTimeClient::TvtDateTimeClient(TvtSdkLibrary &sdk)
    : m_sdk(sdk)
{
}

TvtDateTimeClient::ReadResult TvtDateTimeClient::read(const QString &ip, const QString &dataPort,
                                                      const AppSettings::Account &account)
{
    ReadResult result;
    TvtLoginRecord record{};
    const int32_t id = tvtLogin(m_sdk, ip, dataPort, account.user, account.password, record);
    if (id < 0)
        return result;
    // Filled before the exchange, so a device that logs in but delivers no reply still reports its
    // name.
    result.deviceName = tvtLoginDeviceName(record);
    const TvtSdkLibrary::ConfigReply reply =
        m_sdk.transparentConfig(id, QByteArray(), QByteArrayLiteral("GetDateAndTime"), ReplyBufferSize);
    if (reply.delivered) {
        result.outcome = ReadResult::Read;
        result.replyText = QString::fromUtf8(reply.text);
        // The device chose the text; it may echo the login.
        qDebug().noquote() << "TVT date and time:" << ip << LogExcerpt::of(reply.text, { account.password });
        // Parsed only from a delivered reply; otherwise the reading keeps its default values.
        result.reading = TvtDateTime::parseDateTimeReply(result.replyText);
    } else {
        result.outcome = ReadResult::NotDelivered;
    }
    m_sdk.logout(id);
    return result;
}

TvtDateTimeClient::WriteResult TvtDateTimeClient::write(const QString &ip, const QString &dataPort,
                                                        const AppSettings::Account &account, const QByteArray &body)
{
    WriteResult result;
    TvtLoginRecord record{};
    const int32_t id = tvtLogin(m_sdk, ip, dataPort, account.user, account.password, record);
    if (id < 0)
        return result;
    // The caller's body is wrapped in the request frame with the configured namespace here, so it
    // must be passed unframed.
    const TvtSdkLibrary::ConfigReply reply = m_sdk.transparentConfig(
        id, tvtConfigRequest(AppSettings::tvtConfigNamespaceUri(), body), QByteArrayLiteral("SetDateAndTime"),
        ReplyBufferSize);
    result.replyText = QString::fromUtf8(reply.text);
    // Delivery is tested first because a delivered reply can still refuse the setting: that case
    // ends as Rejected, not NotDelivered.
    if (!reply.delivered)
        result.outcome = WriteResult::NotDelivered;
    else if (tvtSettingAccepted(true, reply.text))
        result.outcome = WriteResult::Accepted;
    else
        result.outcome = WriteResult::Rejected;
    m_sdk.logout(id);
    return result;
}
