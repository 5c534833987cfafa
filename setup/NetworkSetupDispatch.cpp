#include "setup/NetworkSetupDispatch.h"

#include "base/AppSettings.h"
#include "base/DeviceFamily.h"
#include "base/ProcessState.h"
#include "devicelist/DialogConventions.h"
#include "devicelist/UDiscoverForm.h"
#include "net/DeviceUrl.h"
#include "platform/PlatformServices.h"
#include "protocol/QzSequence.h"
#include "setup/camera/CellinxSettingDialog.h"
#include "setup/camera/EtroNetworkSetup.h"
#include "setup/camera/HitronNetworkSetup.h"
#include "setup/camera/NetworkSetup.h"
#include "setup/camera/qzNetworkSetup.h"
#include "setup/camera/rnNetworkSetup.h"
#include "setup/camera/tvtNetworkSetup.h"
#include "setup/storage/GlintNetwork.h"
#include "setup/storage/MoltNetworkSetup.h"
#include "setup/storage/iSCSINetworkSetup.h"

#include <QDebug>
#include <QMessageBox>

namespace NetworkSetupDispatch {

namespace {

// Every dialog: no parent, the shared window flags, filled once, run
// modally and destroyed when this returns.
template<typename Dialog, typename... Fill>
void run(Dialog &dialog, Fill &&...fill)
{
    DialogConventions::stripTitleBarButtons(&dialog);
    dialog.fillData(std::forward<Fill>(fill)...);
    dialog.exec();
}

// The storage appliances need a gigabit link; the appliance reports its link.
void storageSetup(UDiscoverForm *page, const camInfo &info, const QString &slowLinkWarning)
{
    if (info.linkState == 0) {
        MoltNetworkSetup dialog(nullptr);
        QObject::connect(&dialog, &MoltNetworkSetup::search, page, &UDiscoverForm::clickedSearch);
        run(dialog, info);
        return;
    }
    if (info.linkState == 2) {
        DialogConventions::Box box;
        box.icon = QMessageBox::Warning;
        box.text = slowLinkWarning;
        DialogConventions::showModal(nullptr, box);
    }
}

void openOstrelPage(const camInfo &info)
{
    const QString model = AppSettings::onvifOstrelModel();
    const QUrl url = ostrelPage(info, model);
    if (!url.isValid()) {
        qDebug() << "OSTREL: no web page for" << info.ip << info.webPort << info.ipVersion;
        return;
    }
    // The maker's camera opens in the default browser, other OSTREL devices
    // in the browser of the web-page convention.
    if (!model.isEmpty() && info.model.contains(model))
        PlatformServices::instance().openInDefaultBrowser(url);
    else
        PlatformServices::instance().openInBrowser(url);
}

void noSetup(UDiscoverForm *page, const QString &family)
{
    qDebug() << "Cannot setup network:" << family;
    QMessageBox::information(page, QStringLiteral("IP Configuration"),
                             QStringLiteral("This Site cannot set up IP Configuration."), QMessageBox::Ok);
}

} // namespace

QUrl ostrelPage(const camInfo &info, const QString &ostrelModel)
{
    if (!ostrelModel.isEmpty() && info.model.contains(ostrelModel)) {
        const QString port = QStringLiteral("10080");
        if (info.ipVersion == QLatin1String("IPV4"))
            return DeviceUrl::http(info.ip, port, QString());
        if (info.ipVersion == QLatin1String("IPV6"))
            return DeviceUrl::httpIpv6(info.ip, port);
        return QUrl();
    }
    return DeviceUrl::http(info.ip, info.webPort, QString());
}

void open(UDiscoverForm *page, const QString &mac)
{
    const QHash<QString, camInfo> *devices = page->deviceTable();
    if (!devices || !devices->contains(mac)) {
        qDebug() << "Not found camInfo with mac:" << mac;
        return;
    }
    // The dialog works on its own copy: a scan meanwhile cannot change it.
    const camInfo info = devices->value(mac);

    using DeviceFamily::Family;
    // The dispatch tells the encoder-protocol devices by the beginning of the
    // MAC text, in any letter case.
    switch (DeviceFamily::ofByMacStart(info)) {
    case Family::Qz: {
        qzNetworkSetup dialog(nullptr, page->enginePacketSequence ? page->enginePacketSequence->current() : 0);
        QObject::connect(&dialog, &qzNetworkSetup::incrementsequence, page, &UDiscoverForm::incrementQZSequence);
        run(dialog, info);
        break;
    }
    case Family::Glint: {
        GlintNetwork dialog(nullptr);
        run(dialog, info, commonUsername, commonPassword);
        break;
    }
    case Family::RnEncoder: {
        // The dialog keeps a pointer to the record while it runs.
        camInfo record = info;
        CellinxSettingDialog dialog(nullptr);
        run(dialog, &record);
        break;
    }
    case Family::Rn: {
        rnNetworkSetup dialog(nullptr);
        run(dialog, info);
        break;
    }
    case Family::Molt:
        storageSetup(page, info, QStringLiteral("Halvard NAS requires minimum 1Gbps network connection.\n"
                                                "Please connect to 1Gbps network to continue the configuration."));
        break;
    case Family::Mini:
        storageSetup(page, info, QStringLiteral("Halvard MINI requires minimum 1Gbps network connection.\n"
                                                "Please connect to 1Gbps network to continue the configuration."));
        break;
    case Family::Iscsi: {
        // The rack appliance's dialog opens whatever its link.
        iSCSINetworkSetup dialog(nullptr);
        QObject::connect(&dialog, &iSCSINetworkSetup::search, page, &UDiscoverForm::clickedSearch);
        run(dialog, info);
        break;
    }
    case Family::Omv: {
        NetworkSetup dialog(nullptr);
        run(dialog, info, info.version);
        break;
    }
    case Family::Etro: {
        // The page's pair: an account typed in one ETRO dialog serves the
        // later ones.
        EtroNetworkSetup dialog(nullptr);
        run(dialog, info, &page->etroDefaultUser, &page->etroDefaultPassword);
        break;
    }
    case Family::Ostrel:
        openOstrelPage(info);
        break;
    case Family::Hitron: {
        HitronNetworkSetup dialog(nullptr);
        run(dialog, info);
        break;
    }
    case Family::Tvt:
    case Family::Tonmind:
    case Family::Truen: {
        camInfo record = info;
        tvtNetworkSetup dialog(nullptr);
        run(dialog, &record);
        break;
    }
    case Family::Onvif:
    case Family::Unknown:
        noSetup(page, info.type);
        break;
    }
}

} // namespace NetworkSetupDispatch
