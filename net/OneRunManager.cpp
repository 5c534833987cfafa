#include "net/OneRunManager.h"

#include "net/BoundedReply.h"

#include <QNetworkReply>
#include <QNetworkRequest>

OneRunManager::OneRunManager(int timeoutMs, qint64 maxBodyBytes)
    : DeviceNetworkManager(nullptr)
    , m_timeoutMs(timeoutMs)
    , m_maxBodyBytes(maxBodyBytes)
{
}

QNetworkReply *OneRunManager::send(const QNetworkRequest &request)
{
    QNetworkReply *reply = get(request);
    BoundedReply::bound(reply, m_timeoutMs, m_maxBodyBytes);
    ++m_outstanding;
    connect(reply, &QNetworkReply::finished, this, [this, reply] {
        reply->deleteLater();
        --m_outstanding;
        emit replyEnded();
        releaseWhenDone();
    });
    return reply;
}

void OneRunManager::close()
{
    m_closed = true;
    releaseWhenDone();
}

void OneRunManager::drop()
{
    // Nobody is to hear from these replies any more.
    disconnect(this, &QNetworkAccessManager::finished, nullptr, nullptr);
    disconnect(this, &QNetworkAccessManager::authenticationRequired, nullptr, nullptr);
    disconnect(this, &OneRunManager::replyEnded, nullptr, nullptr);
    m_closed = true;
    // Nothing of the run may stay on the wire once its owner has given it up.
    BoundedReply::abortAll(this);
    deleteLater();
}

void OneRunManager::releaseWhenDone()
{
    if (m_closed && m_outstanding == 0)
        deleteLater();
}
