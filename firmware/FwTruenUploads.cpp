// TRUEN cameras: one camera at a time, the next row waiting until this one
// has ended (FwTruenUpload does the exchange).

#include "firmware/FwUpgradeDialog.h"

#include "firmware/FwTruenUpload.h"

#include <QStandardItem>

void FwUpgradeDialog::updateTruenFirmware(QString asMac)
{
    if (m_closing || m_truen || !deviceTable || !deviceTable->contains(asMac))
        return;
    const camInfo info = deviceTable->value(asMac);
    const RunFile run = m_run.type == FwFileType::None ? runOf(nullptr) : m_run;
    m_truen = new FwTruenUpload(info, run.path, { u_username->text(), u_password->text() }, truenRebootPauseMs, this);
    const QString ip = info.ip;
    connect(m_truen, &FwTruenUpload::stateChanged, this, [this, ip](int state) {
        // The row is looked up each time: a later run may have replaced it.
        changedStatus(statusItemByIp.value(ip), state);
    });
    connect(m_truen, &FwTruenUpload::finished, this, &FwUpgradeDialog::truenUploadEnded, Qt::QueuedConnection);
    m_truen->start();
}

void FwUpgradeDialog::truenUploadEnded()
{
    if (!m_truen)
        return;
    m_truen->deleteLater();
    m_truen = nullptr;
    if (!m_closing)
        rowStarted();
}
