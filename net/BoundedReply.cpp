#include "net/BoundedReply.h"

#include "net/HttpExchange.h"

#include <QDebug>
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

void boundTransfer(QNetworkReply *reply, int idleTimeoutMs, qint64 maxBodyBytes)
{
    if (!reply)
        return;
    HttpExchange::limitBody(reply, maxBodyBytes);
    auto *timer = new QTimer(reply);
    timer->setSingleShot(true);
    timer->setInterval(idleTimeoutMs);
    QObject::connect(timer, &QTimer::timeout, reply, [reply, idleTimeoutMs] {
        if (reply->isFinished())
            return;
        qDebug() << "HTTP: transfer stood still for" << idleTimeoutMs << "ms with"
                 << HttpExchange::loggableUrl(reply->url());
        reply->abort();
    });
    const auto moved = [timer](qint64, qint64) { timer->start(); };
    QObject::connect(reply, &QNetworkReply::uploadProgress, timer, moved);
    QObject::connect(reply, &QNetworkReply::downloadProgress, timer, moved);
    QObject::connect(reply, &QNetworkReply::finished, timer, &QTimer::stop);
    timer->start();
}

} // namespace BoundedReply
