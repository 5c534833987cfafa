/*
 * Builds and looks up the table rows that stand for devices, with a few helpers for the view and
 * the account field. Records come out of the hash by MAC. The status cell made from a record keeps
 * that MAC under RoleMac, and both the row lookup and the way back to the record read it from
 * there. A cell's text can therefore change freely, while its RoleMac data has to stay equal to
 * the hash key.
 */
#include "bulk/BulkDeviceRows.h"

#include "base/AccountCheck.h"
#include "base/PlainText.h"
#include "devicelist/DeviceTableRoles.h"
#include "devicelist/DialogConventions.h"
#include "platform/vendor/TvtSdkLibrary.h"

#include <QDebug>
#include <QLineEdit>
#include <QMessageBox>
#include <QStandardItemModel>
#include <QTableView>

namespace BulkDeviceRows {

QList<camInfo> admittedDevices(const QHash<QString, camInfo> *table, const QStringList &macs,
                               const std::function<bool(const camInfo &)> &admitted)
{
    QList<camInfo> devices;
    for (const QString &mac : macs) {
        // A null table takes the same path as an unknown MAC, so the result is then empty.
        if (!table || !table->contains(mac)) {
            qDebug() << "Not fonund camInfo from mac:" << mac;
            continue;
        }
        const camInfo info = table->value(mac);
        if (admitted(info))
            devices.append(info);
    }
    return devices;
}

// The cells belong to no model yet; the caller owns them until it puts them into one.
QList<QStandardItem *> leadingCells(const camInfo &info)
{
    auto *name = new QStandardItem(info.name);
    name->setData(info.type, RoleFamilyKey);
    name->setData(info.mac, RoleMac);
    name->setData(info.ip, RoleIp);
    auto *mac = new QStandardItem(info.mac);
    mac->setData(int(Qt::AlignHCenter | Qt::AlignVCenter), Qt::TextAlignmentRole);
    auto *ip = new QStandardItem(info.ip);
    return { name, mac, ip };
}

QStandardItem *statusCell(const camInfo &info)
{
    auto *status = new QStandardItem(QString());
    status->setData(info.type, RoleFamilyKey);
    status->setData(info.mac, RoleMac);
    status->setData(info.ip, RoleIp);
    status->setData(int(Qt::AlignHCenter | Qt::AlignVCenter), Qt::TextAlignmentRole);
    return status;
}

int rowOfMac(const QStandardItemModel *model, int column, const QString &mac)
{
    // The first match wins and a row without an item in column is passed over. The comparison is
    // case-sensitive, so mac must be spelled as in the record.
    for (int row = 0; row < model->rowCount(); ++row) {
        const QStandardItem *status = model->item(row, column);
        if (status && status->data(RoleMac).toString() == mac)
            return row;
    }
    return -1;
}

camInfo deviceOf(const QHash<QString, camInfo> *table, const QStandardItem *status)
{
    if (!table || !status)
        return camInfo();
    // An unknown MAC also yields a default-constructed record, so callers cannot tell it from a
    // null argument.
    return table->value(status->data(RoleMac).toString());
}

void showTvtSdkUnavailable(QStandardItem *cell, const TvtSdkLibrary &sdk)
{
    if (!cell)
        return;
    cell->setText(TvtSdkLibrary::unavailableText());
    // File paths and the loader's error text: a folder named like a tag
    // must not turn the tooltip into markup.
    cell->setToolTip(PlainText::toolTip(sdk.statusText()));
}

void fitRows(QTableView *view, int rowCount, int height)
{
    view->resizeColumnsToContents();
    for (int row = 0; row < rowCount; ++row)
        view->setRowHeight(row, height);
}

bool checkCameraAccount(QLineEdit *username)
{
    // Only the user name is tested; an empty password passes.
    if (!username->text().isEmpty())
        return true;
    QMessageBox box;
    box.setIcon(QMessageBox::Information);
    box.setStyleSheet(DialogConventions::centredParagraphStyle());
    box.setText(AccountCheck::missingAccountText());
    box.exec();
    username->setFocus();
    return false;
}

} // namespace BulkDeviceRows
