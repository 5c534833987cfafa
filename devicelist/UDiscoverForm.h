#pragma once

#include "discovery/camInfo.h"

#include <QHash>
#include <QString>
#include <QWidget>

#include "ui_UDiscoverForm.h"

// The device list page: where the user picks the interface and device class,
// starts a scan, and sees what it found.
class UDiscoverForm : public QWidget, public Ui_UDiscoverForm
{
    Q_OBJECT
public:
    explicit UDiscoverForm(QWidget *parent = nullptr);
    ~UDiscoverForm() override;

    // Rebuilds the page's table from the device table.
    void updateTable(QHash<QString, camInfo> *devices);

    // The scan engine's counter of the maker's packets (set by the main window).
    int *enginePacketSequence = nullptr;
    // The ETRO family's account for this run.
    QString etroDefaultUser;
    QString etroDefaultPassword;

signals:
    void notifyDiscoverDevices(int anIndex);
    void incrementQZSequence();

public slots:
    void clickedSearch();
    void changedNicIndex(int index);
    void changedDevicesFilter(int anIndex);

protected:
    QHash<QString, camInfo> *foundDevices = nullptr;
};
