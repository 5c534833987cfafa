#pragma once

#include "setup/storage/StorageRecordExchange.h"

namespace Ui {
class MoltNetworkSetup;
}

// The setup of one of the maker's storage appliances (MOLT, MINI): DHCP or
// a static address sent with the device record, and either the appliance's
// recording volumes as network share paths or its registration data, chosen
// by the product text. An appliance whose name holds "MINI" gets the
// 659-byte registration record instead of the 371-byte one. A refusal is
// shown and the dialog stays open; silence or acceptance closes it.
class MoltNetworkSetup : public StorageApplianceDialog
{
    Q_OBJECT
public:
    explicit MoltNetworkSetup(QWidget *parent = nullptr);
    ~MoltNetworkSetup() override;

    // Shows one appliance; called once, before exec().
    void fillData(const camInfo &record);

    // How long the appliance is given to answer.
    static constexpr int AnswerWaitMs = 1500;

public slots:
    void on_Cancel_MOLT_clicked();
    void on_applyChanges_MOLT_clicked();

private:
    // True when the input is NOT acceptable (the warning has been shown).
    bool validateInputs();
    QByteArray buildSetNetworkRecord() const;
    QByteArray buildRegistrationRecord() const;

    Ui::MoltNetworkSetup *ui = nullptr;
};
