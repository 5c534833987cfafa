#include "firmware/FwUpgradeDialog.h"

#include "base/DeviceFamily.h"
#include "base/ProcessState.h"
#include "devicelist/DeviceTableRoles.h"
#include "devicelist/DialogConventions.h"
#include "devicelist/SortableHeader.h"
#include "firmware/FirmwareAdmission.h"
#include "firmware/FwOmvUploadClient.h"
#include "firmware/FwQzUploadClient.h"
#include "firmware/FwRnUploadClient.h"
#include "firmware/FwTruenUploadClient.h"
#include "firmware/FwTvtUpgradeClient.h"
#include "firmware/FwUpdateState.h"
#include "net/DeviceUrl.h"
#include "platform/vendor/TvtSdkLibrary.h"

#include <QDebug>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QHeaderView>
#include <QLocale>
#include <QMenu>
#include <QMessageBox>
#include <QStandardItemModel>

#include <initializer_list>

namespace {

enum Column { ColName = 0, ColMac = 1, ColIp = 2, ColModel = 3, ColVersion = 4, ColStatus = 5 };

QStandardItem *centred(const QString &text)
{
    auto *item = new QStandardItem(text);
    item->setTextAlignment(Qt::AlignCenter);
    return item;
}

} // namespace

FwUpgradeDialog::FwUpgradeDialog(QWidget *parent)
    : QDialog(parent)
{
    setupUi(this);
    setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    fileChooser = [](QWidget *owner, const QString &caption, const QString &folder, const QString &filter) {
        return QFileDialog::getOpenFileName(owner, caption, folder, filter);
    };
    webPageOpener = [](const QUrl &url) { return QDesktopServices::openUrl(url); };

    connect(upushBtnFileSelect, &QPushButton::clicked, this, &FwUpgradeDialog::clickedFileSelect);
    connect(upushBtnFwUpdate, &QPushButton::clicked, this, &FwUpgradeDialog::clickedFwUpgrade);

    m_tableModel = new QStandardItemModel(this);
    utableFwUpgrade->setModel(m_tableModel);
    setHorizontalHeaderLabel();
    connect(utableFwUpgrade, &QWidget::customContextMenuRequested, this, &FwUpgradeDialog::tableContextMenu);
    makeSortableHeader(utableFwUpgrade);

    connect(&m_discoverTimer, &QTimer::timeout, this, &FwUpgradeDialog::notifyDiscover);
    m_rowSpacing.setSingleShot(true);
    connect(&m_rowSpacing, &QTimer::timeout, this, &FwUpgradeDialog::startNextRow);

    m_qz = new FwQzUploadClient(clientContext(), this);
    m_omv = new FwOmvUploadClient(clientContext(), this);
    m_rn = new FwRnUploadClient(clientContext(), this);
    m_tvt = new FwTvtUpgradeClient(TvtSdkLibrary::shared(), clientContext(), this);
    m_truen = new FwTruenUploadClient(clientContext(), this);
    connectClients();

    // The window's own close control closes the dialog.
    upushBtnClose->hide();
    u_username->setText(commonUsername);
    u_password->setText(commonPassword);
    ulabelVersion->hide();
    // It shows the version read from the chosen file.
    ulabelFwVersion->setTextFormat(Qt::PlainText);
    ulabelFwVersion->hide();
}

FwUpgradeDialog::~FwUpgradeDialog()
{
    stopEverything();
    m_statusItemByMac.clear();
    // The launcher takes this queued: the scan starts once the dialog is gone.
    if (m_upgradeStarted)
        emit search();
}

void FwUpgradeDialog::done(int result)
{
    stopEverything();
    QDialog::done(result);
}

void FwUpgradeDialog::stopEverything()
{
    if (m_closing)
        return;
    m_closing = true;
    m_rowSpacing.stop();
    m_discoverTimer.stop();
    m_pendingRows.clear();
    m_starting = false;
    m_running = false;
    // Nothing a client still has under way may come back into a dialog
    // that is closing: every path back is cut before the requests are
    // aborted (an abort finishes a reply at once). The TVT upgrades still
    // running end with their handles closed and their logins logged out
    // before the SDK goes.
    for (QObject *client : std::initializer_list<QObject *>{ m_qz, m_omv, m_rn, m_tvt, m_truen })
        disconnect(client, nullptr, this, nullptr);
    m_rn->abandon();
    m_qz->abandon();
    m_omv->abandon();
    m_truen->abandon();
    m_tvt->abandon();
}

FwClientContext FwUpgradeDialog::clientContext()
{
    FwClientContext context;
    context.account = [this] { return AppSettings::Account{ u_username->text(), u_password->text() }; };
    context.rowState = [this](const QString &mac) {
        const QStandardItem *cell = m_statusItemByMac.value(mac);
        return cell ? cell->data(RoleUpdateState).toInt() : -1;
    };
    context.versionText = [this](const QString &mac) {
        const QStandardItem *cell = versionCellOf(mac);
        return cell ? cell->text() : QString();
    };
    return context;
}

void FwUpgradeDialog::connectClients()
{
    connect(m_qz, &FwQzUploadClient::stateChanged, this,
            [this](const QString &mac, int state, int stageSeconds) { rowStateChanged(mac, state, stageSeconds); });
    connect(m_qz, &FwQzUploadClient::versionChanged, this, [this](const QString &mac, const QString &text) {
        QStandardItem *cell = m_running ? versionCellOf(mac) : nullptr;
        if (cell)
            cell->setText(text);
    });
    // A run lasts while any of its requests is under way: each one that
    // ends may be the last.
    connect(m_qz, &FwQzUploadClient::requestEnded, this, &FwUpgradeDialog::scheduleEndCheck);
    connect(m_omv, &FwOmvUploadClient::requestEnded, this, &FwUpgradeDialog::scheduleEndCheck);
    connect(m_rn, &FwRnUploadClient::requestEnded, this, &FwUpgradeDialog::scheduleEndCheck);
    connect(m_omv, &FwOmvUploadClient::stateChanged, this,
            [this](const QString &mac, int state, int stageSeconds) { rowStateChanged(mac, state, stageSeconds); });
    connect(m_omv, &FwOmvUploadClient::pageWaitEnded, this, [this] {
        // The next row waits until this camera's page has answered.
        if (!m_waitingForPage || m_closing)
            return;
        m_waitingForPage = false;
        rowStarted();
    });
    connect(m_rn, &FwRnUploadClient::stateChanged, this, &FwUpgradeDialog::rowStateChanged);
    connect(m_rn, &FwRnUploadClient::imageTaken, this,
            [this](const QString &mac, const FwRunFile &run) { complete(mac, run); });
    connect(m_tvt, &FwTvtUpgradeClient::stateChanged, this, &FwUpgradeDialog::rowStateChanged);
    connect(m_tvt, &FwTvtUpgradeClient::upgradesGivenBack, this, &FwUpgradeDialog::scheduleEndCheck);
    connect(m_truen, &FwTruenUploadClient::stateChanged, this,
            [this](const QString &mac, int state) { rowStateChanged(mac, state); });
    // Queued: the next camera starts once this one's exchange has unwound.
    connect(
        m_truen, &FwTruenUploadClient::finished, this,
        [this] {
            if (!m_waitingForTruen || m_closing)
                return;
            m_waitingForTruen = false;
            rowStarted();
        },
        Qt::QueuedConnection);
}

void FwUpgradeDialog::rowStateChanged(const QString &mac, int state, int stageSeconds, int percent)
{
    // A run that has ended keeps its rows as they ended.
    if (!m_running)
        return;
    // The row is looked up each time: a later run may have replaced it.
    changedStatus(m_statusItemByMac.value(mac), state, stageSeconds, percent);
}

// ---- the table -----------------------------------------------------------------

void FwUpgradeDialog::setHorizontalHeaderLabel()
{
    m_tableModel->setHorizontalHeaderLabels({ tr("Name"), tr("MAC Address"), tr("IP Address"), tr("Model"),
                                            tr("Version"), tr("Status") });
}

void FwUpgradeDialog::updateTable(QHash<QString, camInfo> *aphashFoundCameras, QStringList aslMac)
{
    m_deviceTable = aphashFoundCameras;
    // The cells these point to go with the old rows.
    m_statusItemByMac.clear();
    m_pendingRows.clear();
    m_tableModel->clear();
    for (const QString &mac : qAsConst(aslMac)) {
        if (!m_deviceTable || !m_deviceTable->contains(mac)) {
            qDebug() << "Not fonund camInfo from mac:" << mac;
            continue;
        }
        appendCamInfo(m_deviceTable->value(mac));
    }
    utableFwUpgrade->resizeColumnsToContents();
    for (int row = 0; row < m_tableModel->rowCount(); ++row)
        utableFwUpgrade->setRowHeight(row, 50);
    setHorizontalHeaderLabel();
    QHeaderView *header = utableFwUpgrade->horizontalHeader();
    header->setSortIndicator(ColName, Qt::AscendingOrder);
    utableFwUpgrade->sortByColumn(ColName, Qt::AscendingOrder);
    header->setStretchLastSection(true);
    utableFwUpgrade->setColumnWidth(ColVersion, utableFwUpgrade->columnWidth(ColVersion) + 10);
}

void FwUpgradeDialog::appendCamInfo(camInfo aCamInfo)
{
    auto *name = new QStandardItem(aCamInfo.name);
    name->setData(aCamInfo.type, RoleFamilyKey);
    name->setData(aCamInfo.mac, RoleMac);
    auto *ip = new QStandardItem(aCamInfo.ip);
    ip->setData(aCamInfo.webPort, RoleWebPort);
    auto *version = centred(aCamInfo.version);
    version->setData(aCamInfo.fwPlatform, RoleFwKey);
    auto *status = centred(QString());
    status->setData(aCamInfo.mac, RoleMac);
    status->setData(aCamInfo.ip, RoleIp);
    status->setData(aCamInfo.webPort, RoleWebPort);
    m_tableModel->appendRow({ name, centred(aCamInfo.mac), ip, new QStandardItem(aCamInfo.model), version, status });
}

QStandardItem *FwUpgradeDialog::statusCellOfRow(int row) const
{
    return m_tableModel->item(row, ColStatus);
}

QStandardItem *FwUpgradeDialog::statusItemWithMAC(QString mac)
{
    for (int row = 0; row < m_tableModel->rowCount(); ++row) {
        QStandardItem *cell = statusCellOfRow(row);
        if (cell && cell->data(RoleMac).toString() == mac)
            return cell;
    }
    return nullptr;
}

void FwUpgradeDialog::changedStatus(QStandardItem *apItemStatus, int anUpdateState, int anStageTime, int anPercent)
{
    if (!apItemStatus)
        return;
    apItemStatus->setData(anUpdateState, RoleUpdateState);
    if (anUpdateState == FwUpdateState::InProgress && anPercent < 0)
        anPercent = 0;
    const FwStatusLook look = fwStatusLook(anUpdateState, anStageTime, anPercent);
    if (look.known) {
        apItemStatus->setText(look.text);
        apItemStatus->setData(QColor(look.background), Qt::BackgroundRole);
        apItemStatus->setData(QColor(look.foreground), Qt::ForegroundRole);
    }
    if (anStageTime >= 0)
        apItemStatus->setData(anStageTime, RoleStageSeconds);
    if (anPercent >= 0)
        apItemStatus->setData(anPercent, RolePercent);
    if (m_running && !m_starting)
        scheduleEndCheck();
}

void FwUpgradeDialog::tableContextMenu(QPoint aPos)
{
    QMenu menu(this);
    menu.setStyleSheet(QStringLiteral("QMenu::item:selected{background-color: rgb(246, 133, 57);\n"
                                      "color: rgb(255, 255, 255);\n}"));
    QAction *webpage = menu.addAction(tr("Camera webpage"));
    QAction *chosen = menu.exec(utableFwUpgrade->viewport()->mapToGlobal(aPos));
    const QModelIndex current = utableFwUpgrade->currentIndex();
    if (chosen != webpage || !current.isValid())
        return;
    const QStandardItem *ipCell = m_tableModel->item(current.row(), ColIp);
    if (!ipCell)
        return;
    // Only a checked address and port go into the URL handed to the desktop.
    const QUrl url = DeviceUrl::http(ipCell->text(), ipCell->data(RoleWebPort).toString(), QString());
    if (url.isValid())
        webPageOpener(url);
}

// ---- the account and the messages ------------------------------------------------

void FwUpgradeDialog::showMessage(int icon, const QString &text)
{
    DialogConventions::showModal(this, { QMessageBox::Icon(icon), tr("Firmware Upgrade"), text, true, QString() });
}

bool FwUpgradeDialog::checkAccount()
{
    if (!u_username->text().isEmpty())
        return true;
    u_username->setFocus();
    showMessage(QMessageBox::Warning, tr("Fill in the camera account."));
    return false;
}

// ---- a run ----------------------------------------------------------------------------

void FwUpgradeDialog::setRunControlsEnabled(bool enabled)
{
    upushBtnFwUpdate->setEnabled(enabled);
    upushBtnFileSelect->setEnabled(enabled);
    u_username->setEnabled(enabled);
    u_password->setEnabled(enabled);
}

void FwUpgradeDialog::clickedFwUpgrade()
{
    if (m_running || m_closing)
        return;
    // From here until every row has ended nothing else may start a run: a
    // camera may flash its image for minutes before it answers, and its
    // answer belongs to this run's row.
    m_starting = true;
    m_running = true;
    setRunControlsEnabled(false);
    const bool noFile = ueditFwFileEdit->text().isEmpty();
    if (noFile || u_username->text().isEmpty()) {
        m_starting = false;
        m_running = false;
        setRunControlsEnabled(true);
        if (noFile)
            showMessage(QMessageBox::Warning, tr("Empty firmware file.\nPlease click browse and select file."));
        else
            checkAccount();
        return;
    }

    m_statusItemByMac.clear();
    m_discoverTimer.stop();
    const int runId = ++m_runSerial;
    m_qz->beginRun(runId);
    m_omv->beginRun(runId);
    m_rn->beginRun(runId);
    // An earlier run has given its upgrades back before it ended; any still
    // open would be given back here rather than left open.
    m_tvt->beginRun();
    // The dialog may have been closed during the pauses.
    if (m_closing)
        return;
    for (int row = 0; row < m_tableModel->rowCount(); ++row)
        changedStatus(statusCellOfRow(row), FwUpdateState::Idle, 0, 0);

    m_run = FwRunFile{ ueditFwFileEdit->text(), m_fileType, ulabelFwVersion->text(), runId };
    m_pendingRows.clear();
    for (int row = 0; row < m_tableModel->rowCount(); ++row) {
        if (QStandardItem *cell = statusCellOfRow(row))
            m_pendingRows << QPersistentModelIndex(cell->index());
    }
    m_runDispatched = false;
    m_upgradeStarted = true;
    startNextRow();
}

void FwUpgradeDialog::startNextRow()
{
    if (m_closing)
        return;
    while (!m_pendingRows.isEmpty()) {
        const QPersistentModelIndex index = m_pendingRows.takeFirst();
        if (!index.isValid())
            continue;
        QStandardItem *cell = m_tableModel->itemFromIndex(index);
        if (!validCamType(index.row())) {
            changedStatus(cell, FwUpdateState::Failed);
            continue;
        }
        changedStatus(cell, FwUpdateState::InProgress, 0, 0);
        const QString mac = cell->data(RoleMac).toString();
        m_statusItemByMac.insert(mac, cell);
        const QStandardItem *first = m_tableModel->item(index.row(), ColName);
        const QString familyKey = first ? first->data(RoleFamilyKey).toString() : QString();
        const bool known = m_deviceTable && m_deviceTable->contains(mac);
        const camInfo device = known ? m_deviceTable->value(mac) : camInfo();

        if (DeviceFamily::of(familyKey, mac) == DeviceFamily::Family::Truen) {
            // The next row waits until this camera is done.
            if (!known || m_truen->isBusy()) {
                // Nothing was sent: the row must not wait for an answer.
                changedStatus(cell, FwUpdateState::Failed);
                rowStarted();
                return;
            }
            m_waitingForTruen = true;
            m_truen->start(device, m_run, m_truenRebootPauseMs, m_rowLimitMs);
            return;
        }
        if (m_run.type != FwFileType::None)
            m_runDispatched = true;
        if (!known) {
            changedStatus(cell, FwUpdateState::Failed);
            rowStarted();
            return;
        }
        switch (m_run.type) {
        case FwFileType::Omv:
            // The next row waits until this camera's page has answered.
            m_waitingForPage = true;
            m_omv->start(device, m_run, m_rowLimitMs);
            return;
        case FwFileType::KernelRom:
        case FwFileType::ServerRom:
            m_qz->start(device, m_run, m_rowLimitMs);
            break;
        case FwFileType::RnImgEn:
        case FwFileType::RnImg:
            m_rn->start(device, m_run, m_rowLimitMs);
            break;
        case FwFileType::TvtTar:
        case FwFileType::TvtBin:
            m_tvt->start(device, m_run);
            break;
        default:
            break;
        }
        rowStarted();
        return;
    }
    finishStartingRun();
}

void FwUpgradeDialog::rowStarted()
{
    // Devices want their uploads spaced out; the timer keeps the window
    // answering meanwhile.
    m_rowSpacing.start(rowSpacingMs);
}

void FwUpgradeDialog::finishStartingRun()
{
    m_starting = false;
    if (m_runDispatched)
        startTimerForRun();
    endRunWhenSettled();
    emit runStartedAllRows();
}

void FwUpgradeDialog::scheduleEndCheck()
{
    if (m_endCheckQueued)
        return;
    m_endCheckQueued = true;
    QTimer::singleShot(0, this, [this] {
        m_endCheckQueued = false;
        endRunWhenSettled();
    });
}

void FwUpgradeDialog::endRunWhenSettled()
{
    if (!m_running || m_starting || m_closing)
        return;
    for (const QStandardItem *cell : qAsConst(m_statusItemByMac)) {
        if (!fwStateIsFinal(cell->data(RoleUpdateState).toInt()))
            return;
    }
    // A request of the run may still change a row when it ends (a poll
    // already sent, an upload whose answer is due). The TVT poll gives the
    // upgrades back after it has seen every device end; the TRUEN camera
    // may still be in its pause.
    if (m_qz->hasRequestsUnderWay() || m_omv->hasRequestsUnderWay() || m_rn->hasRequestsUnderWay()
        || m_tvt->holdsUpgrades() || m_truen->isBusy())
        return;
    m_running = false;
    setRunControlsEnabled(true);
    emit runEnded();
}

void FwUpgradeDialog::startTimerForRun()
{
    switch (m_run.type) {
    case FwFileType::RnImgEn:
    case FwFileType::RnImg:
        // These cameras report their own progress.
        m_rn->startPolling(m_run);
        return;
    case FwFileType::TvtTar:
    case FwFileType::TvtBin:
        m_tvt->startPolling();
        return;
    default:
        m_discoverTimer.start(m_discoverInterval);
    }
}

void FwUpgradeDialog::notifyDiscover()
{
    for (auto row = m_statusItemByMac.constBegin(); row != m_statusItemByMac.constEnd(); ++row) {
        QStandardItem *cell = row.value();
        if (cell->data(RoleUpdateState).toInt() != FwUpdateState::InProgress)
            continue;
        const int stage = cell->data(RoleStageSeconds).toInt() + 10;
        const int percent = cell->data(RolePercent).toInt();
        if (percent < 90)
            changedStatus(cell, FwUpdateState::InProgress, stage, percent + 10);
        else if (stage > 299 && !uploadUnderWay(row.key()))
            changedStatus(cell, FwUpdateState::Failed);
        else
            cell->setData(stage, RoleStageSeconds);
    }
}

bool FwUpgradeDialog::uploadUnderWay(const QString &mac) const
{
    // Such an upload is still flowing, or its answer is still within the
    // row limit: its own bounds end it.
    return m_run.type == FwFileType::Omv ? m_omv->uploadUnderWay(mac) : m_qz->uploadUnderWay(mac);
}

void FwUpgradeDialog::complete(const QString &mac, const FwRunFile &run)
{
    // An answer to an earlier press is not this run's row's.
    QStandardItem *cell = m_running && run.id == m_run.id ? m_statusItemByMac.value(mac) : nullptr;
    if (!cell)
        return;
    changedStatus(cell, FwUpdateState::Completed, 0, -1);
    if (QStandardItem *versionCell = versionCellOf(mac))
        versionCell->setText(run.version);
}

QStandardItem *FwUpgradeDialog::versionCellOf(const QString &mac) const
{
    const QStandardItem *cell = m_statusItemByMac.value(mac);
    return cell ? m_tableModel->item(cell->row(), ColVersion) : nullptr;
}

// ---- the firmware file ------------------------------------------------------------------

bool FwUpgradeDialog::validFile(QString filename)
{
    return FirmwareFile::validFile(filename);
}

void FwUpgradeDialog::clickedFileSelect()
{
    // There is no drive C: here; the user's home folder stands in for it.
    const QString path = fileChooser(this, tr("Select A Firmware File"), QDir::homePath(),
                                     tr("All Files (*.*);;Binary (*.img *.tar *.bin);;QZ Firmware (*.qz);;"
                                        "ROM Firmware (*.rom)"));
    if (path.isEmpty())
        return;
    const FirmwareFileCheck check = FirmwareFile::classify(path);
    if (check.outcome == FirmwareFileCheck::InvalidFile) {
        showMessage(QMessageBox::Information, tr("Invalid firmware file.\n\"%1\"").arg(path));
        return;
    }
    ueditFwFileEdit->setText(path);
    ulabelVersion->hide();
    ulabelFwVersion->hide();
    if (check.outcome == FirmwareFileCheck::NoCameraType) {
        showMessage(QMessageBox::Information, tr("Not found camera type for \"%1\"").arg(path));
        ueditFwFileEdit->clear();
        m_fileType = FwFileType::None;
        return;
    }
    m_fileType = check.fileType;
    if (check.versionDerived)
        ulabelFwVersion->setText(check.version);
    ulabelVersion->show();
    ulabelFwVersion->show();
}

bool FwUpgradeDialog::validCamType(int anModelRow)
{
    const QStandardItem *first = m_tableModel->item(anModelRow, ColName);
    if (!first)
        return false;
    return fwFileSuitsRow(first->data(RoleFamilyKey).toString(), first->text(), m_fileType, FwRowRules::fromSettings(),
                          first->data(RoleMac).toString());
}
