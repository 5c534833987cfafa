#pragma once

#include "setup/storage/StorageRecordExchange.h"

#include <QList>
#include <QPointer>

class QNetworkAccessManager;
class QNetworkReply;

namespace Ui {
class iSCSINetworkSetup;
}

// The setup of the maker's rack storage appliance (iSCSI): DHCP or a static
// address sent with the device record; the reserve space for the
// video-management server, handed over by a POST to the appliance's "/rpc";
// and "Add NAS to the Windows", which starts the iSCSI auto-connect script
// for the appliance's address.
class iSCSINetworkSetup : public StorageApplianceDialog
{
    Q_OBJECT
public:
    explicit iSCSINetworkSetup(QWidget *parent = nullptr);
    ~iSCSINetworkSetup() override;

    // Shows one appliance; called once, before exec().
    void fillData(const camInfo &record);

    // How long the appliance is given to answer the device record.
    static constexpr int AnswerWaitMs = 250;

    // Closing the dialog ends a wait for the record's answer and abandons
    // the reserve-space requests still running, with their busy cursors.
    void done(int result) override;

public slots:
    void clickedAutoConnectISCSI();
    void clickedSendStorageSpaceLimit();
    void responseStorageSpaceLimit(QNetworkReply *reply);
    void on_Cancel_iSCSI_clicked();
    void on_applyChanges_iSCSI_clicked();

private:
    // True when the input is NOT acceptable (the warning has been shown).
    bool validateInputs();
    QByteArray buildSetNetworkRecord() const;
    void abandonReserveSpaceRequests();
    // Apply and the reserve-space call, each of which starts a run.
    void setRunControlsEnabled(bool enabled);

    Ui::iSCSINetworkSetup *ui = nullptr;
    QNetworkAccessManager *network = nullptr;
    // Each running reserve-space request holds one busy cursor.
    QList<QPointer<QNetworkReply>> pendingReplies;
    bool abandoning = false;
};
