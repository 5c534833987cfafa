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
    const QByteArray acceptEncoding = QByteArrayLiteral("Accept-Encoding");
    const QByteArray identity = QByteArrayLiteral("identity");
    QNetworkRequest plain(request);
    if (!request.hasRawHeader(acceptEncoding)) {
        plain.setRawHeader(acceptEncoding, identity);
    } else {
        // Replaced in its place: some requests copy a browser's header order,
        // and setting a header moves it to the end. Setting every header
        // again, in order, keeps that order.
        const QList<QByteArray> names = request.rawHeaderList();
        for (const QByteArray &name : names) {
            const bool isEncoding = name.compare(acceptEncoding, Qt::CaseInsensitive) == 0;
            plain.setRawHeader(name, isEncoding ? identity : request.rawHeader(name));
        }
    }
    return QNetworkAccessManager::createRequest(op, plain, outgoingData);
}
