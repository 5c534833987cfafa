/*
 * Sends the factory-reset commands and turns what follows into row outcomes. The TONMIND and TRUEN
 * requests run to their end inside the call and return a final status. HITRON and RN return
 * Awaiting once something is sent, and their answers arrive later through a callback or a signal,
 * while TVT only tells whether a datagram went out. An RN reply carries its MAC and run as a tag,
 * which the finished handler reads back, so no list of pending requests is kept here.
 */
#include "bulk/BulkFactoryReset.h"

#include "base/ProcessState.h"
#include "bulk/BulkHttpSenders.h"
#include "bulk/BulkPacketSenders.h"
#include "net/BoundedReply.h"
#include "net/ReplyTag.h"
#include "net/DeviceNetworkManager.h"
#include "net/DeviceUrl.h"
#include "net/HttpExchange.h"
#include "net/Pacer.h"
#include "net/RequestKind.h"
#include "protocol/AddressSenders.h"
#include "protocol/HitronPacket.h"
#include "protocol/RnSetupPage.h"
#include "protocol/TonmindApi.h"
#include "protocol/TruenParams.h"
#include "protocol/TvtIpsetMessage.h"

#include <QDebug>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUdpSocket>

using namespace BulkIp;

namespace {

// 65536 bytes. An RN answer that grows past this is aborted and ends as Failed, not as NoResponse.
constexpr qint64 MaxAnswerBytes = 64 * 1024;


// Keeps the text before the first zero byte: "OK" followed by zeros becomes "OK", and a body that
// starts with a zero becomes empty.
QByteArray untilZero(const QByteArray &body)
{
    const int zero = body.indexOf('\0');
    return zero < 0 ? body : body.left(zero);
}

// How many reset messages went out, stopping at a cancelled pause.
int sendTvtResetMessages(const QList<QHostAddress> &locals, const camInfo &info, Pacer &pacer)
{
    const QByteArray message = TvtIpset::buildFactoryReset(info.mac);
    int sent = 0;
    for (const QHostAddress &local : locals) {
        QUdpSocket socket;
        // Each local address gets its own socket, so the message leaves once per interface
        // address. The share flags let the bind coexist with another socket on the same port that
        // allows sharing.
        socket.bind(local, TvtIpset::Port, QUdpSocket::ShareAddress | QUdpSocket::ReuseAddressHint);
        for (int i = 0; i < BulkFactoryReset::TvtResetRepeats; ++i) {
            // Only a datagram accepted in full counts. With two local addresses and no failure the
            // result is 2 * 3 = 6.
            if (socket.writeDatagram(message, TvtIpset::requestGroup(), TvtIpset::Port) == message.size())
                ++sent;
            // The pause also follows the last message of an address, so those six messages take
            // about 6 * 200 = 1200 ms. A cancelled pause keeps the count so far: cancelled after
            // the first message sent, the result is 1 and sendTvtReset() still returns true.
            if (!pacer.pause(BulkFactoryReset::TvtResetGapMs))
                return sent;
        }
    }
    return sent;
}

} // namespace

namespace BulkFactoryReset {

int sendTonmindReset(const camInfo &info, const AppSettings::Account &account)
{
    return BulkHttpSenders::tonmindRequest(
        Tonmind::apiUrl(info, account, QStringLiteral("system"), QStringLiteral("restore")),
        QStringLiteral("TONMIND Reset"), account.password);
}

int sendTruenReset(const camInfo &info, const AppSettings::Account &account)
{
    const QUrl url = truenWriteParamUrl(info.ip, info.httpPort, { { QStringLiteral("SYS_RESET_V2"), QStringLiteral("7") } });
    if (url.isEmpty())
        return Failed;
    HttpExchange http(RequestKind::Change);
    const DigestRetryResult replies = http.getWithDigestRetry(QNetworkRequest(url), account.user, account.password);
    if (!replies.retried) {
        // The camera challenges every request; one that took the reset
        // without asking for the account is not the camera it claims to be.
        qDebug().noquote() << "TRUEN Reset, Error:" << replies.first.errorName();
        // Completed can come only from the retry, so even an error-free first answer ends here as
        // Failed.
        return replies.first.timedOut ? NoResponse : Failed;
    }
    const HttpResult &second = replies.second;
    if (!second.ok()) {
        qDebug().noquote() << "TRUEN Reset after auth, Error:" << second.errorName();
        // Only a camera that refuses the account again refused the login;
        // one that went silent or failed otherwise says nothing about it.
        if (second.authenticationRequired())
            return LoginFailed;
        return second.timedOut ? NoResponse : Failed;
    }
    // An answer without an error is not yet a success; its text up to the first zero byte must
    // also pass isTruenWriteAccepted().
    return isTruenWriteAccepted(untilZero(second.body)) ? Completed : Failed;
}

RowOutcome sendHitronReset(const camInfo &info, Pacer &pacer, const std::function<void(const QByteArray &)> &onAnswer)
{
    const AddressSenders::Sent sent =
        AddressSenders::sendHitron(localIpv4Addresses(), Hitron::buildDefault(info.mac, info.ip), pacer, onAnswer);
    // One datagram is enough to wait for an answer. With none, the pacer is handed on so that a
    // cancelled run can be told from a failed send.
    if (sent.datagrams == 0)
        return BulkPacketSenders::nothingSent(pacer, "HITRON");
    return RowOutcome::awaiting();
}

bool sendTvtReset(const camInfo &info, Pacer &pacer)
{
    const int sent = sendTvtResetMessages(localIpv4Addresses(), info, pacer);
    if (sent == 0)
        qDebug().noquote() << "Bulk IP: TVT reset of" << info.mac << "could not be sent (no usable local address)";
    return sent > 0;
}

} // namespace BulkFactoryReset

// ---- RN ------------------------------------------------------------------------------

RnCgiReset::RnCgiReset(QObject *parent)
    : QObject(parent)
    , resetManager(new DeviceNetworkManager(this))
{
    // One connection on the manager serves every reply, so send() makes none of its own. The
    // manager is a child of this object and is destroyed with it.
    connect(resetManager, &QNetworkAccessManager::finished, this, &RnCgiReset::responseDefaultCGI);
}

RowOutcome RnCgiReset::send(const camInfo &info, const AppSettings::Account &account, int run)
{
    const QUrl url = DeviceUrl::http(info.ip, info.webPort, QStringLiteral("/cgi-bin/admin/system.cgi"),
                                     QStringLiteral("msubmenu=reset&action=defaultset&option=0"), account);
    const QByteArray referer = RnSetupPage::referer(info.ip);
    if (url.isEmpty() || referer.isEmpty())
        return RowOutcome::settled(Failed);
    QNetworkRequest request(url);
    request.setRawHeader("Referer", referer);
    QNetworkReply *reply = resetManager->get(request);
    // Tagged before control returns to the event loop, because responseDefaultCGI() has no other
    // source for the MAC and the run.
    ReplyTag::tagRow(reply, info.mac, run);
    BoundedReply::bound(reply, answerBoundMs(RequestKind::Change), MaxAnswerBytes);
    return RowOutcome::awaiting();
}

void RnCgiReset::abortAll()
{
    BoundedReply::abortAll(resetManager);
}

void RnCgiReset::responseDefaultCGI(QNetworkReply *reply)
{
    // Deletion waits for the event loop, so the reply stays readable below; it must not be deleted
    // directly inside its own finished signal.
    reply->deleteLater();
    const QString mac = ReplyTag::rowOf(reply);
    // An aborted reply is closed; it has nothing to read.
    const QByteArray body = untilZero(reply->isOpen() ? reply->readAll() : QByteArray());
    const QVariant httpStatus = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // Failed stands unless a branch below replaces it. A refused connection, for example, has an
    // error other than a cancel and no valid HTTP status, so it stays Failed.
    int status = Failed;
    // Only the reply's bounds abort a reset request: the time-out, or a body
    // past the cap from a camera that did answer.
    if (reply->error() == QNetworkReply::OperationCanceledError && !HttpExchange::bodyTooLarge(reply))
        status = NoResponse;
    else if (httpStatus.isValid() && RnSetupPage::commandTaken(httpStatus.toInt(), QString::fromLatin1(body)))
        status = Completed;
    emit answered(mac, status, ReplyTag::runOf(reply));
}
