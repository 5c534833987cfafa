/*
 * Posts the detail requests for a table of devices and reports the answers as signals. Each reply
 * is stamped with its batch number, and its finished signal leads through one of four slots to
 * takeReply, which drops failed replies and those of another batch. stop raises the number and
 * aborts what is on its way; requestDetails starts with it, so answers to an earlier call are not
 * reported.
 */
#include "devicelist/EncoderDetailsFetcher.h"

#include "net/BoundedReply.h"
#include "devicelist/EncoderDetails.h"
#include "base/AppSettings.h"
#include "net/DeviceNetworkManager.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>

using namespace EncoderDetails;

namespace {
const char *const kBatchProperty = "detailsBatch";
} // namespace

EncoderDetailsFetcher::EncoderDetailsFetcher(QObject *parent)
    : QObject(parent)
    , m_detailsManager(new DeviceNetworkManager(this))
{
}

void EncoderDetailsFetcher::stop()
{
    // A new number first: the aborts below finish replies of no batch.
    ++m_batch;
    BoundedReply::abortAll(m_detailsManager);
}

void EncoderDetailsFetcher::requestDetails(DeviceTable devices)
{
    stop();
    const AppSettings::Account account = AppSettings::defaultCameraAccount();
    const int timeoutMs = AppSettings::httpTimeoutMs();
    // Requests are posted in one pass without waiting for answers, so replies can finish in any
    // order. Devices for which requestsFor returns an empty list are passed over.
    for (const camInfo &info : qAsConst(devices)) {
        const QList<Request> requests = requestsFor(info, account);
        for (const Request &request : requests) {
            QNetworkReply *reply = m_detailsManager->post(request.request, request.body);
            reply->setProperty(kBatchProperty, m_batch);
            BoundedReply::bound(reply, timeoutMs, MaxBodyBytes);
            void (EncoderDetailsFetcher::*slot)(QNetworkReply *) = nullptr;
            switch (request.detail) {
            case FirmwareVersion:
                slot = &EncoderDetailsFetcher::replyCellinxFw;
                break;
            case SubnetMask:
                slot = &EncoderDetailsFetcher::replyCellinxMask;
                break;
            case Gateway:
                slot = &EncoderDetailsFetcher::replyCellinxGateway;
                break;
            case Dns:
                slot = &EncoderDetailsFetcher::replyCellinxDns;
                break;
            }
            // finished does not pass the reply, so the lambda carries it along with the slot. With
            // this as the context object, the lambda is not called once the fetcher is gone.
            connect(reply, &QNetworkReply::finished, this, [this, reply, slot] { (this->*slot)(reply); });
        }
    }
}

void EncoderDetailsFetcher::replyCellinxFw(QNetworkReply *reply)
{
    takeReply(FirmwareVersion, reply);
}

void EncoderDetailsFetcher::replyCellinxMask(QNetworkReply *reply)
{
    takeReply(SubnetMask, reply);
}

void EncoderDetailsFetcher::replyCellinxGateway(QNetworkReply *reply)
{
    takeReply(Gateway, reply);
}

void EncoderDetailsFetcher::replyCellinxDns(QNetworkReply *reply)
{
    takeReply(Dns, reply);
}

void EncoderDetailsFetcher::takeReply(int detail, QNetworkReply *reply)
{
    // Deferred because this runs inside the reply's own signal, and placed before the checks so
    // that dropped replies are freed too.
    reply->deleteLater();
    // After stop raises m_batch from 4 to 5, a reply stamped 4 ends here. A reply aborted by its
    // time or size limit carries an error and ends here as well.
    if (reply->property(kBatchProperty).toULongLong() != m_batch || reply->error() != QNetworkReply::NoError)
        return;
    const QString host = reply->url().host();
    if (host.isEmpty())
        return;
    emit detailArrived(detail, host, valueFromBody(Detail(detail), reply->readAll()));
}
