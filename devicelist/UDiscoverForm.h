#pragma once

#include "base/camInfo.h"
#include "devicelist/PageLaunchers.h"

#include <QHash>
#include <QList>
#include <QModelIndex>
#include <QString>
#include <QStringList>
#include <QWidget>

#include "ui_UDiscoverForm.h"

class CDiscoverFilterModel;
class CPushButtonDelegate;
class EncoderDetailsFetcher;
class QImage;
class ThumbnailFetcher;
class QNetworkInterface;
class QStandardItem;
class QzSequence;
class QStandardItemModel;

// The device list page: where the user picks the interface and device class,
// logs the common camera account in, starts a scan, and sees and checks the
// devices it found. Every piece of work on devices starts from here.
class QTimer;

class UDiscoverForm : public QWidget, public Ui_UDiscoverForm
{
    Q_OBJECT
public:
    explicit UDiscoverForm(QWidget *parent = nullptr);
    ~UDiscoverForm() override;

    // MAC texts of the checked rows, ascending by the text of the column the
    // header's sort indicator is on (whatever direction the view shows).
    // Re-sorts the source model to get there.
    QStringList getCheckedMacList();

    // Lists the interfaces in the network selector, one entry per interface;
    // with none, the selector stays empty and says so.
    void fillNetworkSelector(const QList<QNetworkInterface> &interfaces);

    // The device table the last rebuild showed (owned by the main window).
    QHash<QString, camInfo> *deviceTable() const { return foundDevices; }

    // Openers of the dialogs above the page (set by the main window).
    PageLaunchers launchers;

    // The scan engine's counter of the maker's packets (set by the main
    // window); the QZ setup dialog counts on from it.
    QzSequence *enginePacketSequence = nullptr;
    // The ETRO family's account for this run.
    QString etroDefaultUser;
    QString etroDefaultPassword;

    // Camera pictures and encoder-protocol details, fetched over HTTP.
    ThumbnailFetcher *thumbnailFetcher = nullptr;
    EncoderDetailsFetcher *detailsFetcher = nullptr;

    // The table: one row per device record, and the sorting view of it.
    QStandardItemModel *tableModel = nullptr;
    CDiscoverFilterModel *proxyModel = nullptr;

    const int thumbnailWidth = 186;
    const int thumbnailHeight = 122;
    const int thumbnailRowHeight = 100;
    const int plainRowHeight = 50;
    // Widest a column is made to fit its contents; the user may still drag
    // it wider.
    const int maxColumnWidth = 360;

signals:
    void notifyDiscoverDevices(int anIndex);
    void incrementQZSequence();

public slots:
    // Scan controls.
    void clickedSearch();
    void changedNicIndex(int index);
    void changedDevicesFilter(int anIndex);

    // Rebuilds the whole table from the device table (after each scan).
    void updateTable(QHash<QString, camInfo> *aphashFoundCameras);
    void updateModel();
    void setHorizontalHeaderLabel();
    void setThumbnailMalgn();
    bool hasIpConf(QString asCamtype);

    // Row check boxes and the "All" box.
    void clickedAllDevicesCheckBox(bool checked);
    void setAllDevicesCheckBox();
    void tableDataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight);

    // Lookups by the whole address text.
    QStandardItem *columnItemWithIp(QString asIp, int anColumn);
    camInfo getCameraFromIP(QString ip);

    // Common camera account.
    void clickedLogin();

    // Opens a terminal that pings the address.
    void pingTest(QString address);

    // Single-device setup from a row ("Settings" button or double-click).
    void networkSetup(QModelIndex index);
    void networkSetup(QString mac);

    // Camera pictures and the encoder-protocol devices' details.
    void setThumbnailVisible(bool visible);
    void refreshThumbnails();
    void getCellinxInfo();
    // Where the fetchers' answers land, found by the row's address text.
    void showThumbnail(const QString &host, const QImage &picture);
    void setLoginFail(const QString &host);
    void setCellinxDetail(int detail, const QString &host, const QString &value);

    // Launchers of the bulk and firmware dialogs.
    void clickedMultiIpSetting();
    void clickedMultiPwSetting();
    void clickedCodecSetting();
    void clickedTimeSetting();
    void clickedFwUpgrade();

protected:
    QHash<QString, camInfo> *foundDevices = nullptr;

private:
    // Pictures arrive one by one; sizing the column to its contents walks
    // every row, so it is done once per burst instead of once per picture.
    void resizeThumbnailColumnSoon();
    // Sizes a column to what it holds, no wider than maxColumnWidth.
    void fitColumnToContents(int column);
    void limitColumnWidth(int column);

    CPushButtonDelegate *clickDelegate = nullptr;
    CPushButtonDelegate *pingDelegate = nullptr;
    QTimer *thumbnailColumnResize = nullptr;
    // Whether the common camera account is logged in: the page's own state,
    // not read back from the button, whose text is translated.
    bool loggedIn = false;
};
