#include "firmware/FwUpgradeDialog.h"

#include "base/ProcessState.h"
#include "devicelist/DeviceTableRoles.h"
#include "devicelist/DialogConventions.h"
#include "devicelist/SortableHeader.h"
#include "firmware/FirmwareAdmission.h"
#include "firmware/FwTruenUpload.h"
#include "firmware/FwUpdateState.h"
#include "net/DeviceUrl.h"
#include "net/Pacer.h"
#include "platform/vendor/TvtSdkLibrary.h"

#include <QAuthenticator>
#include <QDebug>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QHeaderView>
#include <QLocale>
#include <QMenu>
#include <QMessageBox>
#include <QNetworkAccessManager>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QStandardItemModel>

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

    tableModel = new QStandardItemModel(this);
    utableFwUpgrade->setModel(tableModel);
    setHorizontalHeaderLabel();
    connect(utableFwUpgrade, &QWidget::customContextMenuRequested, this, &FwUpgradeDialog::tableContextMenu);
    makeSortableHeader(utableFwUpgrade);

    connect(&discoverTimer, &QTimer::timeout, this, &FwUpgradeDialog::notifyDiscover);
    connect(&rnPollTimer, &QTimer::timeout, this, &FwUpgradeDialog::RNFirmwareStatusCheck);
    connect(&tvtPollTimer, &QTimer::timeout, this, &FwUpgradeDialog::tvtFwUpgradeStatus);
    m_pacer = new Pacer(this);
    m_rowSpacing.setSingleShot(true);
    connect(&m_rowSpacing, &QTimer::timeout, this, &FwUpgradeDialog::startNextRow);

    uploadManager = new QNetworkAccessManager(this);
    uploadManager->setCookieJar(new QNetworkCookieJar(uploadManager));
    connect(uploadManager, &QNetworkAccessManager::finished, this, &FwUpgradeDialog::replyFinishedSlot);
    connect(uploadManager, &QNetworkAccessManager::authenticationRequired, this,
            &FwUpgradeDialog::provideAuthentication);
    pageManager = new QNetworkAccessManager(this);
    connect(pageManager, &QNetworkAccessManager::authenticationRequired, this,
            &FwUpgradeDialog::provideAuthentication);
    connect(pageManager, &QNetworkAccessManager::finished, this, &FwUpgradeDialog::firmwareReplyReceived);
    rebootManager = new QNetworkAccessManager(this);
    rnUploadManager = new QNetworkAccessManager(this);
    connect(rnUploadManager, &QNetworkAccessManager::finished, this, &FwUpgradeDialog::RNrequestFinished);
    connect(rnUploadManager, &QNetworkAccessManager::authenticationRequired, this,
            &FwUpgradeDialog::provideAuthentication);
    rnProgressManager = new QNetworkAccessManager(this);
    connect(rnProgressManager, &QNetworkAccessManager::finished, this, &FwUpgradeDialog::RNprogressCheck);

    TvtSdkLibrary::shared().init();

    // The window's own close control closes the dialog.
    upushBtnClose->hide();
    u_username->setText(commonUsername);
    u_password->setText(commonPassword);
    ulabelVersion->hide();
    ulabelFwVersion->hide();
}

FwUpgradeDialog::~FwUpgradeDialog()
{
    shutDown();
}

void FwUpgradeDialog::shutDown()
{
    m_closing = true;
    m_rowSpacing.stop();
    discoverTimer.stop();
    rnPollTimer.stop();
    tvtPollTimer.stop();
    m_pacer->cancel();
    m_pendingRows.clear();
    m_starting = false;
    if (m_truen) {
        m_truen->abandon();
        m_truen->deleteLater();
        m_truen = nullptr;
    }

    // Replies still running end here, with every path back into the dialog
    // cut first: an abort finishes a reply at once, and its slots must not
    // run on a dialog that is half gone.
    for (QNetworkAccessManager *manager :
         { uploadManager, pageManager, rebootManager, rnUploadManager, rnProgressManager }) {
        disconnect(manager, nullptr, this, nullptr);
        const QList<QNetworkReply *> replies = manager->findChildren<QNetworkReply *>();
        for (QNetworkReply *reply : replies) {
            disconnect(reply, nullptr, this, nullptr);
            if (!reply->isFinished())
                reply->abort();
        }
    }

    // An upgrade still running on a TVT device ends with its handle closed
    // and its login logged out before the SDK goes.
    closeTvtUpgrades();
    TvtSdkLibrary::shared().cleanup();
    statusItemByIp.clear();
    // The launcher takes this queued: the scan starts once the dialog is gone.
    if (upgradeStarted)
        emit search();
}

// ---- the table -----------------------------------------------------------------

void FwUpgradeDialog::setHorizontalHeaderLabel()
{
    tableModel->setHorizontalHeaderLabels({ tr("Name"), tr("MAC Address"), tr("IP Address"), tr("Model"),
                                            tr("Version"), tr("Status") });
}

void FwUpgradeDialog::updateTable(QHash<QString, camInfo> *aphashFoundCameras, QStringList aslMac)
{
    deviceTable = aphashFoundCameras;
    // The cells these point to go with the old rows.
    statusItemByIp.clear();
    m_pendingRows.clear();
    tableModel->clear();
    for (const QString &mac : qAsConst(aslMac)) {
        if (!deviceTable || !deviceTable->contains(mac)) {
            qDebug() << "Not fonund camInfo from mac:" << mac;
            continue;
        }
        appendCamInfo(deviceTable->value(mac));
    }
    utableFwUpgrade->resizeColumnsToContents();
    for (int row = 0; row < tableModel->rowCount(); ++row)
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
    tableModel->appendRow({ name, centred(aCamInfo.mac), ip, new QStandardItem(aCamInfo.model), version, status });
}

QStandardItem *FwUpgradeDialog::statusCellOfRow(int row) const
{
    return tableModel->item(row, ColStatus);
}

QStandardItem *FwUpgradeDialog::statusItemWithMAC(QString mac)
{
    for (int row = 0; row < tableModel->rowCount(); ++row) {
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
    const QStandardItem *ipCell = tableModel->item(current.row(), ColIp);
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
    if (m_starting || m_closing)
        return;
    if (ueditFwFileEdit->text().isEmpty()) {
        showMessage(QMessageBox::Warning, tr("Empty firmware file.\nPlease click browse and select file."));
        return;
    }
    if (!checkAccount())
        return;

    statusItemByIp.clear();
    discoverTimer.stop();
    m_modelChangedReboots.clear();
    m_rnDigestSent.clear();
    // Upgrades of an earlier run are no longer followed; their handles and
    // logins are given back now rather than left open.
    tvtPollTimer.stop();
    closeTvtUpgrades();
    tvtFinishedMacs.clear();
    for (int row = 0; row < tableModel->rowCount(); ++row)
        changedStatus(statusCellOfRow(row), FwUpdateState::Idle, 0, 0);

    m_run.path = ueditFwFileEdit->text();
    m_run.type = fileType;
    m_run.version = ulabelFwVersion->text();
    m_pendingRows.clear();
    for (int row = 0; row < tableModel->rowCount(); ++row) {
        if (QStandardItem *cell = statusCellOfRow(row))
            m_pendingRows << QPersistentModelIndex(cell->index());
    }
    m_runDispatched = false;
    upgradeStarted = true;
    m_starting = true;
    setRunControlsEnabled(false);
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
        QStandardItem *cell = tableModel->itemFromIndex(index);
        if (!validCamType(index.row())) {
            changedStatus(cell, FwUpdateState::Failed);
            continue;
        }
        changedStatus(cell, FwUpdateState::InProgress, 0, 0);
        const QString mac = cell->data(RoleMac).toString();
        const QString ip = cell->data(RoleIp).toString();
        statusItemByIp.insert(ip, cell);
        const QStandardItem *first = tableModel->item(index.row(), ColName);
        const QString family = first ? first->data(RoleFamilyKey).toString() : QString();

        if (family == QLatin1String("TRUEN")) {
            // The next row waits until this camera is done.
            updateTruenFirmware(mac);
            if (!m_truen)
                rowStarted();
            return;
        }
        if (m_run.type != FwFileType::None)
            m_runDispatched = true;
        switch (m_run.type) {
        case FwFileType::Omv:
            // The next row waits until this camera's page has answered.
            m_waitingForPage = true;
            UpdateOMVFirmware(mac);
            return;
        case FwFileType::KernelRom:
        case FwFileType::ServerRom:
            UpdateQZFirmware(mac);
            break;
        case FwFileType::RnImgEn:
        case FwFileType::RnImg:
            UpdateRNFirmware(mac);
            break;
        case FwFileType::TvtTar:
        case FwFileType::TvtBin:
            updateTVTFirmware(mac);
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

void FwUpgradeDialog::omvPageWaitEnded(const QString &)
{
    if (!m_waitingForPage || m_closing)
        return;
    m_waitingForPage = false;
    rowStarted();
}

void FwUpgradeDialog::finishStartingRun()
{
    m_starting = false;
    if (m_runDispatched)
        startTimerForRun();
    setRunControlsEnabled(true);
    emit runStartedAllRows();
}

void FwUpgradeDialog::startTimerForRun()
{
    switch (m_run.type) {
    case FwFileType::RnImgEn:
    case FwFileType::RnImg:
        // These cameras report their own progress.
        m_rnRun = m_run;
        rnPollTimer.start(6000);
        return;
    case FwFileType::TvtTar:
    case FwFileType::TvtBin:
        tvtPollTimer.start(3000);
        return;
    default:
        discoverTimer.start(discoverInterval);
    }
}

void FwUpgradeDialog::notifyDiscover()
{
    for (QStandardItem *cell : qAsConst(statusItemByIp)) {
        if (cell->data(RoleUpdateState).toInt() != FwUpdateState::InProgress)
            continue;
        const int stage = cell->data(RoleStageSeconds).toInt() + 10;
        const int percent = cell->data(RolePercent).toInt();
        if (percent < 90)
            changedStatus(cell, FwUpdateState::InProgress, stage, percent + 10);
        else if (stage > 299)
            changedStatus(cell, FwUpdateState::Failed);
        else
            cell->setData(stage, RoleStageSeconds);
    }
}

void FwUpgradeDialog::setComplete(QString asIp, bool abIsSucceeded)
{
    complete(asIp, abIsSucceeded, fileType, ulabelFwVersion->text());
}

void FwUpgradeDialog::complete(const QString &ip, bool succeeded, int type, const QString &version)
{
    QStandardItem *cell = statusItemByIp.value(ip);
    if (!cell)
        return;
    if (!succeeded) {
        changedStatus(cell, FwUpdateState::Failed);
        return;
    }
    QStandardItem *versionCell = tableModel->item(cell->row(), ColVersion);
    switch (type) {
    case FwFileType::KernelRom:
    case FwFileType::ServerRom: {
        changedStatus(cell, FwUpdateState::Rebooting, 0, -1);
        if (versionCell) {
            const QStringList lines = versionCell->text().split(QLatin1Char('\n'));
            versionCell->setText(type == FwFileType::KernelRom
                                     ? QStringLiteral("Kernel: ") + version + QLatin1Char('\n') + lines.value(1)
                                     : lines.value(0) + QStringLiteral("\nServer: ") + version);
        }
        rebootHTTP(ip + QLatin1Char(':') + cell->data(RoleWebPort).toString());
        break;
    }
    case FwFileType::Omv:
        changedStatus(cell, FwUpdateState::Completed);
        if (versionCell)
            versionCell->setText(version);
        break;
    case FwFileType::RnImgEn:
    case FwFileType::RnImg:
        changedStatus(cell, FwUpdateState::Completed, 0, -1);
        if (versionCell)
            versionCell->setText(version);
        break;
    default:
        break;
    }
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
        fileType = FwFileType::None;
        return;
    }
    fileType = check.fileType;
    if (check.versionDerived)
        ulabelFwVersion->setText(check.version);
    ulabelVersion->show();
    ulabelFwVersion->show();
}

bool FwUpgradeDialog::validCamType(int anModelRow)
{
    const QStandardItem *first = tableModel->item(anModelRow, ColName);
    if (!first)
        return false;
    return fwFileSuitsRow(first->data(RoleFamilyKey).toString(), first->text(), fileType, FwRowRules::fromSettings());
}
