/*
 * Carries out the address changes that travel over HTTP or through the encoder-client library. The
 * namespace functions finish inside the call and return a status. EtroAddressSender instead starts
 * its requests and reports later: send() tags them with MAC and run, and the manager's signals
 * lead to provideAuth() for the login and to replyFinished_Etro() for the outcome, where the tag
 * is read back. m_latestRun ties send() to provideAuth() and decides which challenges get an
 * answer.
 */
#include "bulk/BulkHttpSenders.h"

#include "bulk/BulkIpStatus.h"
#include "base/LogExcerpt.h"
#include "net/BoundedReply.h"
#include "net/ReplyTag.h"
#include "net/DeviceNetworkManager.h"
#include "net/HttpExchange.h"
#include "net/Pacer.h"
#include "net/RequestKind.h"
#include "platform/vendor/EncpClientLibrary.h"
#include "protocol/EtroCgi.h"
#include "protocol/TonmindApi.h"

#include <QAuthenticator>
#include <QDebug>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

using namespace BulkIp;

namespace {

// Nothing a camera says to these requests comes near this.
constexpr qint64 MaxAnswerBytes = 64 * 1024;
} // namespace

namespace BulkHttpSenders {

int sendTonmindSetNetwork(const camInfo &info, const BulkIpRequests::Assignment &to, const AppSettings::Account &account)
{
    const QUrl url = Tonmind::apiUrl(info, account, QStringLiteral("set"), QStringLiteral("network"),
                                     { { QStringLiteral("dhcp"), QStringLiteral("0") },
                                       { QStringLiteral("netip"), to.ip },
                                       { QStringLiteral("netmask"), to.netmask },
                                       { QStringLiteral("gateway"), to.gateway } });
    // Judged in the same place as the TONMIND reset, so both turn replies into statuses by the
    // same rules.
    return tonmindRequest(url, QStringLiteral("TONMIND Net-Configuration"), account.password);
}

int tonmindRequest(const QUrl &url, const QString &tag, const QString &password)
{
    if (url.isEmpty())
        return Failed;
    HttpExchange http(RequestKind::Change);
    const HttpResult result = http.get(url);
    // A time-out is settled before the reply is judged: judgeApiReply() sees only the error and
    // the body, and none of its outcomes stands for silence.
    if (result.timedOut) {
        qDebug().noquote() << tag + QStringLiteral(": no answer from") << Tonmind::loggableUrl(url);
        return NoResponse;
    }
    // Devices sometimes echo the request line, account and all.
    if (result.ok())
        qDebug().noquote() << tag + QStringLiteral(" Res:") << LogExcerpt::of(result.body, {password});
    // Without a default label the compiler can warn when an outcome is added and not handled.
    // Failed leaves the switch and shares the final return.
    switch (Tonmind::judgeApiReply(result.error, result.body)) {
    case Tonmind::ApiOutcome::Succeeded:
        return Completed;
    case Tonmind::ApiOutcome::LoginFailed:
        return LoginFailed;
    case Tonmind::ApiOutcome::Failed:
        break;
    }
    return Failed;
}

int sendEncpSetNetwork(const EncpClientLibrary &library, const camInfo &info, const BulkIpRequests::Assignment &to,
                       const AppSettings::Account &account, QString *reason)
{
    // Availability is checked before a session is made from the library. Each failing path writes
    // *reason, so reason must not be null; on Completed it is left untouched.
    if (!library.isAvailable()) {
        *reason = QStringLiteral("Encoder-client library: %1").arg(library.unavailableReason());
        return Failed;
    }
    EncpClientSession session(library);
    if (!session.isOpen()) {
        *reason = QStringLiteral("Encoder-client library: its function table is incomplete");
        return Failed;
    }
    const EncpNetworkRequest request = encpNetworkRequest(info.macBytes, info.encpDeviceByte, ENCP_MODE_STATIC,
                                                          account.user, account.password, to.ip, to.netmask,
                                                          to.gateway);
    const int result = session.setNetwork(request);
    // Closed before the result is looked at, so the refused and the accepted request both leave
    // the session closed.
    session.close();
    if (result != 0) {
        *reason = QStringLiteral("Encoder-client library: the device refused the settings (%1)").arg(result);
        return Failed;
    }
    return Completed;
}

} // namespace BulkHttpSenders

// ---- ETRO ------------------------------------------------------------------------

EtroAddressSender::EtroAddressSender(AccountSource account, QObject *parent)
    : QObject(parent)
    , m_account(std::move(account))
    , etroManager(new DeviceNetworkManager(this))
{
    // The authenticator must be filled by the time this signal returns. Sender and receiver live
    // in the same thread, so the slot runs directly; a queued connection would fill it too late.
    connect(etroManager, &QNetworkAccessManager::authenticationRequired, this, &EtroAddressSender::provideAuth);
    connect(etroManager, &QNetworkAccessManager::finished, this, &EtroAddressSender::replyFinished_Etro);
}

// Settings and reboot both go through here, so neither can leave without its tag, its time limit
// and its size cap.
QNetworkReply *EtroAddressSender::get(const QUrl &url, const QString &macText, int run)
{
    QNetworkReply *reply = etroManager->get(QNetworkRequest(url));
    ReplyTag::tagRow(reply, macText, run);
    BoundedReply::bound(reply, answerBoundMs(RequestKind::Change), MaxAnswerBytes);
    return reply;
}

RowOutcome EtroAddressSender::send(const camInfo &info, const BulkIpRequests::Assignment &to, Pacer &pacer, int run)
{
    Etro::NetworkSettings settings;
    settings.dhcp = false;
    settings.ip = to.ip;
    settings.netmask = to.netmask;
    settings.gateway = to.gateway;
    // An Assignment holds no DNS server, so the one from the device's record is sent along.
    settings.dns1 = info.dns;
    const QUrl settingsUrl = Etro::networkSettingsUrl(info.ip, settings);
    const QUrl rebootUrl = Etro::rebootUrl(info.ip);
    // Both URLs are checked before the first request, so a bad reboot URL cannot surface after the
    // settings have gone out.
    if (settingsUrl.isEmpty() || rebootUrl.isEmpty())
        return RowOutcome::settled(Failed);

    // Set before the requests, since provideAuth() compares each challenge with it. Once run 5 has
    // started, a late challenge from run 4 goes unanswered; with the old value still in place, run
    // 5's own challenge would be the one ignored.
    m_latestRun = run;
    get(settingsUrl, info.mac, run);
    // The URL holds the new address settings and no account.
    qDebug().noquote() << "Send etro network settings:" << settingsUrl.toString();
    // The settings request is already out, so a cut pause still means Awaiting: its reply will
    // settle the row.
    if (!pacer.pause(Etro::kRebootAfterSettingsMs))
        return RowOutcome::awaiting();
    get(rebootUrl, info.mac, run);
    return RowOutcome::awaiting();
}

void EtroAddressSender::abortAll()
{
    BoundedReply::abortAll(etroManager);
}

// Covers the reboot too, whose end settingsAnswered() does not report.
bool EtroAddressSender::hasRequestsUnderWay(int run) const
{
    return ReplyTag::runHasRequests(run, { etroManager });
}

void EtroAddressSender::provideAuth(QNetworkReply *reply, QAuthenticator *auth)
{
    // Asked each time; the network stack itself does not send a refused
    // account a second time, so a camera that refuses it ends the request.
    // Left unanswered, the challenge ends the request as refused.
    if (ReplyTag::runOf(reply) != m_latestRun)
        return;
    // Calling an empty std::function throws, so a sender made without an account source offers an
    // empty account instead.
    const AppSettings::Account account = m_account ? m_account() : AppSettings::Account();
    auth->setUser(account.user);
    auth->setPassword(account.password);
}

void EtroAddressSender::replyFinished_Etro(QNetworkReply *reply)
{
    // Scheduled ahead of the early return, so that reboot replies are freed as well.
    reply->deleteLater();
    if (Etro::isRebootReply(reply->url()))
        return;
    const QString mac = ReplyTag::rowOf(reply);
    // An aborted reply is closed; it has nothing to read.
    const QByteArray body = reply->isOpen() ? reply->readAll() : QByteArray();
    // A settings reply without a network error counts as completed whatever its body says; the
    // body is only logged.
    int status = CompletedReboot;
    if (reply->error() != QNetworkReply::NoError) {
        qDebug() << "Etrovision response error:" << reply->error();
        // Only the reply's bounds abort a settings request: the time-out,
        // or a body past the cap from a camera that did answer.
        const bool silent = reply->error() == QNetworkReply::OperationCanceledError
            && !HttpExchange::bodyTooLarge(reply);
        // A request cut by the time limit becomes NoResponse. One cut for a body over 65536 bytes
        // becomes Failed, as does an HTTP error such as 500.
        status = silent ? NoResponse : Failed;
    }
    // The camera chose the body; it may echo the request, account and all.
    if (!body.isEmpty()) {
        // Fetched only so that the password can be masked in the log line.
        const AppSettings::Account account = m_account ? m_account() : AppSettings::Account();
        qDebug().noquote() << "Etrovision response:" << LogExcerpt::of(body, { account.password });
    }
    emit settingsAnswered(mac, status, ReplyTag::runOf(reply));
}
