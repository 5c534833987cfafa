#include "net/DigestRetryClient.h"

#include "base/LogExcerpt.h"
#include "base/ScanAccount.h"
#include "net/BoundedReply.h"
#include "net/DigestAuth.h"
#include "net/RequestKind.h"

#include <QDebug>
#include <QMetaEnum>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace {

// Attributes that travel with a request and its retry, so that an answer
// needs no lookup table of its own and gets at most one retry whatever
// other requests are under way. The owner keeps two clients on one manager
// from taking each other's answers.
const auto AttrOwner = static_cast<QNetworkRequest::Attribute>(QNetworkRequest::User + 11);
const auto AttrIp = static_cast<QNetworkRequest::Attribute>(QNetworkRequest::User + 12);
const auto AttrIsApply = static_cast<QNetworkRequest::Attribute>(QNetworkRequest::User + 13);
const auto AttrRetried = static_cast<QNetworkRequest::Attribute>(QNetworkRequest::User + 14);
const auto AttrRow = static_cast<QNetworkRequest::Attribute>(QNetworkRequest::User + 15);
const auto AttrRun = static_cast<QNetworkRequest::Attribute>(QNetworkRequest::User + 16);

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

DigestRetryClient::DigestRetryClient(QNetworkAccessManager *manager, qint64 maxAnswerBytes, QObject *parent)
    : QObject(parent)
    , m_manager(manager)
    , m_maxAnswerBytes(maxAnswerBytes)
    , m_timeoutMs(answerBoundMs(RequestKind::Read))
    , m_applyTimeoutMs(answerBoundMs(RequestKind::Change))
{
    connect(m_manager, &QNetworkAccessManager::finished, this, &DigestRetryClient::handle);
}

DigestRetryClient::~DigestRetryClient()
{
    // Answers that arrive after the client has gone are not anyone's.
    if (m_manager)
        disconnect(m_manager, nullptr, this, nullptr);
}

bool DigestRetryClient::get(const QUrl &url, const QString &ip, const QString &row, bool isApply)
{
    if (!m_manager || !url.isValid() || url.isEmpty())
        return false;
    QNetworkRequest request(url);
    request.setAttribute(AttrOwner, QVariant::fromValue(reinterpret_cast<quintptr>(this)));
    request.setAttribute(AttrIp, ip);
    request.setAttribute(AttrIsApply, isApply);
    request.setAttribute(AttrRetried, false);
    request.setAttribute(AttrRow, row);
    request.setAttribute(AttrRun, m_run);
    ++m_pending;
    BoundedReply::bound(m_manager->get(request), boundMs(isApply), m_maxAnswerBytes);
    return true;
}

void DigestRetryClient::handle(QNetworkReply *reply)
{
    reply->deleteLater();
    const QNetworkRequest sent = reply->request();
    if (sent.attribute(AttrOwner).value<quintptr>() != reinterpret_cast<quintptr>(this))
        return;
    const QString ip = sent.attribute(AttrIp).toString();
    const QString row = sent.attribute(AttrRow).toString();
    const bool isApply = sent.attribute(AttrIsApply).toBool();
    const bool retried = sent.attribute(AttrRetried).toBool();
    // An aborted reply is closed; it has nothing to read.
    const QString body = answerText(reply->isOpen() ? reply->readAll() : QByteArray());
    const QString query = reply->url().query();
    // The device chooses the body, and devices echo the request, account and all.
    const QString logged = LogExcerpt::of(body.toUtf8(), { m_account.password, deviceQueryAccount(m_account).password });
    qDebug().noquote() << "API Response:" << ip << logged;

    if (sent.attribute(AttrRun).toInt() != m_run) {
        // The run that asked has ended (the dialog was closed): its answers
        // change nothing and start nothing.
        --m_pending;
        qDebug().noquote() << "Answer of an earlier run dropped:" << ip;
        return;
    }

    if (reply->error() == QNetworkReply::AuthenticationRequiredError) {
        if (!retried && m_manager) {
            QNetworkRequest again = digestRetryRequest(sent, reply, deviceQueryAccount(m_account));
            again.setAttribute(AttrRetried, true);
            BoundedReply::bound(m_manager->get(again), boundMs(isApply), m_maxAnswerBytes);
            return;
        }
        --m_pending;
        answered(row, query, isApply, Result::LoginFailed, QString());
        return;
    }
    --m_pending;
    if (reply->error() != QNetworkReply::NoError) {
        qDebug().noquote() << "**API Error:" << errorName(reply->error()) << logged;
        answered(row, query, isApply, Result::NoAnswer, QString());
        return;
    }
    answered(row, query, isApply, Result::Answered, body);
}
