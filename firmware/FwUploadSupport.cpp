/*
 * Shared steps of an image upload over HTTP: opening the file, answering a demand for the account,
 * setting the bounds, finding a row's upload again and ending everything. Nothing is remembered
 * here. An upload is recognised by what its reply carries, the run and row of its tag and the mark
 * boundTransfer sets, so one that lacks either is not found.
 */
#include "firmware/FwUploadSupport.h"

#include "firmware/FirmwareSettings.h"
#include "net/BoundedReply.h"
#include "net/ReplyTag.h"

#include <QAuthenticator>
#include <QDebug>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <algorithm>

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
    // Counts only from the last byte: with 300000, an image that flows for ten minutes is not cut
    // off, and its answer then has five more. maxPasses keeps its default of 4.
    limits.answerWithinMs = rowLimitMs;
    limits.maxBodyBytes = MaxAnswerBytes;
    return limits;
}

const QNetworkReply *imageUpload(int run, const QString &mac,
                                 std::initializer_list<const QNetworkAccessManager *> managers)
{
    const QList<const QNetworkReply *> replies = ReplyTag::unfinished(run, managers);
    // The MAC alone could match a short request of the same row; the transfer mark tells the image
    // apart.
    const auto upload = std::find_if(replies.begin(), replies.end(), [&mac](const QNetworkReply *reply) {
        return ReplyTag::rowOf(reply) == mac && BoundedReply::isTransfer(reply);
    });
    return upload == replies.end() ? nullptr : *upload;
}

bool imageUploadUnderWay(int run, const QString &mac, std::initializer_list<const QNetworkAccessManager *> managers)
{
    return imageUpload(run, mac, managers) != nullptr;
}

void abortEvery(QObject *client, std::initializer_list<QNetworkAccessManager *> managers)
{
    for (QNetworkAccessManager *manager : managers) {
        // An abort reports finished through the reply and through the manager, so both links to
        // client must go first. Other receivers stay connected, so an upload's watch still stops
        // its timers. The manager remains cut off from client afterwards.
        QObject::disconnect(manager, nullptr, client, nullptr);
        const QList<QNetworkReply *> replies = manager->findChildren<QNetworkReply *>();
        for (QNetworkReply *reply : replies)
            QObject::disconnect(reply, nullptr, client, nullptr);
        BoundedReply::abortAll(manager);
    }
}

} // namespace FwUploadSupport
