#include "bulk/RnCodecClient.h"

#include "base/ScanAccount.h"
#include "net/BoundedReply.h"
#include "net/DeviceUrl.h"
#include "net/DigestAuth.h"
#include "protocol/RnCodec.h"

#include <QDebug>
#include <QMetaEnum>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace {

// Request attributes that travel with a request and its retry, so that an
// answer needs no lookup table of its own.
const auto AttrIp = static_cast<QNetworkRequest::Attribute>(QNetworkRequest::User + 1);
const auto AttrIsApply = static_cast<QNetworkRequest::Attribute>(QNetworkRequest::User + 2);
const auto AttrRetried = static_cast<QNetworkRequest::Attribute>(QNetworkRequest::User + 3);

// A codec answer is a few hundred bytes; anything far larger is not one.
constexpr qint64 MaxAnswerBytes = 64 * 1024;

QString answerText(const QByteArray &body)
{
    const int nul = body.indexOf('\0');
    return QString::fromUtf8(nul < 0 ? body : body.left(nul));
}

QString errorName(QNetworkReply::NetworkError error)
{
    return QString::fromLatin1(QMetaEnum::fromType<QNetworkReply::NetworkError>().valueToKey(error));
}

} // namespace

RnCodecClient::RnCodecClient(QNetworkAccessManager *manager, QObject *parent)
    : QObject(parent)
    , m_manager(manager)
    , m_timeoutMs(AppSettings::httpTimeoutMs())
{
    qRegisterMetaType<RnCodecClient::ViewOutcome>();
    qRegisterMetaType<RnCodecClient::ApplyOutcome>();
    connect(m_manager, &QNetworkAccessManager::finished, this, &RnCodecClient::handle);
}

RnCodecClient::~RnCodecClient()
{
    // Answers that arrive after the client has gone are not anyone's.
    if (m_manager)
        disconnect(m_manager, nullptr, this, nullptr);
}

bool RnCodecClient::requestView(const QString &ip, const QString &port, int profile)
{
    if (profile != 0 && profile != 1)
        return false;
    return send(ip, port, RnCodec::viewQuery(profile), false);
}

bool RnCodecClient::requestApply(const QString &ip, const QString &port, int profile, int codecIndex)
{
    if (profile != 0 && profile != 1)
        return false;
    return send(ip, port, RnCodec::applyQuery(profile, RnCodec::codecNumberForChoice(codecIndex)), true);
}

bool RnCodecClient::send(const QString &ip, const QString &port, const QString &query, bool isApply)
{
    const QUrl url = DeviceUrl::http(ip, port, RnCodec::cgiPath(), query);
    if (!m_manager || !url.isValid() || url.isEmpty())
        return false;
    QNetworkRequest request(url);
    request.setAttribute(AttrIp, ip);
    request.setAttribute(AttrIsApply, isApply);
    request.setAttribute(AttrRetried, false);
    ++m_pending;
    bound(m_manager->get(request));
    return true;
}

void RnCodecClient::bound(QNetworkReply *reply)
{
    BoundedReply::bound(reply, m_timeoutMs, MaxAnswerBytes);
}

void RnCodecClient::handle(QNetworkReply *reply)
{
    reply->deleteLater();
    const QNetworkRequest sent = reply->request();
    // Only requests of this client carry the address attribute.
    if (!sent.attribute(AttrIp).isValid())
        return;
    const QString ip = sent.attribute(AttrIp).toString();
    const bool isApply = sent.attribute(AttrIsApply).toBool();
    const bool retried = sent.attribute(AttrRetried).toBool();
    // An aborted reply is closed; it has nothing to read.
    const QString body = answerText(reply->isOpen() ? reply->readAll() : QByteArray());
    const QString query = reply->url().query();
    const int askedProfile = query.contains(QLatin1String("profile_no=0")) ? 0 : 1;
    qDebug() << "API Response:" << ip << body;

    if (reply->error() == QNetworkReply::AuthenticationRequiredError) {
        if (!retried && m_manager) {
            QNetworkRequest again = digestRetryRequest(sent, reply, deviceQueryAccount(m_account));
            again.setAttribute(AttrRetried, true);
            bound(m_manager->get(again));
            return;
        }
        --m_pending;
        if (isApply)
            emit applyAnswered(ip, ApplyOutcome::LoginFailed, QString());
        else
            emit viewAnswered(ip, ViewOutcome::LoginFailed, askedProfile, QString());
        return;
    }
    --m_pending;
    if (reply->error() != QNetworkReply::NoError) {
        qDebug() << "**API Error:" << errorName(reply->error()) << body;
        if (isApply)
            emit applyAnswered(ip, ApplyOutcome::NoAnswer, QString());
        else
            emit viewAnswered(ip, ViewOutcome::NoAnswer, askedProfile, QString());
        return;
    }
    if (isApply) {
        if (RnCodec::applyAnswerIsGood(body))
            emit applyAnswered(ip, ApplyOutcome::Success, body);
        else
            emit applyAnswered(ip, ApplyOutcome::Refused, body);
        return;
    }
    const RnCodec::ViewAnswer view = RnCodec::readViewAnswer(body);
    if (view.valid)
        emit viewAnswered(ip, ViewOutcome::Loaded, view.profile, view.codecText);
    else
        emit viewAnswered(ip, ViewOutcome::NoCodec, askedProfile, QString());
}
