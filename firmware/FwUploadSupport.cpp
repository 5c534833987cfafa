#include "firmware/FwUploadSupport.h"
#include "net/BoundedReply.h"

#include <QAuthenticator>
#include <QDebug>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>

namespace FwUploadSupport {

namespace {

const char *const kRowMac = "fwRowMac";
const char *const kRunId = "fwRunId";

} // namespace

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

void tagRow(QNetworkReply *reply, const QString &mac, int runId)
{
    reply->setProperty(kRowMac, mac);
    reply->setProperty(kRunId, runId);
}

QString rowOf(QNetworkReply *reply)
{
    return reply ? reply->property(kRowMac).toString() : QString();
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

int runOf(QNetworkReply *reply)
{
    bool ok = false;
    const int id = reply ? reply->property(kRunId).toInt(&ok) : 0;
    return ok ? id : -1;
}

} // namespace FwUploadSupport
