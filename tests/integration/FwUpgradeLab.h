#pragma once

// What the firmware lab tests share: the images they upload, the run of the
// upgrade dialog from the page's "FW Upgrade" button, and the simulator's
// log read from a mark taken before a run.

#include "FwDialogFixture.h"
#include "LabEnvironment.h"
#include "LabWindow.h"
#include "MessageBoxWatcher.h"
#include "ScanTestSupport.h"

#include "devicelist/DeviceTableRoles.h"
#include "devicelist/UDiscoverForm.h"
#include "firmware/FwUpgradeDialog.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QRandomGenerator>
#include <QSettings>
#include <QStandardItemModel>
#include <QString>
#include <QtTest>

#include <functional>

namespace fwlab {

// The cameras that write their flash as the image arrives take it at
// 200 KiB/s (their site entry's takeBytesPerSecond), so this image takes
// them about 20 s. Over the lab's veth link Qt reported such an upload's
// progress 2 to 4 s apart (the kernel's buffers on the way hold megabytes
// and make room in bursts), while bytes left steadily: far longer than the
// time-out set for these runs. The stall window is several of those gaps
// long, and the least bytes a small part of what leaves in it.
constexpr int kSlowTakerImageBytes = 4 * 1024 * 1024;
constexpr int kSlowTakerTimeoutMs = 1000;
constexpr int kSlowTakerStallWindowMs = 15000;
constexpr int kSlowTakerStallMinBytes = 64 * 1024;

inline void useSlowTakerSettings()
{
    QSettings settings;
    settings.setValue(QStringLiteral("http/timeoutMs"), kSlowTakerTimeoutMs);
    settings.setValue(QStringLiteral("firmware/stallWindowMs"), kSlowTakerStallWindowMs);
    settings.setValue(QStringLiteral("firmware/stallMinBytes"), kSlowTakerStallMinBytes);
}

// An image of `size` bytes of seeded noise at path, which the devices must
// store byte for byte; *sha gets its sha256 in hex.
inline QString writeImage(const QString &path, int size, quint32 seed, QByteArray *sha)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator random(seed);
    random.fillRange(reinterpret_cast<quint32 *>(bytes.data()), size / 4);
    *sha = QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
    return fwdialog::writeBytes(path, bytes);
}

// The simulator's log entries of one kind for one device, from the entry
// at index (the log's size before a run) on.
inline QList<QJsonObject> eventsSince(int index, const QString &event, const QString &device)
{
    return eventsOf(lab::readSimLog().mid(index), event, device);
}

// One column of the dialog's rows: MAC (which the status cell carries) ->
// the column's text.
inline QMap<QString, QString> rowTexts(const FwUpgradeDialog *dialog, int column)
{
    QMap<QString, QString> texts;
    for (int row = 0; row < dialog->tableModel()->rowCount(); ++row) {
        const QString mac = dialog->tableModel()->item(row, fwdialog::ColStatus)->data(RoleMac).toString();
        texts.insert(mac, dialog->tableModel()->item(row, column)->text());
    }
    return texts;
}

// What a run of the dialog left in its rows, by MAC.
struct Run
{
    QMap<QString, QString> status;
    QMap<QString, QString> version;
    bool opened = false;
};

// Presses "FW Upgrade" for the page's checked rows, chooses image, gives
// the dialog's account, starts the run and waits in the dialog until over
// says the run has come to its end (at most timeoutMs); then reads the rows
// and closes the dialog. A box shown instead of the dialog is closed and
// reported as a warning. prepare, when given, sees the dialog before the
// press.
inline Run upgradeFromPage(UDiscoverForm *page, const QString &image,
                           const std::function<bool(FwUpgradeDialog *)> &over, int timeoutMs,
                           const std::function<void(FwUpgradeDialog *)> &prepare = {})
{
    Run result;
    MessageBoxWatcher watcher;
    watcher.watchDialogs([&](QDialog *shown) {
        auto *dialog = qobject_cast<FwUpgradeDialog *>(shown);
        if (!dialog) {
            shown->reject();
            return;
        }
        result.opened = true;
        dialog->u_username->setText(QStringLiteral("admin"));
        dialog->u_password->setText(QStringLiteral("fw-pass"));
        fwdialog::choose(*dialog, image);
        if (prepare)
            prepare(dialog);
        dialog->upushBtnFwUpdate->click();
        QElapsedTimer clock;
        clock.start();
        while (!over(dialog) && clock.elapsed() < timeoutMs)
            QTest::qWait(50);
        result.status = rowTexts(dialog, fwdialog::ColStatus);
        result.version = rowTexts(dialog, fwdialog::ColVersion);
        dialog->reject();
    });
    page->upushBtnFwUpgrade->click();
    for (const MessageBoxWatcher::Seen &box : watcher.seen())
        qWarning("box: %s", qPrintable(box.text));
    return result;
}

} // namespace fwlab
