#include "firmware/FwUploadSupport.h"
#include "net/BoundedReply.h"

#include <QAuthenticator>
#include <QDebug>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>

namespace FwUploadSupport {

std::unique_ptr<QFile> openImage(const QString &path, const char *family)
{
    auto file = std::make_unique<QFile>(path);
    if (!file->open(QIODevice::ReadOnly)) {
        qDebug() << family << "Firmware: cannot read the firmware file:" << file->errorString();
        return nullptr;
    }
    return file;
}

void offerAccount(QNetworkReply *reply, QAuthenticator *authenticator, const AppSettings::Account &account)
{
    qDebug() << "Authentication Required:" << reply->url().host();
    authenticator->setUser(account.user);
    authenticator->setPassword(account.password);
}

void abortEvery(QObject *client, std::initializer_list<QNetworkAccessManager *> managers)
{
    for (QNetworkAccessManager *manager : managers) {
        QObject::disconnect(manager, nullptr, client, nullptr);
        const QList<QNetworkReply *> replies = manager->findChildren<QNetworkReply *>();
        for (QNetworkReply *reply : replies)
            QObject::disconnect(reply, nullptr, client, nullptr);
        BoundedReply::abortAll(manager);
    }
}

} // namespace FwUploadSupport
