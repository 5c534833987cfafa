/*
 * Sends a kernel or server image in one multipart upload, judges the answer by its body alone, and
 * on success reports the new version and posts a reboot. Control runs from start() through
 * answered() to reboot(); failures found before anything is sent also pass through answered(), so
 * one place decides what a row shows. Uploads and reboots use separate managers, and both kinds of
 * reply are tagged with row and run so that they count as requests under way.
 */
#include "firmware/FwQzUploadClient.h"
#include "net/ReplyTag.h"

#include "base/AppSettings.h"
#include "firmware/FirmwareFile.h"
#include "firmware/FwUpdateState.h"
#include "firmware/FwUploadSupport.h"
#include "net/BoundedReply.h"
#include "net/DeviceNetworkManager.h"
#include "net/RequestKind.h"
#include "protocol/FirmwareUpload.h"

#include <QAuthenticator>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QHttpMultiPart>
#include <QNetworkAccessManager>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QStringList>

#include <memory>

FwQzUploadClient::FwQzUploadClient(FwClientContext context, QObject *parent)
    : QObject(parent)
    , m_context(std::move(context))
    , m_uploads(new DeviceNetworkManager(this))
    , m_reboots(new DeviceNetworkManager(this))
{
    m_uploads->setCookieJar(new QNetworkCookieJar(m_uploads));
    connect(m_uploads, &QNetworkAccessManager::authenticationRequired, this,
            [this](QNetworkReply *reply, QAuthenticator *authenticator) {
                // Only the upload manager gets this handler here; the reboot request is built with
                // the account instead.
                FwUploadSupport::offerAccount(reply, authenticator, m_context.account());
            });
}

FwQzUploadClient::~FwQzUploadClient()
{
    abandon();
}

void FwQzUploadClient::beginRun(int runId)
{
    // Has to be set before start() is called for the run, since answered() drops every result,
    // even a local failure, whose run.id differs.
    m_runId = runId;
}

bool FwQzUploadClient::uploadUnderWay(const QString &mac) const
{
    return FwUploadSupport::imageUploadUnderWay(m_runId, mac, { m_uploads });
}

bool FwQzUploadClient::hasRequestsUnderWay() const
{
    return ReplyTag::runHasRequests(m_runId, { m_uploads, m_reboots });
}

void FwQzUploadClient::start(const camInfo &device, const FwRunFile &run, int rowLimitMs)
{
    // Any type other than ServerRom is sent as a kernel image.
    const auto image =
        run.type == FwFileType::ServerRom ? QzFirmwareUpload::Image::Server : QzFirmwareUpload::Image::Kernel;
    const AppSettings::Account account = m_context.account();
    const QNetworkRequest request =
        QzFirmwareUpload::request(device.ip, device.webPort, image, account.user, account.password);
    if (!request.url().isValid()) {
        qDebug() << "QZ Firmware: no usable address or web port for" << device.mac;
        // No request exists yet, so the row fails without a requestEnded.
        answered(device.mac, false, device, run);
        return;
    }
    std::unique_ptr<QFile> file = FwUploadSupport::openImage(run.path, "QZ");
    if (!file) {
        answered(device.mac, false, device, run);
        return;
    }
    QHttpMultiPart *form = QzFirmwareUpload::form(image, file.get(), QFileInfo(run.path).fileName());
    // The form takes over the file and the reply takes over the form, so the deleteLater() in the
    // finished handler releases all three together.
    file.release()->setParent(form);
    QNetworkReply *reply = m_uploads->post(request, form);
    form->setParent(reply);
    ReplyTag::tagRow(reply, device.mac, run.id);
    BoundedReply::boundTransfer(reply, FwUploadSupport::uploadLimits(rowLimitMs));
    // device and run are captured by value because the caller's references may be gone when the
    // answer arrives.
    connect(reply, &QNetworkReply::finished, this, [this, reply, device, run] {
        reply->deleteLater();
        // A refused login or a broken transfer has no such answer either.
        answered(ReplyTag::rowOf(reply), QzFirmwareUpload::isUpgradeComplete(reply->readAll()), device, run);
        emit requestEnded();
    });
}

void FwQzUploadClient::answered(const QString &mac, bool taken, const camInfo &device, const FwRunFile &run)
{
    // An answer to an earlier press is not this run's row's, and must not
    // send a reboot to a camera that may be taking this run's image.
    if (run.id != m_runId || m_context.rowState(mac) < 0)
        return;
    if (!taken) {
        emit stateChanged(mac, FwUpdateState::Failed, -1);
        return;
    }
    emit stateChanged(mac, FwUpdateState::Rebooting, 0);
    // The cell holds the kernel's version on its first line and the
    // server's on its second; only the image's own line changes.
    const QStringList lines = m_context.versionText(mac).split(QLatin1Char('\n'));
    // With "Kernel: 1.0" above "Server: 2.0", a kernel image 1.1 gives "Kernel: 1.1" above the old
    // server line, and a server image 2.1 keeps the kernel line and replaces the second. value()
    // yields an empty text for a line the cell lacks, where indexing would go out of range.
    emit versionChanged(mac, run.type == FwFileType::KernelRom
                                 ? QStringLiteral("Kernel: ") + run.version + QLatin1Char('\n') + lines.value(1)
                                 : lines.value(0) + QStringLiteral("\nServer: ") + run.version);
    // Uses the address captured at the start, so the reboot goes to the camera that took the
    // image.
    reboot(mac, device.ip, device.webPort);
}

void FwQzUploadClient::reboot(const QString &mac, const QString &ip, const QString &webPort)
{
    const AppSettings::Account account = m_context.account();
    const QNetworkRequest request = QzFirmwareUpload::rebootRequest(ip, webPort, account.user, account.password);
    if (!request.url().isValid()) {
        qDebug() << "QZ Firmware: no usable address or web port for the reboot of" << ip;
        return;
    }
    QNetworkReply *reply = m_reboots->post(request, QzFirmwareUpload::rebootBody());
    // m_runId equals the upload's run id here, as answered() has just checked it.
    ReplyTag::tagRow(reply, mac, m_runId);
    // The camera may set about restarting before it answers.
    BoundedReply::bound(reply, answerBoundMs(RequestKind::Change), FwUploadSupport::MaxAnswerBytes);
    // The answer is not examined: whether the reboot is confirmed, fails or times out, the row
    // keeps the state already reported and only the end of the request is signalled.
    connect(reply, &QNetworkReply::finished, this, [this, reply] {
        reply->deleteLater();
        emit requestEnded();
    });
}

void FwQzUploadClient::abandon()
{
    FwUploadSupport::abortEvery(this, { m_uploads, m_reboots });
}
