#include "bulk/RnDateTimeClient.h"

#include "base/ScanAccount.h"
#include "net/BoundedReply.h"
#include "net/DeviceUrl.h"
#include "net/DigestAuth.h"

#include <QDebug>
#include <QMetaEnum>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace {

// Attributes that travel with a request and its retry, so that an answer
// needs no lookup table of its own and gets at most one retry whatever
// other requests of its group are under way.
const auto AttrIp = static_cast<QNetworkRequest::Attribute>(QNetworkRequest::User + 11);
const auto AttrRetried = static_cast<QNetworkRequest::Attribute>(QNetworkRequest::User + 12);

// A date/time answer is a few lines; anything far larger is not one.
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

RnDateTimeClient::RnDateTimeClient(QNetworkAccessManager *manager, QObject *parent)
    : QObject(parent)
    , m_manager(manager)
    , m_timeoutMs(AppSettings::httpTimeoutMs())
{
    qRegisterMetaType<RnDateTimeClient::Outcome>();
    qRegisterMetaType<RnDateTime::ViewCells>();
    qRegisterMetaType<RnDateTime::Group>();
    connect(m_manager, &QNetworkAccessManager::finished, this, &RnDateTimeClient::handle);
}

RnDateTimeClient::~RnDateTimeClient()
{
    // Answers that arrive after the client has gone are not anyone's.
    if (m_manager)
        disconnect(m_manager, nullptr, this, nullptr);
}

bool RnDateTimeClient::requestView(const QString &ip, const QString &port, RnDateTime::Group group)
{
    if (group == RnDateTime::Group::None)
        return false;
    return send(ip, port, RnDateTime::viewQuery(group));
}

bool RnDateTimeClient::requestApply(const QString &ip, const QString &port, const QString &applyQuery)
{
    return send(ip, port, applyQuery);
}

bool RnDateTimeClient::send(const QString &ip, const QString &port, const QString &query)
{
    const QUrl url = DeviceUrl::http(ip, port, RnDateTime::cgiPath(), query);
    if (!m_manager || !url.isValid() || url.isEmpty())
        return false;
    QNetworkRequest request(url);
    request.setAttribute(AttrIp, ip);
    request.setAttribute(AttrRetried, false);
    ++m_pending;
    BoundedReply::bound(m_manager->get(request), m_timeoutMs, MaxAnswerBytes);
    return true;
}

void RnDateTimeClient::handle(QNetworkReply *reply)
{
    reply->deleteLater();
    const QNetworkRequest sent = reply->request();
    // Only requests of this client carry these attributes.
    if (!sent.attribute(AttrIp).isValid() || !sent.attribute(AttrRetried).isValid())
        return;
    const QString ip = sent.attribute(AttrIp).toString();
    const bool retried = sent.attribute(AttrRetried).toBool();
    // An aborted reply is closed; it has nothing to read.
    const QString body = answerText(reply->isOpen() ? reply->readAll() : QByteArray());
    const QString query = reply->url().query();
    const RnDateTime::Group group = RnDateTime::groupOfQuery(query);
    const bool isApply = RnDateTime::isApplyQuery(query);
    qDebug() << "API Response:" << ip << body;

    if (reply->error() == QNetworkReply::AuthenticationRequiredError) {
        if (!retried && m_manager) {
            QNetworkRequest again = digestRetryRequest(sent, reply, deviceQueryAccount(m_account));
            again.setAttribute(AttrRetried, true);
            BoundedReply::bound(m_manager->get(again), m_timeoutMs, MaxAnswerBytes);
            return;
        }
        --m_pending;
        if (isApply)
            emit applyAnswered(ip, group, Outcome::LoginFailed, false, QString());
        else
            emit viewAnswered(ip, group, Outcome::LoginFailed, RnDateTime::ViewCells());
        return;
    }
    --m_pending;
    if (reply->error() != QNetworkReply::NoError) {
        qDebug() << "**API Error:" << errorName(reply->error()) << body;
        if (isApply)
            emit applyAnswered(ip, group, Outcome::NoAnswer, false, QString());
        else
            emit viewAnswered(ip, group, Outcome::NoAnswer, RnDateTime::ViewCells());
        return;
    }
    if (isApply)
        emit applyAnswered(ip, group, Outcome::Answered, RnDateTime::applyAnswerIsGood(body), body);
    else
        emit viewAnswered(ip, group, Outcome::Answered, RnDateTime::readViewAnswer(body));
}
