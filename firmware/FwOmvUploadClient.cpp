/*
 * Upgrades a camera through a chain of requests: the page is fetched, its first data or clean end
 * triggers the image upload, and the upload's answer triggers a reboot. Pages go through one
 * network manager, uploads and reboots through the other. Each reply is tagged with the row's MAC
 * and the run's id, and the handlers compare that id with m_runId before they touch a row. Upload
 * and reboot answers both arrive in answered(), which tells them apart by body and URL.
 */
#include "firmware/FwOmvUploadClient.h"
#include "net/ReplyTag.h"

#include "base/AppSettings.h"
#include "firmware/FwUpdateState.h"
#include "firmware/FwUploadSupport.h"
#include "net/BoundedReply.h"
#include "net/DeviceNetworkManager.h"
#include "net/RequestKind.h"
#include "net/HttpExchange.h"
#include "protocol/FirmwareUpload.h"

#include <QAuthenticator>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QHttpMultiPart>
#include <QNetworkAccessManager>
#include <QNetworkCookieJar>
#include <QNetworkReply>

#include <memory>

namespace {

// QUrl::port() gives -1 when the URL names no port; that becomes an empty text here, so "-1" never
// gets into a reboot address.
QString portText(const QUrl &url)
{
    return url.port() < 0 ? QString() : QString::number(url.port());
}

// Qt reports HTTP 403 as ContentAccessDenied and HTTP 401 as AuthenticationRequiredError; both
// count as a wrong password, other errors as a plain failure.
bool isPasswordRefusal(QNetworkReply::NetworkError error)
{
    return error == QNetworkReply::ContentAccessDenied || error == QNetworkReply::AuthenticationRequiredError;
}

} // namespace

FwOmvUploadClient::FwOmvUploadClient(FwClientContext context, QObject *parent)
    : QObject(parent)
    , m_context(std::move(context))
    , m_pages(new DeviceNetworkManager(this))
    , m_uploads(new DeviceNetworkManager(this))
{
    // With a jar of its own, this manager does not send cookies that the page requests received.
    // The manager takes ownership of the jar.
    m_uploads->setCookieJar(new QNetworkCookieJar(m_uploads));
    for (QNetworkAccessManager *manager : { m_pages, m_uploads }) {
        connect(manager, &QNetworkAccessManager::authenticationRequired, this,
                [this](QNetworkReply *reply, QAuthenticator *authenticator) {
                    // The account is fetched inside the handler, so a challenge late in a run is
                    // answered with what is typed then.
                    FwUploadSupport::offerAccount(reply, authenticator, m_context.account());
                });
    }
}

FwOmvUploadClient::~FwOmvUploadClient()
{
    // Ends the requests while m_context and m_runId still exist; the reply handlers use both.
    abandon();
}

void FwOmvUploadClient::beginRun(int runId)
{
    // Has to be set before start() is called for the run: when run.id differs from m_runId, the
    // page handlers send no upload and emit no pageWaitEnded, so the next row would not be
    // released.
    m_runId = runId;
    m_modelChangedReboots.clear();
}

bool FwOmvUploadClient::uploadUnderWay(const QString &mac) const
{
    return FwUploadSupport::imageUploadUnderWay(m_runId, mac, { m_uploads });
}

bool FwOmvUploadClient::hasRequestsUnderWay() const
{
    return ReplyTag::runHasRequests(m_runId, { m_pages, m_uploads });
}

void FwOmvUploadClient::start(const camInfo &device, const FwRunFile &run, int rowLimitMs)
{
    const QString mac = device.mac;
    const QNetworkRequest pageRequest = OmvFirmwareUpload::pageRequest(device.ip, device.webPort);
    if (!pageRequest.url().isValid()) {
        qDebug() << "OMV Firmware: no usable address or web port for" << mac;
        // Nothing was sent, so no requestEnded follows; pageWaitEnded still has to come, or the
        // rows behind this one would keep waiting.
        emit stateChanged(mac, FwUpdateState::Failed, -1);
        emit pageWaitEnded(mac);
        return;
    }

    // The wait ends with the page's first data, or, without an upload, when
    // the page fails or does not come within the time-out. Its content is
    // of no interest.
    QNetworkReply *page = m_pages->get(pageRequest);
    ReplyTag::tagRow(page, mac, run.id);
    BoundedReply::bound(page, answerBoundMs(RequestKind::Read), FwUploadSupport::MaxAnswerBytes);
    // readyRead can fire several times and finished comes after it. The flag lets only the first
    // of them act, so a page leads to one upload at most. It is shared because both handlers
    // outlive this call.
    auto ended = std::make_shared<bool>(false);
    connect(page, &QNetworkReply::readyRead, this, [this, ended, device, run, rowLimitMs] {
        if (*ended || run.id != m_runId)
            return;
        *ended = true;
        // The upload is posted, or its failure reported, before pageWaitEnded lets the next row
        // start.
        sendUpload(device, run, rowLimitMs);
        emit pageWaitEnded(device.mac);
    });
    connect(page, &QNetworkReply::finished, this, [this, page, ended, device, run, rowLimitMs] {
        page->deleteLater();
        // When readyRead has already done the work, or a newer run has begun, the end of the page
        // is still reported as an ended request but changes no row.
        if (*ended || run.id != m_runId) {
            emit requestEnded();
            return;
        }
        *ended = true;
        // Reached without a readyRead when the page ends cleanly with an empty body; that counts
        // as the page having been asked for, so the upload goes.
        if (page->error() == QNetworkReply::NoError) {
            sendUpload(device, run, rowLimitMs);
        } else {
            qDebug() << "OMV Firmware: the camera page failed," << HttpExchange::resultOf(page, false).errorName()
                     << "from" << HttpExchange::loggableUrl(page->url());
            emit stateChanged(device.mac, isPasswordRefusal(page->error()) ? FwUpdateState::BadPassword
                                                                           : FwUpdateState::Failed,
                              -1);
        }
        emit pageWaitEnded(device.mac);
        emit requestEnded();
    });
}

void FwOmvUploadClient::sendUpload(const camInfo &device, const FwRunFile &run, int rowLimitMs)
{
    const AppSettings::Account account = m_context.account();
    const QNetworkRequest request = OmvFirmwareUpload::request(device.ip, device.webPort, account.user, account.password);
    // An unusable address leaves the pointer null just as an unreadable file does, so both take
    // the same exit below.
    std::unique_ptr<QFile> file = request.url().isValid() ? FwUploadSupport::openImage(run.path, "OMV") : nullptr;
    if (!file) {
        emit stateChanged(device.mac, FwUpdateState::Failed, -1);
        return;
    }
    QHttpMultiPart *form = OmvFirmwareUpload::form(file.get(), QFileInfo(run.path).fileName());
    // Ownership passes from the unique_ptr to the form and, once post() has returned a reply, from
    // the form to that reply. Deleting the reply then frees all three, and the file stays open as
    // long as the request may read it.
    file.release()->setParent(form);
    QNetworkReply *reply = m_uploads->post(request, form);
    form->setParent(reply);
    ReplyTag::tagRow(reply, device.mac, run.id);
    BoundedReply::boundTransfer(reply, FwUploadSupport::uploadLimits(rowLimitMs));
    connect(reply, &QNetworkReply::finished, this, [this, reply] {
        answered(reply);
        emit requestEnded();
    });
}

void FwOmvUploadClient::answered(QNetworkReply *reply)
{
    reply->deleteLater();
    // An answer to an earlier press neither changes a row nor sends a
    // reboot to a camera that may be taking the later press's image.
    if (ReplyTag::runOf(reply) != m_runId)
        return;
    const QByteArray body = reply->readAll();
    const QUrl url = reply->url();
    const QString address = url.host();
    // The row that sent it: the address alone may be shared.
    const QString mac = ReplyTag::rowOf(reply);

    // Tested before the reply's error, so this answer counts even when it comes with an HTTP error
    // status. The branch reports no state for the row.
    if (OmvFirmwareUpload::isModelChanged(body)) {
        // The camera reboots into the image it has. Some answer their own
        // reboot request the same way, so one reboot per camera and run.
        if (m_modelChangedReboots.contains(mac))
            return;
        m_modelChangedReboots.insert(mac);
        QNetworkReply *reboot = m_uploads->get(OmvFirmwareUpload::modelChangedRebootRequest(address, portText(url)));
        ReplyTag::tagRow(reboot, mac, m_runId);
        BoundedReply::bound(reboot, answerBoundMs(RequestKind::Change), FwUploadSupport::MaxAnswerBytes);
        connect(reboot, &QNetworkReply::finished, this, [this, reboot] {
            answered(reboot);
            emit requestEnded();
        });
        return;
    }
    // Ends the chain: without this return, a reboot's answer would be taken for a finished upload
    // and send another reboot, and a connection lost in the restart would mark the row as failed.
    if (url.toString().contains(QLatin1String("reboot")))
        return;
    if (m_context.rowState(mac) < 0)
        return;
    if (reply->error() != QNetworkReply::NoError) {
        emit stateChanged(mac, isPasswordRefusal(reply->error()) ? FwUpdateState::BadPassword : FwUpdateState::Failed,
                          -1);
        return;
    }
    emit stateChanged(mac, FwUpdateState::Rebooting, 0);
    // The reply is handed back to answered() when it finishes, which is why it carries the same
    // row and run tags as the upload.
    QNetworkReply *reboot = m_uploads->post(OmvFirmwareUpload::rebootToVersionRequest(address, portText(url)),
                                            OmvFirmwareUpload::rebootToVersionBody());
    ReplyTag::tagRow(reboot, mac, m_runId);
    // The camera may set about restarting before it answers.
    BoundedReply::bound(reboot, answerBoundMs(RequestKind::Change), FwUploadSupport::MaxAnswerBytes);
    connect(reboot, &QNetworkReply::finished, this, [this, reboot] {
        answered(reboot);
        emit requestEnded();
    });
}

void FwOmvUploadClient::abandon()
{
    FwUploadSupport::abortEvery(this, { m_pages, m_uploads });
}
