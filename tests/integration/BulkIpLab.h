#pragma once

// What the bulk address lab tests share: the range typed as an installer
// types it in the lab's network, a run of the dialog to its end with the
// diagnostic lines it wrote kept, and the dialog opened from the page's
// "Bulk IP Assignment" and closed again.

#include "LabWindow.h"
#include "LogCapture.h"

#include "bulk/MultiIpSetting.h"

#include "ui_MultiIpSetting.h"

#include <QHash>
#include <QStandardItemModel>
#include <QString>
#include <QtTest>

#include <functional>

namespace bulkiplab {

// The range from start to end, with the lab network's mask and gateway.
inline void typeRange(MultiIpSetting &dialog, const QString &start, const QString &end)
{
    dialog.form()->IP_Multi_Start->setText(start);
    dialog.form()->IP_Multi_End->setText(end);
    dialog.form()->Netmask_Multi->setText(QStringLiteral("255.255.0.0"));
    dialog.form()->Gateway_Multi->setText(QStringLiteral("10.81.0.254"));
}

// Whether the dialog's run has ended: nothing more to send and every row in
// its final state.
inline bool runEnded(const MultiIpSetting &dialog)
{
    if (dialog.isBusy() || dialog.isApplying())
        return false;
    const QStandardItemModel *model = dialog.tableModel();
    for (int row = 0; row < model->rowCount(); ++row) {
        if (model->item(row, MultiIpSetting::ColStatus)->text() == QLatin1String("In progress"))
            return false;
    }
    return true;
}

// Lets start() begin a run (it clicks Apply, after whatever else the test
// chose) and waits for its end, `log` keeping every line written meanwhile.
inline bool runToTheEnd(MultiIpSetting &dialog, LogTap &log, const std::function<void()> &start)
{
    log.keeping = true;
    start();
    const bool ended = QTest::qWaitFor([&dialog] { return runEnded(dialog); }, 60000);
    log.keeping = false;
    return ended;
}

// Types the range, applies and waits for the run's end.
inline bool assignRange(MultiIpSetting &dialog, const QString &start, const QString &end, LogTap &log)
{
    typeRange(dialog, start, end);
    return runToTheEnd(dialog, log, [&dialog] { dialog.form()->applyChanges_Multi->click(); });
}

// Opens the dialog from the page's button and hands it to work(), which runs
// it; then closes it, which asks the page for a new scan. True once that
// scan has ended.
inline bool runFromPage(LabWindow &lab, const std::function<void(MultiIpSetting *)> &work)
{
    const int scansBefore = lab.scanEnds();
    const bool ran = lab.runFromPage<MultiIpSetting>(lab.page()->upushBtnMultiSetting, [&](MultiIpSetting *dialog) {
        work(dialog);
        dialog->accept();
    });
    return ran && lab.waitForScan(scansBefore);
}

// Each row's status, by the row's MAC.
inline QHash<QString, QString> statusByMac(const MultiIpSetting &dialog)
{
    QHash<QString, QString> statuses;
    const QStandardItemModel *model = dialog.tableModel();
    for (int row = 0; row < model->rowCount(); ++row)
        statuses.insert(model->item(row, MultiIpSetting::ColMac)->text(),
                        model->item(row, MultiIpSetting::ColStatus)->text());
    return statuses;
}

} // namespace bulkiplab
