/*
 * Stops a setup dialog from acting on a reported address or port it cannot use, and shows the user
 * the reason in a modal box. The address is judged before the port, so one call shows at most one
 * warning, and the caller needs only to test the returned URL.
 */
#include "setup/SetupChecks.h"

#include "base/ImproperSettings.h"
#include "devicelist/DialogConventions.h"
#include "net/DeviceUrl.h"

#include <QCoreApplication>

namespace SetupChecks {

QUrl webPageOrWarn(const QString &address, const QString &port)
{
    if (!ImproperSettings::isIpv4(address)) {
        ImproperSettings failed;
        failed.requireAddress(ImproperSettings::ConfiguredIp, address);
        DialogConventions::showImproperSettings(failed);
        return QUrl();
    }
    // The address has passed by now, so an invalid URL is put down to the port and the warning
    // quotes it.
    const QUrl url = DeviceUrl::webPage(address, port);
    if (!url.isValid()) {
        DialogConventions::Box box;
        box.icon = QMessageBox::Warning;
        box.text = QCoreApplication::translate("SetupChecks",
                                               "The camera reported the web port \"%1\", which is not a port number.")
                       .arg(port);
        DialogConventions::showModal(nullptr, box);
    }
    return url;
}

void showNoMacAddress()
{
    DialogConventions::Box box;
    box.icon = QMessageBox::Warning;
    box.text = QCoreApplication::translate("SetupChecks",
                                           "The camera's record holds no MAC address or discovery reply, so no "
                                           "command can be addressed to it.\nScan again, then retry.");
    DialogConventions::showModal(nullptr, box);
}

} // namespace SetupChecks
