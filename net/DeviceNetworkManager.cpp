#include "net/DeviceNetworkManager.h"

#include <QNetworkReply>
#include <QNetworkRequest>

DeviceNetworkManager::DeviceNetworkManager(QObject *parent)
    : QNetworkAccessManager(parent)
{
}

bool DeviceNetworkManager::bodyEncoded(const QNetworkReply *reply)
{
    if (!reply)
        return false;
    const QByteArray encoding = reply->rawHeader(QByteArrayLiteral("Content-Encoding")).trimmed();
    return !encoding.isEmpty() && encoding.compare(QByteArrayLiteral("identity"), Qt::CaseInsensitive) != 0;
}

QNetworkReply *DeviceNetworkManager::createRequest(Operation op, const QNetworkRequest &request,
                                                   QIODevice *outgoingData)
{
    QNetworkRequest plain(request);
    plain.setRawHeader(QByteArrayLiteral("Accept-Encoding"), QByteArrayLiteral("identity"));
    return QNetworkAccessManager::createRequest(op, plain, outgoingData);
}
