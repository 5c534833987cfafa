/*
 * Opens the bulk password dialog for the devices checked on the page, or just tells the user that
 * none is checked.
 */
#include "bulk/MultiPwLauncher.h"

#include "bulk/MultiPasswordSetting.h"
#include "devicelist/DialogConventions.h"
#include "devicelist/UDiscoverForm.h"

#include <QCoreApplication>
#include <QMessageBox>

void launchMultiPwSetting(UDiscoverForm *page)
{
    const QStringList macs = page->getCheckedMacList();
    if (macs.isEmpty()) {
        QMessageBox::information(page, QCoreApplication::translate("UDiscoverForm", "Bulk password assignment"),
                                 QCoreApplication::translate("UDiscoverForm", "Not found a selected checkbox."),
                                 QMessageBox::Ok);
        return;
    }
    // Lives on the stack, as exec() blocks until it is closed; the device table it works on stays
    // the page's.
    MultiPasswordSetting dialog(nullptr);
    DialogConventions::stripTitleBarButtons(&dialog);
    if (dialog.updateTable(page->deviceTable(), macs))
        dialog.exec();
}
