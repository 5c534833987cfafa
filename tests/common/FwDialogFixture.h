#pragma once

// What the firmware dialog's tests do again and again: the image files it
// is given, the dialog opened over a few device rows with the account
// filled in, the file chosen through "Browse", a row's state read back by
// MAC, and a run started. The widget tests derive from Fixture; the lab
// tests, which open the dialog from the page, use the free functions.

#include "MessageBoxWatcher.h"
#include "TestSettings.h"

#include "base/camInfo.h"
#include "devicelist/DeviceTableRoles.h"
#include "firmware/FwUpgradeDialog.h"

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardItem>
#include <QStandardItemModel>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace fwdialog {

// The columns of the dialog's table; the status cell carries the row's MAC.
enum Column { ColName = 0, ColMac = 1, ColIp = 2, ColModel = 3, ColVersion = 4, ColStatus = 5 };

// The HTTP time-out the widget tests run the dialog with: short, so that a
// silent camera ends its row soon, and a yardstick for the cameras that
// answer later than it.
constexpr int kTimeoutMs = 1500;
// The command time-out (reboots, the TRUEN parameter write): short too, and
// longer than the HTTP time-out, as in the field.
constexpr int kCommandTimeoutMs = 3000;

// A device row as the page hands it over, its model named after its family.
inline camInfo device(const QString &type, const QString &name, const QString &ip, const QString &mac)
{
    camInfo info;
    info.type = type;
    info.name = name;
    info.ip = ip;
    info.mac = mac;
    info.model = type + QStringLiteral("-MODEL");
    return info;
}

// Writes content to path and gives the path back.
inline QString writeBytes(const QString &path, const QByteArray &content)
{
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(content);
    return path;
}

// Chooses path through "Browse", as if the user had picked it there (an
// empty path: the user cancelled the choice).
inline void choose(FwUpgradeDialog &dialog, const QString &path)
{
    dialog.fileChooser = [path](QWidget *, const QString &, const QString &, const QString &) { return path; };
    dialog.upushBtnFileSelect->click();
}

// The row of the device with this MAC, or -1.
inline int rowOf(const FwUpgradeDialog &dialog, const QString &mac)
{
    for (int row = 0; row < dialog.tableModel()->rowCount(); ++row) {
        if (dialog.tableModel()->item(row, ColStatus)->data(RoleMac).toString() == mac)
            return row;
    }
    return -1;
}

// The status cell of the device with this MAC, or null.
inline QStandardItem *cellOf(const FwUpgradeDialog &dialog, const QString &mac)
{
    const int row = rowOf(dialog, mac);
    return row < 0 ? nullptr : dialog.tableModel()->item(row, ColStatus);
}

// The state the row of this MAC shows.
inline QString status(const FwUpgradeDialog &dialog, const QString &mac)
{
    const QStandardItem *cell = cellOf(dialog, mac);
    return cell ? cell->text() : QStringLiteral("<no row>");
}

// Presses "Update Cameras" and waits until every row has been started; the
// run itself may go on long after that.
inline void runAndWaitForStart(FwUpgradeDialog &dialog)
{
    QSignalSpy started(&dialog, &FwUpgradeDialog::runStartedAllRows);
    dialog.upushBtnFwUpdate->click();
    QVERIFY(started.count() == 1 || started.wait(30000));
}

// A widget test's files, settings and boxes, and the dialog over rows of its
// own. The rows live here because the dialog keeps a pointer to them; each
// dialogFor() starts them anew.
class Fixture
{
protected:
    // The test's own settings with the short time-outs, and the watcher
    // that records and closes every box.
    void setUpFixture(const QString &testName)
    {
        testsupport::useTestSettings(testName, m_dir.filePath(QStringLiteral("settings")));
        testsupport::useTimeouts(kTimeoutMs, kCommandTimeoutMs);
        m_watcher = std::make_unique<MessageBoxWatcher>();
    }

    // A file of the given name in the test's folder.
    QString writeFile(const QString &name, const QByteArray &content = QByteArray("FIRMWARE-IMAGE"))
    {
        return writeBytes(m_dir.filePath(name), content);
    }

    // A dialog over these records, in this order, the account filled in.
    std::unique_ptr<FwUpgradeDialog> dialogFor(const QList<camInfo> &records,
                                               const QString &password = QStringLiteral("pw"))
    {
        m_table.clear();
        QStringList macs;
        for (const camInfo &info : records) {
            m_table.insert(info.mac, info);
            macs << info.mac;
        }
        auto dialog = std::make_unique<FwUpgradeDialog>();
        dialog->updateTable(&m_table, macs);
        dialog->u_username->setText(QStringLiteral("admin"));
        dialog->u_password->setText(password);
        return dialog;
    }

    QTemporaryDir m_dir;
    std::unique_ptr<MessageBoxWatcher> m_watcher;

private:
    DeviceTable m_table;
};

} // namespace fwdialog
