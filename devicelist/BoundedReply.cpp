/*
 * Aborts a network reply when its body grows past a byte limit or when it is still unfinished at a
 * deadline. bound sets up both limits, the first through limitBody. Timer and connections belong
 * to the reply and go when it is deleted.
 */
#include "BoundedReply.h"

#include "net/HttpExchange.h"

#include <QDebug>
#include <QNetworkReply>
#include <QTimer>

namespace BoundedReply {

void limitBody(QNetworkReply *reply, qint64 maxBodyBytes)
{
    if (!reply)
        return;
    // A body of exactly maxBodyBytes passes: with a limit of 65536, a count of 65537 aborts.
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [reply, maxBodyBytes](qint64 received, qint64) {
        if (received <= maxBodyBytes || reply->isFinished())
            return;
        qDebug() << "HTTP: reply body larger than" << maxBodyBytes << "bytes from"
                 << HttpExchange::loggableUrl(reply->url());
        reply->abort();
    });
}

void bound(QNetworkReply *reply, int timeoutMs, qint64 maxBodyBytes)
{
    if (!reply)
        return;
    limitBody(reply, maxBodyBytes);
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

} // namespace BoundedReply
