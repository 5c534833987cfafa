#include "devicelist/UDiscoverForm.h"
#include "devicelist/SortableHeader.h"

#include <QTimer>

#include "devicelist/CDiscoverFilterModel.h"
#include "devicelist/CPushButtonDelegate.h"
#include "devicelist/DeviceRows.h"
#include "devicelist/DeviceTableRoles.h"
#include "base/DottedIPv4.h"
#include "devicelist/EncoderDetails.h"
#include "devicelist/EncoderDetailsFetcher.h"
#include "devicelist/ThumbnailFetcher.h"
#include "base/AppSettings.h"
#include "base/ProcessState.h"
#include "platform/PlatformServices.h"

#include <QDebug>
#include <QHeaderView>
#include <QHostAddress>
#include <QImage>
#include <QMessageBox>
#include <QNetworkInterface>
#include <QPixmap>
#include <QSettings>
#include <QStandardItemModel>

using namespace DeviceRows;

namespace {

QString networkEntryText(const QNetworkInterface &nic)
{
    QString firstIPv4;
    const auto entries = nic.addressEntries();
    for (const QNetworkAddressEntry &entry : entries) {
        if (entry.ip().protocol() == QAbstractSocket::IPv4Protocol) {
            firstIPv4 = entry.ip().toString();
            break;
        }
    }
    return nic.humanReadableName() + QStringLiteral(" [%1]").arg(firstIPv4) + QStringLiteral("   ");
}

} // namespace

UDiscoverForm::UDiscoverForm(QWidget *parent)
    : QWidget(parent)
{
    setupUi(this);

    clickDelegate = new CPushButtonDelegate(tr("Click"), this);
    connect(clickDelegate, SIGNAL(clickedPushButon(QString)), this, SLOT(networkSetup(QString)));
    utableDiscover->setItemDelegateForColumn(ColSettings, clickDelegate);
    pingDelegate = new CPushButtonDelegate(tr("Ping"), this);
    connect(pingDelegate, &CPushButtonDelegate::clickedPingButton, this, &UDiscoverForm::pingTest);
    utableDiscover->setItemDelegateForColumn(ColPing, pingDelegate);

    label_logo->setPixmap(QPixmap(QStringLiteral(":img/qz-logo-black.png")));
    const AppSettings::Account etro = AppSettings::etroDefaultAccount();
    etroDefaultUser = etro.user;
    etroDefaultPassword = etro.password;

    connect(upushBtnSearch, &QPushButton::clicked, this, &UDiscoverForm::clickedSearch);
    connect(uckBoxAll, &QCheckBox::clicked, this, &UDiscoverForm::clickedAllDevicesCheckBox);
    connect(upushBtnFwUpgrade, &QPushButton::clicked, this, &UDiscoverForm::clickedFwUpgrade);
    connect(upushBtnMultiSetting, &QPushButton::clicked, this, &UDiscoverForm::clickedMultiIpSetting);
    connect(upushBtnPwSetting, &QPushButton::clicked, this, &UDiscoverForm::clickedMultiPwSetting);
    connect(upushBtnCodecSetting, &QPushButton::clicked, this, &UDiscoverForm::clickedCodecSetting);
    connect(upushBtnTimeSetting, &QPushButton::clicked, this, &UDiscoverForm::clickedTimeSetting);

    ucomboBoxDevices->addItems({ tr("All"), tr("QZ CAMERA"), tr("MERIDOX"), tr("Kestra"), tr("VIDEV"), tr("REREZE"),
                                 tr("ONVIF") });
    connect(ucomboBoxDevices, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &UDiscoverForm::changedDevicesFilter);

    if (nicList.isEmpty())
        refreshNicList();
    fillNetworkSelector(nicList);

    // The first selection is made before the connection so that it calls no slot.
    selectedNicIndex = 0;
    ucomboBoxNetwork->setCurrentIndex(ucomboBoxNetwork->count() > 0 ? 0 : -1);
    connect(ucomboBoxNetwork, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &UDiscoverForm::changedNicIndex);

    thumbnailFetcher = new ThumbnailFetcher(thumbnailWidth, thumbnailHeight, this);
    connect(thumbnailFetcher, &ThumbnailFetcher::pictureArrived, this, &UDiscoverForm::showThumbnail);
    connect(thumbnailFetcher, &ThumbnailFetcher::loginFailed, this, &UDiscoverForm::setLoginFail);
    detailsFetcher = new EncoderDetailsFetcher(this);
    connect(detailsFetcher, &EncoderDetailsFetcher::detailArrived, this, &UDiscoverForm::setCellinxDetail);
    connect(uckBoxThumbnail, &QCheckBox::clicked, upushBtnRefreshThumbnail, &QPushButton::setEnabled);
    connect(uckBoxThumbnail, &QCheckBox::clicked, this, &UDiscoverForm::setThumbnailVisible);
    connect(upushBtnRefreshThumbnail, &QPushButton::clicked, this, &UDiscoverForm::refreshThumbnails);

    tableModel = new QStandardItemModel(this);
    proxyModel = new CDiscoverFilterModel(this);
    proxyModel->setSourceModel(tableModel);
    utableDiscover->setModel(proxyModel);
    setHorizontalHeaderLabel();
    connect(tableModel, &QStandardItemModel::dataChanged, this, &UDiscoverForm::tableDataChanged);
    connect(utableDiscover, &QTableView::doubleClicked, this,
            static_cast<void (UDiscoverForm::*)(QModelIndex)>(&UDiscoverForm::networkSetup));

    makeSortableHeader(utableDiscover);
    utableDiscover->verticalHeader()->hide();

    upushBtnSearch->setFocus();

    connect(editUser, &QLineEdit::returnPressed, editPassword, [this] { editPassword->setFocus(); });
    connect(editPassword, &QLineEdit::returnPressed, this, [this] {
        upushBtnLogIn->setFocus();
        clickedLogin();
    });
    connect(upushBtnLogIn, &QPushButton::clicked, this, &UDiscoverForm::clickedLogin);
    // It shows the user name as typed.
    labelLogin->setTextFormat(Qt::PlainText);
    labelLogin->hide();
    upushBtnLogIn->setText(tr("Login"));
}

UDiscoverForm::~UDiscoverForm() = default;

void UDiscoverForm::fillNetworkSelector(const QList<QNetworkInterface> &interfaces)
{
    ucomboBoxNetwork->clear();
    for (const QNetworkInterface &nic : interfaces)
        ucomboBoxNetwork->addItem(networkEntryText(nic));
    // An empty selector would otherwise look like a rendering fault.
    ucomboBoxNetwork->setPlaceholderText(interfaces.isEmpty() ? tr("No network interface") : QString());
}

// ---- scan controls ---------------------------------------------------------

void UDiscoverForm::clickedSearch()
{
    // Without an account the pictures cannot be fetched; do not promise them.
    if (!loggedIn && uckBoxThumbnail->isChecked())
        uckBoxThumbnail->setChecked(false);
    uckBoxAll->setChecked(false);
    // The scan empties the device table and fills it anew: nothing asked of
    // the devices of this one may land in the next.
    thumbnailFetcher->stop();
    detailsFetcher->stop();
    emit notifyDiscoverDevices(ucomboBoxDevices->currentIndex());
}

void UDiscoverForm::changedNicIndex(int index)
{
    // An empty selector reports -1; keep a valid index so lookups stay in range.
    selectedNicIndex = index < 0 ? 0 : index;
    upushBtnSearch->setFocus();
}

void UDiscoverForm::changedDevicesFilter(int anIndex)
{
    deviceFilterIndex = anIndex;
    upushBtnSearch->setFocus();
}

// ---- the table ---------------------------------------------------------------

void UDiscoverForm::updateTable(QHash<QString, camInfo> *aphashFoundCameras)
{
    foundDevices = aphashFoundCameras;
    // The pictures still coming are for rows about to go; the new rows ask
    // again below when the thumbnail box says so.
    thumbnailFetcher->stop();
    tableModel->clear();
    updateModel();
    setThumbnailVisible(uckBoxThumbnail->isChecked());
    setThumbnailMalgn();
    getCellinxInfo();
    setHorizontalHeaderLabel();
    utableDiscover->horizontalHeader()->setSortIndicator(ColName, Qt::AscendingOrder);
    utableDiscover->sortByColumn(ColName, Qt::AscendingOrder);
    utableDiscover->horizontalHeader()->setStretchLastSection(true);
    ulabelTotalCameraCount->setText(QString::number(foundDevices ? foundDevices->size() : 0));
}

void UDiscoverForm::updateModel()
{
    if (foundDevices) {
        for (const camInfo &info : qAsConst(*foundDevices))
            tableModel->appendRow(makeRow(info));
    }
    utableDiscover->resizeColumnsToContents();
    for (int column = 0; column < tableModel->columnCount(); ++column)
        limitColumnWidth(column);
    if (utableDiscover->columnWidth(ColSerial) < 100)
        utableDiscover->setColumnWidth(ColSerial, 100);
    utableDiscover->setColumnWidth(ColPing, 70);
    utableDiscover->setColumnWidth(ColSettings, 70);
}

void UDiscoverForm::setHorizontalHeaderLabel()
{
    tableModel->setHorizontalHeaderLabels(headerLabels());
}

void UDiscoverForm::setThumbnailMalgn()
{
    if (tableModel->rowCount() == 0 || !foundDevices)
        return;
    // Each device's row, found by MAC without regard to case (the first such
    // row when two MAC texts differ only in case), looked up once per table
    // rather than searched once per device: a site of thousands of devices
    // would otherwise take seconds here.
    QHash<QString, int> rowOfMac;
    rowOfMac.reserve(tableModel->rowCount());
    for (int row = 0; row < tableModel->rowCount(); ++row) {
        // The MAC as the device table keys it: the cell shows a cleaned copy.
        const QStandardItem *macCell = tableModel->item(row, ColMac);
        const QString mac = macCell ? macCell->data(RoleMac).toString().toUpper() : QString();
        if (!mac.isEmpty() && !rowOfMac.contains(mac))
            rowOfMac.insert(mac, row);
    }
    bool changed = false;
    QHash<QString, QPixmap> scaledLogos;
    for (const camInfo &info : qAsConst(*foundDevices)) {
        const Logo logo = logoFor(info);
        if (logo.kind == Logo::None)
            continue;
        const int row = rowOfMac.value(info.mac.toUpper(), -1);
        QStandardItem *cell = row >= 0 ? tableModel->item(row, ColThumbnail) : nullptr;
        if (!cell)
            continue;
        changed = true;
        if (logo.kind == Logo::UnsupportedText) {
            cell->setText(tr("Unsupported"));
        } else {
            // One decoded, scaled copy per logo, shared by its rows.
            auto scaled = scaledLogos.find(logo.resourcePath);
            if (scaled == scaledLogos.end()) {
                scaled = scaledLogos.insert(logo.resourcePath,
                                            QPixmap(logo.resourcePath)
                                                .scaled(thumbnailWidth, thumbnailHeight, Qt::KeepAspectRatio,
                                                        Qt::FastTransformation));
            }
            cell->setData(*scaled, Qt::DecorationRole);
        }
    }
    // The column fits what it holds once all logos are in.
    if (changed)
        fitColumnToContents(ColThumbnail);
}

void UDiscoverForm::fitColumnToContents(int column)
{
    utableDiscover->resizeColumnToContents(column);
    limitColumnWidth(column);
}

void UDiscoverForm::limitColumnWidth(int column)
{
    // One long or binary text from a device must not push the other columns
    // out of the window; the cell's tooltip still shows all of it.
    if (utableDiscover->columnWidth(column) > maxColumnWidth)
        utableDiscover->setColumnWidth(column, maxColumnWidth);
}

bool UDiscoverForm::hasIpConf(QString asCamtype)
{
    return hasNetworkSetup(asCamtype);
}

// ---- check boxes ---------------------------------------------------------------

void UDiscoverForm::clickedAllDevicesCheckBox(bool checked)
{
    for (int row = 0; row < tableModel->rowCount(); ++row) {
        QStandardItem *box = tableModel->item(row, ColCheck);
        if (box && box->isCheckable())
            box->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
    }
}

void UDiscoverForm::setAllDevicesCheckBox()
{
    bool all = tableModel->rowCount() > 0;
    for (int row = 0; row < tableModel->rowCount() && all; ++row) {
        const QStandardItem *box = tableModel->item(row, ColCheck);
        if (!box || box->checkState() == Qt::Unchecked)
            all = false;
    }
    uckBoxAll->setChecked(all);
}

void UDiscoverForm::tableDataChanged(const QModelIndex &topLeft, const QModelIndex &)
{
    switch (topLeft.column()) {
    case ColCheck: {
        const QStandardItem *box = tableModel->item(topLeft.row(), ColCheck);
        if (box && box->checkState() != Qt::Unchecked)
            setAllDevicesCheckBox();
        else
            uckBoxAll->setChecked(false);
        break;
    }
    case ColNetmask:
    case ColGateway:
    case ColVersion:
        // Details that arrive after the rebuild may be wider than the column.
        fitColumnToContents(topLeft.column());
        break;
    default:
        break;
    }
}

QStringList UDiscoverForm::getCheckedMacList()
{
    const int column = utableDiscover->horizontalHeader()->sortIndicatorSection();
    if (column >= 0 && column < tableModel->columnCount())
        tableModel->sort(column, Qt::AscendingOrder);

    QStringList macs;
    for (int row = 0; row < tableModel->rowCount(); ++row) {
        const QStandardItem *box = tableModel->item(row, ColCheck);
        if (!box || !box->isCheckable() || box->checkState() != Qt::Checked)
            continue;
        if (!proxyModel->mapFromSource(box->index()).isValid())
            continue;
        macs << box->data(RoleMac).toString();
    }
    return macs;
}

// ---- lookups ---------------------------------------------------------------------

QStandardItem *UDiscoverForm::columnItemWithIp(QString asIp, int anColumn)
{
    if (anColumn < 0 || anColumn >= tableModel->columnCount())
        return nullptr;
    for (int row = 0; row < tableModel->rowCount(); ++row) {
        const QStandardItem *ipCell = tableModel->item(row, ColIp);
        if (ipCell && ipCell->text() == asIp)
            return tableModel->item(row, anColumn);
    }
    return nullptr;
}

camInfo UDiscoverForm::getCameraFromIP(QString ip)
{
    // The whole address: a reply from 10.0.0.1 must never land in the record
    // of 10.0.0.12.
    if (foundDevices && !ip.isEmpty()) {
        for (const camInfo &info : qAsConst(*foundDevices)) {
            if (info.ip == ip)
                return info;
        }
    }
    return camInfo();
}

// ---- common camera account ----------------------------------------------------------

void UDiscoverForm::clickedLogin()
{
    editUser->setText(editUser->text().trimmed());
    editPassword->setText(editPassword->text().trimmed());
    if (editUser->text().isEmpty()) {
        editUser->setFocus();
        return;
    }

    loggedIn = !loggedIn;
    if (loggedIn) {
        commonUsername = editUser->text();
        commonPassword = editPassword->text();
        editUser->hide();
        editPassword->hide();
        labelLogin->setText(QStringLiteral("   %1").arg(commonUsername));
        labelLogin->show();
        upushBtnLogIn->setText(tr("Log out"));
    } else {
        commonUsername.clear();
        commonPassword.clear();
        editUser->clear();
        editPassword->clear();
        editUser->show();
        editPassword->show();
        labelLogin->hide();
        upushBtnLogIn->setText(tr("Login"));
    }

    // Only the name is remembered; the password is never stored anywhere.
    QSettings settings(settingsFileName, QSettings::IniFormat);
    settings.setValue(QStringLiteral("USERNAME"), commonUsername);
    settings.sync();
    if (settings.status() != QSettings::NoError)
        qDebug() << "Login: could not write" << settingsFileName;

    if (foundDevices && !foundDevices->isEmpty())
        refreshThumbnails();
}

// ---- ping ------------------------------------------------------------------------------

void UDiscoverForm::pingTest(QString address)
{
    const QString target = DottedIPv4::canonical(address);
    if (target.isEmpty())
        return;
    if (PlatformServices::instance().launchPing(target))
        return;
    QMessageBox box;
    box.setIcon(QMessageBox::Warning);
    box.setWindowTitle(tr("Ping"));
    box.setStyleSheet(QStringLiteral("p {text-align: center;}"));
    box.setText(tr("No terminal program was found to run ping.\n"
                   "Install one of x-terminal-emulator, gnome-terminal, konsole, xfce4-terminal or xterm."));
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
}

// ---- camera pictures and encoder-protocol details ------------------------------------

void UDiscoverForm::setThumbnailVisible(bool visible)
{
    // The field, not the common account: the box asks for what the user sees.
    if (visible && editUser->text().isEmpty()) {
        QMessageBox box(QMessageBox::Information, tr("Camera Thumbnail"), tr("Fill in the common camera account."),
                        QMessageBox::Ok);
        box.exec();
        uckBoxThumbnail->setChecked(false);
        editUser->setFocus();
        return;
    }
    utableDiscover->setColumnHidden(ColThumbnail, !visible);
    const int height = visible ? thumbnailRowHeight : plainRowHeight;
    for (int row = 0; row < proxyModel->rowCount(); ++row)
        utableDiscover->setRowHeight(row, height);
    refreshThumbnails();
}

void UDiscoverForm::refreshThumbnails()
{
    // A disabled box means a scan is running and the table is about to go.
    if (!foundDevices || !uckBoxThumbnail->isEnabled() || !uckBoxThumbnail->isChecked() || commonUsername.isEmpty())
        return;
    thumbnailFetcher->requestPictures(*foundDevices);
}

void UDiscoverForm::getCellinxInfo()
{
    if (foundDevices)
        detailsFetcher->requestDetails(*foundDevices);
}

void UDiscoverForm::showThumbnail(const QString &host, const QImage &picture)
{
    QStandardItem *cell = host.isEmpty() ? nullptr : columnItemWithIp(host, ColThumbnail);
    if (!cell)
        return;
    cell->setText(QString());
    cell->setData(QPixmap::fromImage(picture), Qt::DecorationRole);
    resizeThumbnailColumnSoon();
}

void UDiscoverForm::resizeThumbnailColumnSoon()
{
    if (!thumbnailColumnResize) {
        thumbnailColumnResize = new QTimer(this);
        thumbnailColumnResize->setSingleShot(true);
        thumbnailColumnResize->setInterval(0);
        connect(thumbnailColumnResize, &QTimer::timeout, this,
                [this] { fitColumnToContents(ColThumbnail); });
    }
    if (!thumbnailColumnResize->isActive())
        thumbnailColumnResize->start();
}

void UDiscoverForm::setLoginFail(const QString &host)
{
    QStandardItem *cell = host.isEmpty() ? nullptr : columnItemWithIp(host, ColThumbnail);
    if (!cell)
        return;
    cell->setTextAlignment(Qt::AlignCenter);
    cell->setText(tr("Login Failed"));
    cell->setData(QPixmap(), Qt::DecorationRole);
    resizeThumbnailColumnSoon();
}

void UDiscoverForm::setCellinxDetail(int detail, const QString &host, const QString &value)
{
    const auto which = EncoderDetails::Detail(detail);
    if (foundDevices) {
        camInfo record = getCameraFromIP(host);
        if (!record.mac.isEmpty() && foundDevices->contains(record.mac)) {
            EncoderDetails::store(record, which, value);
            foundDevices->insert(record.mac, record);
        }
    }
    const int column = EncoderDetails::tableColumn(which);
    QStandardItem *cell = column < 0 ? nullptr : columnItemWithIp(host, column);
    if (!cell)
        return;
    setDeviceText(cell, value);
    cell->setTextAlignment(Qt::AlignCenter);
}

// ---- single-device setup ----------------------------------------------------------------------

void UDiscoverForm::networkSetup(QModelIndex index)
{
    // The "Ping Test" cell has its own button; a double-click there must not
    // open the setup as well.
    if (!index.isValid() || index.column() == ColPing)
        return;
    // Every cell carries its row's MAC (the "Settings" cell only for
    // families with a setup), so any other cell opens the row's setup.
    networkSetup(index.data(RoleMac).toString());
}

void UDiscoverForm::networkSetup(QString mac)
{
    if (launchers.networkSetup)
        launchers.networkSetup(this, mac);
}

// ---- hooks filled by the features that own them ---------------------------------------------
// The buttons are wired now so that the page's connections live in one
// constructor; each body arrives with its dialog.

void UDiscoverForm::clickedMultiIpSetting()
{
    if (launchers.multiIpSetting)
        launchers.multiIpSetting(this);
}

void UDiscoverForm::clickedMultiPwSetting()
{
    if (launchers.multiPwSetting)
        launchers.multiPwSetting(this);
}

void UDiscoverForm::clickedCodecSetting()
{
    if (launchers.codecSetting)
        launchers.codecSetting(this);
}

void UDiscoverForm::clickedTimeSetting()
{
    if (launchers.timeSetting)
        launchers.timeSetting(this);
}

void UDiscoverForm::clickedFwUpgrade()
{
    if (launchers.fwUpgrade)
        launchers.fwUpgrade(this);
}
