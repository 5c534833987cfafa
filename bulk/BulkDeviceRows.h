#pragma once

#include "base/camInfo.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class QLineEdit;
class QStandardItem;
class QStandardItemModel;
class QTableView;
class TvtSdkLibrary;

// The rows the bulk settings dialogs share: one row per admitted device,
// led by its name, MAC and address and ended by a status cell, with the
// device found again from the status cell through the page's device table.
namespace BulkDeviceRows {

// The records of macs that admitted accepts, in the order of macs; a MAC
// without a record is logged and skipped.
QList<camInfo> admittedDevices(const QHash<QString, camInfo> *table, const QStringList &macs,
                               const std::function<bool(const camInfo &)> &admitted);

// The name, MAC and address cells that start a device's row.
QList<QStandardItem *> leadingCells(const camInfo &info);
// The status cell that ends a device's row.
QStandardItem *statusCell(const camInfo &info);

// The row of the device mac, found by the MAC that the status cells of
// column carry; -1 when none. Devices fresh from the factory share one
// address, so only the MAC tells their rows apart.
int rowOfMac(const QStandardItemModel *model, int column, const QString &mac);

// The record of the device whose status cell is status; an empty one when
// there is none.
camInfo deviceOf(const QHash<QString, camInfo> *table, const QStandardItem *status);

// A TVT device's status cell when the SDK is missing or incomplete: the
// device was never asked, so the cell names the library, not the account;
// its tooltip says where the library was looked for or what it lacks.
void showTvtSdkUnavailable(QStandardItem *cell, const TvtSdkLibrary &sdk);

// Fits the columns to their contents and gives every row height pixels.
void fitRows(QTableView *view, int rowCount, int height);

// True when the camera account has a user name; otherwise tells the user so
// and puts the focus on username.
bool checkCameraAccount(QLineEdit *username);

} // namespace BulkDeviceRows
