/*
 * Takes the page's ticked rows through to a modal upgrade run. The MACs are collected first,
 * looked up in the device table and judged as one list, and only an admitted list reaches the
 * dialog. Nothing ticked or a refusal shows one box and returns before a dialog exists.
 */
#include "firmware/FwUpgradeLauncher.h"

#include "devicelist/CDiscoverFilterModel.h"
#include "devicelist/DeviceTableRoles.h"
#include "devicelist/DialogConventions.h"
#include "devicelist/UDiscoverForm.h"
#include "firmware/FirmwareAdmission.h"
#include "firmware/FwUpgradeDialog.h"

#include <QCoreApplication>
#include <QStandardItemModel>

namespace FwUpgradeLauncher {

namespace {

QString pageText(const char *text)
{
    return QCoreApplication::translate("UDiscoverForm", text);
}

} // namespace

QStringList checkedMacs(UDiscoverForm *page)
{
    QStringList macs;
    const QStandardItemModel *model = page->tableModel;
    for (int row = 0; row < model->rowCount(); ++row) {
        const QStandardItem *box = model->item(row, 0);
        // A row the filter hides has no valid index in the proxy, so a box ticked before the
        // filter changed does not count while its row is out of sight.
        if (!box || !page->proxyModel->mapFromSource(box->index()).isValid())
            continue;
        if (box->isCheckable() && box->checkState() == Qt::Checked)
            macs << box->data(RoleMac).toString();
    }
    return macs;
}

void open(UDiscoverForm *page)
{
    const QStringList macs = checkedMacs(page);
    if (macs.isEmpty()) {
        DialogConventions::showModal(page, { QMessageBox::Information, pageText("FW Upgrade"),
                                             pageText("Not found a selected checkbox."), false, QString() });
        return;
    }

    QHash<QString, camInfo> *devices = page->deviceTable();
    QList<camInfo> records;
    // An unknown MAC, or no table at all, yields a default camInfo, so the records still match
    // macs one for one and admission judges the gap too.
    for (const QString &mac : macs)
        records << (devices ? devices->value(mac) : camInfo());
    const FwAdmission admission = admitFwUpgrade(records, FwAdmissionRules::fromSettings());
    if (!admission.admitted()) {
        DialogConventions::showModal(nullptr, { QMessageBox::NoIcon, QString(), admission.refusalText, false, QString() });
        return;
    }

    // On the stack, so its destructor runs when open() returns, after exec() has ended.
    FwUpgradeDialog dialog(nullptr);
    DialogConventions::stripTitleBarButtons(&dialog);
    dialog.updateTable(devices, macs);
    // Queued: the dialog emits search() from its destructor, and the scan
    // must only start once the dialog is gone.
    QObject::connect(&dialog, &FwUpgradeDialog::search, page, &UDiscoverForm::clickedSearch, Qt::QueuedConnection);
    dialog.exec();
}

} // namespace FwUpgradeLauncher
