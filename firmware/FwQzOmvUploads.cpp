// The uploads to the maker's cameras (QZ kernel and server images) and to OMV
// cameras, the judgement of their answers and the reboots that follow.

#include "firmware/FwUpgradeDialog.h"

#include "base/AppSettings.h"
#include "devicelist/DeviceTableRoles.h"
#include "firmware/FwUpdateState.h"
#include "net/BoundedReply.h"
#include "net/HttpExchange.h"
#include "protocol/FirmwareUpload.h"

#include <QAuthenticator>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QHttpMultiPart>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QStandardItem>

#include <memory>

namespace {

// No answer of these cameras comes near this; one that keeps sending is cut
// off instead of filling memory.
constexpr qint64 kMaxAnswerBytes = 1024 * 1024;

const char *const kRunFileType = "fwRunFileType";
const char *const kRunVersion = "fwRunVersion";
const char *const kRunPath = "fwRunPath";

QString portText(const QUrl &url)
{
    return url.port() < 0 ? QString() : QString::number(url.port());
}

bool isPasswordRefusal(QNetworkReply::NetworkError error)
{
    return error == QNetworkReply::ContentAccessDenied || error == QNetworkReply::AuthenticationRequiredError;
}

// The firmware file, opened for reading as the body of one upload. The file
// is never read whole: the form reads it piece by piece as the request goes.
std::unique_ptr<QFile> openImage(const QString &path, const char *family)
{
    auto file = std::make_unique<QFile>(path);
    if (!file->open(QIODevice::ReadOnly)) {
        qDebug() << family << "Firmware: cannot read the firmware file:" << file->errorString();
        return nullptr;
    }
    return file;
}

} // namespace

void FwUpgradeDialog::tagReply(QNetworkReply *reply, const RunFile &run) const
{
    reply->setProperty(kRunFileType, run.type);
    reply->setProperty(kRunVersion, run.version);
    reply->setProperty(kRunPath, run.path);
}

FwUpgradeDialog::RunFile FwUpgradeDialog::runOf(QNetworkReply *reply) const
{
    if (!reply || !reply->property(kRunFileType).isValid())
        return { ueditFwFileEdit->text(), fileType, ulabelFwVersion->text() };
    return { reply->property(kRunPath).toString(), reply->property(kRunFileType).toInt(),
             reply->property(kRunVersion).toString() };
}

void FwUpgradeDialog::UpdateQZFirmware(QString asMac)
{
    if (m_closing || !deviceTable || !deviceTable->contains(asMac))
        return;
    const camInfo info = deviceTable->value(asMac);
    const RunFile run = m_run.type == FwFileType::None ? runOf(nullptr) : m_run;
    const auto image = run.type == FwFileType::ServerRom ? QzFirmwareUpload::Image::Server
                                                         : QzFirmwareUpload::Image::Kernel;

    const QNetworkRequest request =
        QzFirmwareUpload::request(info.ip, info.webPort, image, u_username->text(), u_password->text());
    if (!request.url().isValid()) {
        qDebug() << "QZ Firmware: no usable address or web port for" << asMac;
        complete(info.ip, false, run.type, run.version);
        return;
    }
    std::unique_ptr<QFile> file = openImage(run.path, "QZ");
    if (!file) {
        complete(info.ip, false, run.type, run.version);
        return;
    }
    QHttpMultiPart *form = QzFirmwareUpload::form(image, file.get(), QFileInfo(run.path).fileName());
    file.release()->setParent(form);
    QNetworkReply *reply = uploadManager->post(request, form);
    form->setParent(reply);
    tagReply(reply, run);
    BoundedReply::boundTransfer(reply, AppSettings::httpTimeoutMs(), kMaxAnswerBytes);
}

void FwUpgradeDialog::UpdateOMVFirmware(QString asMac)
{
    if (m_closing)
        return;
    if (!deviceTable || !deviceTable->contains(asMac)) {
        omvPageWaitEnded(asMac);
        return;
    }
    const camInfo info = deviceTable->value(asMac);
    const RunFile run = m_run.type == FwFileType::None ? runOf(nullptr) : m_run;
    const QNetworkRequest pageRequest = OmvFirmwareUpload::pageRequest(info.ip, info.webPort);
    if (!pageRequest.url().isValid()) {
        qDebug() << "OMV Firmware: no usable address or web port for" << asMac;
        complete(info.ip, false, run.type, run.version);
        omvPageWaitEnded(asMac);
        return;
    }

    // The camera takes an upload only after its page has been asked for. The
    // wait ends with the page's first data, or, without an upload, when the
    // page fails or does not come within the time-out.
    QNetworkReply *page = pageManager->get(pageRequest);
    tagReply(page, run);
    BoundedReply::bound(page, AppSettings::httpTimeoutMs(), kMaxAnswerBytes);
    auto ended = std::make_shared<bool>(false);
    const QString ip = info.ip;
    connect(page, &QNetworkReply::readyRead, this, [this, page, ended, asMac] {
        if (*ended)
            return;
        *ended = true;
        sendOmvUpload(asMac, runOf(page));
        omvPageWaitEnded(asMac);
    });
    connect(page, &QNetworkReply::finished, this, [this, page, ended, asMac, ip] {
        if (*ended)
            return;
        *ended = true;
        if (page->error() == QNetworkReply::NoError) {
            sendOmvUpload(asMac, runOf(page));
        } else {
            qDebug() << "OMV Firmware: the camera page failed," << HttpExchange::resultOf(page, false).errorName()
                     << "from" << HttpExchange::loggableUrl(page->url());
            if (isPasswordRefusal(page->error()))
                changedStatus(statusItemByIp.value(ip), FwUpdateState::BadPassword);
            else
                complete(ip, false, runOf(page).type, runOf(page).version);
        }
        omvPageWaitEnded(asMac);
    });
}

void FwUpgradeDialog::sendOmvUpload(const QString &mac, const RunFile &run)
{
    if (m_closing || !deviceTable || !deviceTable->contains(mac))
        return;
    const camInfo info = deviceTable->value(mac);
    const QNetworkRequest request =
        OmvFirmwareUpload::request(info.ip, info.webPort, u_username->text(), u_password->text());
    std::unique_ptr<QFile> file = request.url().isValid() ? openImage(run.path, "OMV") : nullptr;
    if (!file) {
        complete(info.ip, false, run.type, run.version);
        return;
    }
    QHttpMultiPart *form = OmvFirmwareUpload::form(file.get(), QFileInfo(run.path).fileName());
    file.release()->setParent(form);
    QNetworkReply *reply = uploadManager->post(request, form);
    form->setParent(reply);
    tagReply(reply, run);
    BoundedReply::boundTransfer(reply, AppSettings::httpTimeoutMs(), kMaxAnswerBytes);
}

void FwUpgradeDialog::replyFinishedSlot(QNetworkReply *reply)
{
    reply->deleteLater();
    if (m_closing)
        return;
    const QByteArray body = reply->readAll();
    const QUrl url = reply->url();
    const QString address = url.host();
    const RunFile run = runOf(reply);

    if (run.type == FwFileType::KernelRom || run.type == FwFileType::ServerRom) {
        // A refused login or a broken transfer has no such answer either.
        complete(address, QzFirmwareUpload::isUpgradeComplete(body), run.type, run.version);
        return;
    }

    if (OmvFirmwareUpload::isModelChanged(body)) {
        // The camera reboots into the image it has. Some answer their own
        // reboot request the same way, so one reboot per camera and run.
        if (m_modelChangedReboots.contains(address))
            return;
        m_modelChangedReboots.insert(address);
        QNetworkReply *reboot = uploadManager->get(OmvFirmwareUpload::modelChangedRebootRequest(address, portText(url)));
        tagReply(reboot, run);
        BoundedReply::bound(reboot, AppSettings::httpTimeoutMs(), kMaxAnswerBytes);
        return;
    }
    if (url.toString().contains(QLatin1String("reboot")))
        return;
    QStandardItem *cell = statusItemByIp.value(address);
    if (!cell)
        return;
    if (reply->error() != QNetworkReply::NoError) {
        if (isPasswordRefusal(reply->error()))
            changedStatus(cell, FwUpdateState::BadPassword);
        else
            complete(address, false, run.type, run.version);
        return;
    }
    changedStatus(cell, FwUpdateState::Rebooting, 0);
    QNetworkReply *reboot = uploadManager->post(OmvFirmwareUpload::rebootToVersionRequest(address, portText(url)),
                                                OmvFirmwareUpload::rebootToVersionBody());
    tagReply(reboot, run);
    BoundedReply::bound(reboot, AppSettings::httpTimeoutMs(), kMaxAnswerBytes);
}

void FwUpgradeDialog::firmwareReplyReceived(QNetworkReply *reply)
{
    // The page only readies the camera for its upload; its content is of no
    // interest.
    reply->deleteLater();
}

void FwUpgradeDialog::rebootHTTP(QString ip)
{
    if (m_closing)
        return;
    const int colon = ip.lastIndexOf(QLatin1Char(':'));
    const QString address = colon < 0 ? ip : ip.left(colon);
    const QString port = colon < 0 ? QString() : ip.mid(colon + 1);
    const QNetworkRequest request =
        QzFirmwareUpload::rebootRequest(address, port, u_username->text(), u_password->text());
    if (!request.url().isValid()) {
        qDebug() << "QZ Firmware: no usable address or web port for the reboot of" << address;
        return;
    }
    QNetworkReply *reply = rebootManager->post(request, QzFirmwareUpload::rebootBody());
    BoundedReply::bound(reply, AppSettings::httpTimeoutMs(), kMaxAnswerBytes);
    connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
}

void FwUpgradeDialog::provideAuthentication(QNetworkReply *reply, QAuthenticator *authenticator)
{
    if (m_closing)
        return;
    // The plain RN images answer the device's challenge with a Digest header
    // of their own.
    if (runOf(reply).type == FwFileType::RnImg)
        return;
    qDebug() << "Authentication Required:" << reply->url().host();
    authenticator->setUser(u_username->text());
    authenticator->setPassword(u_password->text());
}
