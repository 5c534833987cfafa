#include "net/BoundedReply.h"

#include "net/HttpExchange.h"

#include <QDebug>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>

namespace BoundedReply {

void bound(QNetworkReply *reply, int timeoutMs, qint64 maxBodyBytes)
{
    if (!reply)
        return;
    HttpExchange::limitBody(reply, maxBodyBytes);
    auto *timer = new QTimer(reply);
    timer->setSingleShot(true);
    QObject::connect(timer, &QTimer::timeout, reply, [reply, timeoutMs] {
        if (reply->isFinished())
            return;
        qDebug() << "HTTP: no reply within" << timeoutMs << "ms from" << HttpExchange::loggableUrl(reply->url());
        reply->abort();
    });
    QObject::connect(reply, &QNetworkReply::finished, timer, &QTimer::stop);
    timer->start(timeoutMs);
}

void boundTransfer(QNetworkReply *reply, int idleTimeoutMs, int deadlineMs, qint64 maxBodyBytes)
{
    if (!reply)
        return;
    HttpExchange::limitBody(reply, maxBodyBytes);

    auto *idle = new QTimer(reply);
    idle->setSingleShot(true);
    idle->setInterval(idleTimeoutMs);
    QObject::connect(idle, &QTimer::timeout, reply, [reply, idleTimeoutMs] {
        if (reply->isFinished())
            return;
        qDebug() << "HTTP: transfer stood still for" << idleTimeoutMs << "ms with"
                 << HttpExchange::loggableUrl(reply->url());
        reply->abort();
    });
    // Only the sending is watched for standing still: after the last byte
    // the device is busy with what it received.
    QObject::connect(reply, &QNetworkReply::uploadProgress, idle, [idle](qint64 sent, qint64 total) {
        if (total > 0 && sent >= total)
            idle->stop();
        else
            idle->start();
    });
    QObject::connect(reply, &QNetworkReply::finished, idle, &QTimer::stop);
    idle->start();

    auto *deadline = new QTimer(reply);
    deadline->setSingleShot(true);
    QObject::connect(deadline, &QTimer::timeout, reply, [reply, deadlineMs] {
        if (reply->isFinished())
            return;
        qDebug() << "HTTP: exchange not ended within" << deadlineMs << "ms with"
                 << HttpExchange::loggableUrl(reply->url());
        reply->abort();
    });
    QObject::connect(reply, &QNetworkReply::finished, deadline, &QTimer::stop);
    deadline->start(deadlineMs);
}

void abortAll(QNetworkAccessManager *manager)
{
    const auto replies = manager->findChildren<QNetworkReply *>();
    for (QNetworkReply *reply : replies) {
        if (!reply->isFinished())
            reply->abort();
    }
}

} // namespace BoundedReply
