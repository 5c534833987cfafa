#include "firmware/FwUploadSupport.h"

#include "firmware/FirmwareSettings.h"
#include "net/BoundedReply.h"
#include "net/ReplyTag.h"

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

BoundedReply::TransferLimits uploadLimits(int rowLimitMs)
{
    BoundedReply::TransferLimits limits;
    limits.stallWindowMs = FirmwareSettings::uploadStallWindowMs();
    limits.stallMinBytes = FirmwareSettings::uploadStallMinBytes();
    limits.answerWithinMs = rowLimitMs;
    limits.maxBodyBytes = MaxAnswerBytes;
    return limits;
}

namespace {

template<typename Wanted>
bool anyUnfinished(std::initializer_list<const QNetworkAccessManager *> managers, Wanted wanted)
{
    for (const QNetworkAccessManager *manager : managers) {
        const QList<QNetworkReply *> replies = manager->findChildren<QNetworkReply *>();
        for (const QNetworkReply *reply : replies) {
            if (!reply->isFinished() && wanted(reply))
                return true;
        }
    }
    return false;
}

} // namespace

bool runHasRequests(int run, std::initializer_list<const QNetworkAccessManager *> managers)
{
    return anyUnfinished(managers, [run](const QNetworkReply *reply) { return ReplyTag::runOf(reply) == run; });
}

bool imageUploadUnderWay(int run, const QString &mac, std::initializer_list<const QNetworkAccessManager *> managers)
{
    return anyUnfinished(managers, [run, &mac](const QNetworkReply *reply) {
        return ReplyTag::runOf(reply) == run && ReplyTag::rowOf(reply) == mac && BoundedReply::isTransfer(reply);
    });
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
